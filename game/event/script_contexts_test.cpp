#include "game/event/script_contexts.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

CScriptVmContextState running(uint8_t startKind, const char* id) {
  CScriptVmContextState s;
  s.running = 1;
  s.startKind = startKind;
  std::strncpy(s.eventId, id, sizeof s.eventId - 1);
  return s;
}

TEST(ScriptContexts, EarlyEventsAreChapterZeroUpToNumber49) {
  struct Case {
    const char* name;
    uint8_t startKind;
    const char* id;
    bool early;
  };
  const Case cases[] = {
      {"opening event", 0, "00_0010", true},
      {"last opening number", 3, "00_0049", true},
      {"number 50", 0, "00_0050", false},
      {"later chapter", 0, "01_0010", false},
      {"a part that is no number reads 0", 0, "xx_abcd", true},
      {"no number after the chapter", 0, "00", true},
      {"start kind 1 holds no time", 1, "00_0010", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    resetScriptVmContexts();
    setScriptVmContext(5, running(c.startKind, c.id));
    EXPECT_EQ(c.early, isEarlyEventRunning());
  }
  // The first context holding the time decides.
  resetScriptVmContexts();
  EXPECT_FALSE(isEarlyEventRunning());
  setScriptVmContext(9, running(0, "00_0001"));
  setScriptVmContext(2, running(0, "02_0001"));
  EXPECT_FALSE(isEarlyEventRunning());
  setScriptVmContext(2, CScriptVmContextState{});
  EXPECT_TRUE(isEarlyEventRunning());
  resetScriptVmContexts();
}

} // namespace
