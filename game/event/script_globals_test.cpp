#include "game/event/script_globals.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

namespace {

class ScriptGlobalsTest : public ::testing::Test {
protected:
  void SetUp() override { resetScriptGlobalsForTest(); }
  void TearDown() override { resetScriptGlobalsForTest(); }
};

// Each area: the last index is written and read back, the first index past
// it and -1 read 0 and take no write.
TEST_F(ScriptGlobalsTest, EveryAreaEndsAtItsSize) {
  struct Case {
    const char* area;
    int32_t size;
    void (*set)(int32_t index);
    int32_t (*get)(int32_t index);
  };
  const Case cases[] = {
      {"work bytes", kScriptWorkByteCount, [](int32_t i) { setScriptWorkByte(i, 0xA5); },
       [](int32_t i) { return static_cast<int32_t>(getScriptWorkByte(i)); }},
      {"flags", kScriptFlagCount, [](int32_t i) { setScriptFlag(i, true); },
       [](int32_t i) { return static_cast<int32_t>(getScriptFlag(i)); }},
      {"vars", kScriptVarCount, [](int32_t i) { setScriptVar(i, -7); }, [](int32_t i) { return getScriptVar(i); }},
      {"byte vars", kScriptByteVarCount, [](int32_t i) { setScriptByteVar(i, 0x5A); },
       [](int32_t i) { return static_cast<int32_t>(getScriptByteVar(i)); }},
      {"sys vars", kScriptSysVarCount, [](int32_t i) { setScriptSysVar(i, 123456); },
       [](int32_t i) { return getScriptSysVar(i); }},
      {"progress bits", kProgressBitCount, [](int32_t i) { setProgressBit(i, true); },
       [](int32_t i) { return static_cast<int32_t>(getProgressBit(i)); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.area);
    c.set(c.size);
    c.set(-1);
    c.set(c.size - 1);
    EXPECT_NE(c.get(c.size - 1), 0);
    EXPECT_EQ(c.get(c.size), 0);
    EXPECT_EQ(c.get(-1), 0);
    EXPECT_EQ(c.get(c.size - 2), 0);
  }
  EXPECT_EQ(getScriptVar(kScriptVarCount - 1), -7);
  EXPECT_EQ(getScriptSysVar(kScriptSysVarCount - 1), 123456);
}

// The saved areas write into the block's words as the save format lays them
// out: flag n is bit n%8 of byte n/8, work byte n is byte n, vars are int32.
TEST_F(ScriptGlobalsTest, BoundAreasUseTheSavedByteOrder) {
  uint32_t work[kScriptWorkByteCount / 4] = {};
  uint32_t flags[kScriptFlagCount / 32] = {};
  int32_t vars[kScriptVarCount] = {};
  bindScriptGlobals(ScriptGlobalAreas{work, flags, vars});

  setScriptFlag(1025, true);
  setScriptWorkByte(740, 0x0F);
  setScriptVar(1, 6170);
  const uint8_t* flagBytes = reinterpret_cast<const uint8_t*>(flags);
  EXPECT_EQ(flagBytes[1025 / 8], 1u << (1025 % 8));
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(work)[740], 0x0F);
  EXPECT_EQ(vars[1], 6170);
  EXPECT_EQ(getScriptWorkBytes(), reinterpret_cast<const uint8_t*>(work));

  // Neighbouring bytes of one word stay as they were.
  setScriptWorkByte(741, 0xFF);
  setScriptWorkByte(740, 0x01);
  EXPECT_EQ(getScriptWorkByte(741), 0xFF);
  EXPECT_EQ(orScriptWorkByte(740, 0x04), 0x05);
  EXPECT_EQ(orScriptWorkByte(kScriptWorkByteCount, 0x04), 0);

  bindScriptGlobals(ScriptGlobalAreas{});
  EXPECT_FALSE(getScriptFlag(1025));
  EXPECT_EQ(getScriptVar(1), 0);
}

TEST_F(ScriptGlobalsTest, SetBitAtomicAnswersThePreviousState) {
  uint32_t words[2] = {};
  EXPECT_FALSE(setBitAtomic(words, 33, true));
  EXPECT_TRUE(setBitAtomic(words, 33, true));
  EXPECT_EQ(words[1], 2u);
  EXPECT_TRUE(setBitAtomic(words, 33, false));
  EXPECT_EQ(words[1], 0u);
}

// Resets go through the handler of the class; class 8 runs all of them in
// class order; a class without a handler changes nothing.
TEST_F(ScriptGlobalsTest, ResetByClassRunsTheInstalledHandlers) {
  static std::vector<int32_t> ran;
  ran.clear();
  setScriptResetHandler(0, [](int32_t c) {
    ran.push_back(c);
    clearScriptGlobals(ScriptArea::Flags, 1000, 100);
  });
  setScriptResetHandler(6, [](int32_t c) {
    ran.push_back(c);
    clearScriptGlobals(ScriptArea::WorkBytes, 0, 4);
  });
  setScriptResetHandler(kScriptResetClassCount, [](int32_t) { ran.push_back(-1); });
  setScriptFlag(999, true);
  setScriptFlag(1000, true);
  setScriptFlag(1099, true);
  setScriptFlag(1100, true);
  setScriptWorkByte(3, 9);
  setScriptWorkByte(4, 9);

  resetScriptGlobalsByClass(3);
  EXPECT_TRUE(ran.empty());
  resetScriptGlobalsByClass(0);
  EXPECT_TRUE(getScriptFlag(999));
  EXPECT_FALSE(getScriptFlag(1000));
  EXPECT_FALSE(getScriptFlag(1099));
  EXPECT_TRUE(getScriptFlag(1100));
  EXPECT_EQ(getScriptWorkByte(3), 9);

  resetScriptGlobalsByClass(kScriptResetAll);
  EXPECT_EQ(getScriptWorkByte(3), 0);
  EXPECT_EQ(getScriptWorkByte(4), 9);
  EXPECT_EQ(ran, (std::vector<int32_t>{0, 0, 6}));
}

TEST_F(ScriptGlobalsTest, ClearIsCutToTheArea) {
  setScriptVar(kScriptVarCount - 1, 5);
  setScriptVar(0, 5);
  clearScriptGlobals(ScriptArea::Vars, kScriptVarCount - 1, 1000);
  clearScriptGlobals(ScriptArea::Vars, -10, 5);
  EXPECT_EQ(getScriptVar(kScriptVarCount - 1), 0);
  EXPECT_EQ(getScriptVar(0), 5);
}

// Threads that write different flags and bytes of the same words lose none
// of each other's writes.
TEST_F(ScriptGlobalsTest, WritesFromSeveralThreadsKeepEachOther) {
  constexpr int32_t kThreads = 4;
  constexpr int32_t kRounds = 2000;
  std::vector<std::thread> threads;
  for (int32_t t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      for (int32_t r = 0; r < kRounds; ++r) {
        // Flags t, t+4, ... of the first two words; work bytes 0-3 share one word.
        const int32_t flag = t + kThreads * (r % 16);
        setScriptFlag(flag, (r & 1) == 0);
        setScriptFlag(flag, true);
        setScriptWorkByte(t, static_cast<uint8_t>(r));
        orScriptWorkByte(8, static_cast<uint8_t>(1u << t));
        setProgressBit(t * 3, true);
        setScriptByteVar(t, static_cast<uint8_t>(t + 1));
      }
    });
  }
  for (std::thread& thread : threads)
    thread.join();
  for (int32_t flag = 0; flag < 64; ++flag)
    EXPECT_TRUE(getScriptFlag(flag)) << flag;
  for (int32_t t = 0; t < kThreads; ++t) {
    EXPECT_EQ(getScriptWorkByte(t), static_cast<uint8_t>(kRounds - 1));
    EXPECT_TRUE(getProgressBit(t * 3));
    EXPECT_EQ(getScriptByteVar(t), t + 1);
  }
  EXPECT_EQ(getScriptWorkByte(8), 0x0F);
}

} // namespace
