#include "game/event/script_contexts.h"

#include <gtest/gtest.h>

namespace {

class ScriptContextsTest : public ::testing::Test {
protected:
  void SetUp() override { resetScriptVmContexts(); }
  void TearDown() override { resetScriptVmContexts(); }
};

CScriptVmContextState running(uint8_t startKind, const char* id) {
  CScriptVmContextState s{1, startKind};
  for (size_t i = 0; id[i] != '\0' && i + 1 < sizeof(s.eventId); ++i)
    s.eventId[i] = id[i];
  return s;
}

// Chapter 0 with a number up to 49 is early; parts that are not numbers read 0.
TEST_F(ScriptContextsTest, EarlyEventsAreChapterZeroUpToNumber49) {
  struct Case {
    const char* id;
    bool early;
  };
  const Case cases[] = {
      {"00_0049", true},  {"00_0050", false}, {"00_0000", true}, {"01_0001", false},
      {"xx_0010", true},  {"00_abcd", true},  {"03_zz", false},  {"", true},
      {"000049", false},  // no separator: the whole id is the chapter part (49)
  };
  for (const Case& c : cases) {
    resetScriptVmContexts();
    setScriptVmContext(4, running(3, c.id));
    EXPECT_EQ(isEarlyEventRunning(), c.early) << '"' << c.id << '"';
  }
}

// Only the first context that holds the game's time counts.
TEST_F(ScriptContextsTest, TheFirstTimeHoldingContextDecides) {
  EXPECT_FALSE(isEarlyEventRunning());
  setScriptVmContext(1, running(2, "00_0001"));  // kind 2 does not hold time
  EXPECT_FALSE(isEarlyEventRunning());
  setScriptVmContext(5, running(0, "02_0001"));
  setScriptVmContext(9, running(3, "00_0001"));
  EXPECT_FALSE(isEarlyEventRunning());
  setScriptVmContext(5, CScriptVmContextState{});
  EXPECT_TRUE(isEarlyEventRunning());
}

} // namespace
