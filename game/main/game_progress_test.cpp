#include "game/main/game_progress.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "game/data/owned_items.h"
#include "game/event/script_globals.h"
#include "platform/os/os.h"
#include "system/time/sys_rand.h"

namespace {

// Reads a little-endian value at a byte offset of the block, as a save file holds it.
template <typename T>
T at(const GAME_PROGRESS_DATA* block, size_t offset) {
  T value;
  std::memcpy(&value, reinterpret_cast<const uint8_t*>(block) + offset, sizeof(T));
  return value;
}

template <typename T>
void put(GAME_PROGRESS_DATA* block, size_t offset, T value) {
  std::memcpy(reinterpret_cast<uint8_t*>(block) + offset, &value, sizeof(T));
}

class GameProgressTest : public ::testing::Test {
protected:
  void SetUp() override {
    bindGameProgress(liveGameProgress());
    setNewGameLinks(NewGameLinks{});
    setCurrentWeaponStyleSource(nullptr);
  }
  void TearDown() override {
    for (int32_t c = 0; c < kScriptResetClassCount; ++c)
      setScriptResetHandler(c, nullptr);
    setNewGameLinks(NewGameLinks{});
    setCurrentWeaponStyleSource(nullptr);
  }
};

TEST_F(GameProgressTest, ConstructorSetsTheElementDefaults) {
  auto block = std::make_unique<GAME_PROGRESS_DATA>();
  std::memset(static_cast<void*>(block.get()), 0x5A, sizeof(GAME_PROGRESS_DATA));
  constructGameProgress(block.get());
  struct Case {
    const char* what;
    size_t offset;
    uint32_t size;
    uint32_t expected;
  };
  const Case cases[] = {
      {"main bag appearance", 2524 + 76, 2, 0xFFFF},
      {"main bag socket 1", 2524 + 84, 2, 0xFFFF},
      {"main bag count", 2524 + 86, 2, 0},
      {"last character item socket 0", 482524 + 309 * 96 + 82, 2, 0xFFFF},
      {"overflow appearance", 512284 + 6 * 96 + 76, 2, 0xFFFF},
      {"special offer appearance", 513060 + 299 * 96 + 76, 2, 0xFFFF},
      {"store 1 last appearance", 5234568 + 1023 * 96 + 76, 2, 0xFFFF},
      {"first quest entry", 4915960, 4, 0xFF00},
      {"last quest entry", 4915960 + 1999 * 40, 4, 0xFF00},
      {"last quest entry tail", 4915960 + 1999 * 40 + 36, 4, 0},
      {"list entry value", 5204360 + 36, 4, 0},
      {"list entry link", 5204360 + 40, 4, 0xFFFF0000u},
      {"last list entry link", 5204360 + 300 * 100 + 48, 4, 0xFFFF0000u},
      {"money", 512956, 4, 0},
      {"recordings", 1776592 + 1000, 4, 0},
      {"spare after the extra records", 5234460 + 104, 4, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.size == 2 ? at<uint16_t>(block.get(), c.offset) : at<uint32_t>(block.get(), c.offset), c.expected);
  }
}

// The new game pins its fields, keeps flag 1025, clears what reset classes 0
// and 6 own and everything else of the block, and runs the other modules'
// steps in order.
TEST_F(GameProgressTest, NewGamePinsItsFields) {
  static std::vector<std::string> steps;
  steps.clear();
  NewGameLinks links;
  links.resetChrTables = [] { steps.push_back("chr tables"); };
  links.applyChrStartData = [](int32_t mode) { steps.push_back("start data " + std::to_string(mode)); };
  links.resetChrSkillLists = [] { steps.push_back("skill lists"); };
  links.raiseMasteryMinimums = [] { steps.push_back("mastery"); };
  links.initPlayerProgress = [] { steps.push_back("player"); };
  links.resetActiveQuests = [] { steps.push_back("quests"); };
  links.refreshStore1Items = [] { steps.push_back("store 1"); };
  setNewGameLinks(links);
  setScriptResetHandler(kScriptResetNewGameA, [](int32_t) { clearScriptGlobals(ScriptArea::Flags, 0, 4096); });
  setScriptResetHandler(kScriptResetNewGameB, [](int32_t) { clearScriptGlobals(ScriptArea::ByteVars, 0, 256); });

  CRandMT generator;
  generator.seed(77);
  CRandMT twin;
  twin.seed(77);
  ASSERT_EQ(generator.index(), 0);

  GAME_PROGRESS_DATA* block = liveGameProgress();
  std::memset(static_cast<void*>(block), 0x33, sizeof(GAME_PROGRESS_DATA));
  setScriptFlag(1025, true);
  setScriptFlag(1024, true);
  setScriptByteVar(9, 4);
  playClock().playTime = 500;
  playClock().onlinePlayTime = 40;

  startNewGame();

  struct Case {
    size_t offset;
    uint32_t size;
    int64_t expected;
  };
  const Case cases[] = {
      {0, 4, 1},         {68, 2, 43},        {70, 2, 43},         {72, 2, 0},          {84, 4, 0},
      {88, 4, 0},        {512956, 4, 2000},  {1776560, 4, 511000}, {1776568, 4, 0},     {1776588, 1, 0},
      {4995960, 2, 0},   {4995962, 1, 0},    {4995963, 1, 255},   {4995964, 4, 0xFFFFFFFF},
      {4915960, 4, 0xFF00}, {4915960 + 1999 * 40 + 4, 4, 0},
      {5196896, 1, 1},   {5196896 + 5 * 24, 1, 1}, {5196896 + 4, 4, 0},
      {5197040, 2, 0xFFFF}, {5197040 + 13 * 2, 2, 0xFFFF}, {5197068, 4, 0}, {5197072, 2, 0xFFFF},
      {5197074, 2, 0xFFFF}, {5197076, 4, 0},  {5199124, 4, 0},     {5199132, 4, 0},     {5199136, 4, 0},
      {5199140, 1, 0},   {5204352, 4, 0},     {5204356, 4, 0},
      // Stores emptied, everything else zero.
      {2524 + 76, 2, 0xFFFF}, {482524 + 76, 2, 0xFFFF}, {5234568 + 76, 2, 0xFFFF}, {2524, 4, 0},
      {541864, 4, 0},    {1776592, 4, 0},     {5007968, 4, 0},     {4995968, 4, 0},     {5204360 + 40, 4, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offset);
    const int64_t value = c.size == 1   ? at<uint8_t>(block, c.offset)
                          : c.size == 2 ? at<uint16_t>(block, c.offset)
                                        : at<uint32_t>(block, c.offset);
    EXPECT_EQ(value, c.expected);
  }
  EXPECT_EQ(block->randomValue, static_cast<uint32_t>(twin.getInt(1, 0x7FFFFFFF)));
  EXPECT_TRUE(getScriptFlag(1025));
  EXPECT_FALSE(getScriptFlag(1024));
  EXPECT_EQ(getScriptByteVar(9), 0);
  EXPECT_EQ(getMoney(), 2000);
  EXPECT_EQ(playClock().playTime, 0u);
  EXPECT_EQ(playClock().onlinePlayTime, 0u);
  EXPECT_EQ(steps, (std::vector<std::string>{"chr tables", "start data 1", "skill lists", "mastery", "player",
                                             "quests", "store 1"}));

  // A clear flag 1025 stays clear.
  setScriptFlag(1025, false);
  startNewGame();
  EXPECT_FALSE(getScriptFlag(1025));
}

TEST_F(GameProgressTest, NewGameWithoutGeneratorOrLinks) {
  ASSERT_EQ(CRandMT::registered(0), nullptr);
  startNewGame();
  EXPECT_EQ(liveGameProgress()->randomValue, 0u);
  EXPECT_EQ(liveGameProgress()->homeMapId, 511000u);
}

TEST_F(GameProgressTest, StoryProgressLevel) {
  auto block = std::make_unique<GAME_PROGRESS_DATA>();
  const struct {
    int32_t value;
    int32_t level;
  } cases[] = {{0, 1}, {1999, 1}, {2000, 2}, {6170, 6}, {-5000, 1}, {999999, 999}};
  for (const auto& c : cases) {
    put<int32_t>(block.get(), 1500 + 4, c.value);
    EXPECT_EQ(getStoryProgressLevel(block.get()), c.level) << c.value;
  }
  EXPECT_EQ(getStoryProgressLevel(nullptr), 1);
}

class PlayClockTest : public GameProgressTest {
protected:
  void SetUp() override {
    GameProgressTest::SetUp();
    clock.setCounterTicks(0);
    playClock() = PlayClock{};
    restartPlayClock();
  }
  // Moves the clock by whole microseconds (10 ticks each).
  void advanceUs(int64_t us) { clock.setCounterTicks(clock.counterTicks() + us * 10); }

  Platform::Os::ManualClock clock;
  Platform::Os::ScopedClock scoped{&clock};
};

TEST_F(PlayClockTest, WholeSecondsCountAndTheRestWaits) {
  playClock().remainder = 999999;
  advanceUs(1000000);
  countPlayTime(false, false);
  EXPECT_EQ(playClock().playTime, 1u);
  EXPECT_EQ(playClock().remainder, 999999u);
  EXPECT_EQ(playClock().onlinePlayTime, 0u);

  advanceUs(2000000);
  countPlayTime(true, true);
  EXPECT_EQ(playClock().playTime, 3u);
  EXPECT_EQ(playClock().onlinePlayTime, 2u);
  EXPECT_EQ(liveGameProgress()->playTime, 3u);
  EXPECT_EQ(liveGameProgress()->onlinePlayTime, 2u);
}

// The difference is taken between the low 32 bits of the samples.
TEST_F(PlayClockTest, SamplesWrapAt32Bits) {
  clock.setCounterTicks(int64_t{4295} * 10000000);
  playClock().lastSample = 4294000000u;
  countPlayTime(false, false);
  EXPECT_EQ(playClock().playTime, 1u);
  EXPECT_EQ(playClock().remainder, 0u);
  EXPECT_EQ(playClock().lastSample, 4295000000u);
}

TEST_F(PlayClockTest, WeaponStyleRecordsSaturate) {
  GAME_PROGRESS_DATA* block = liveGameProgress();
  for (WEAPON_STYLE_RECORD& record : block->weaponStyles)
    record = WEAPON_STYLE_RECORD{};
  block->weaponStyles[37].style = 3;
  block->weaponStyles[37].playSeconds = 5;
  block->weaponStyles[38].style = 7;
  block->weaponStyles[38].playSeconds = 0xFFFFFFFFu;
  block->weaponStyles[39].style = 9;
  block->weaponStyles[39].playSeconds = 10;

  static int32_t style = 0;
  setCurrentWeaponStyleSource([] { return style; });
  const struct {
    int32_t style;
    uint32_t expected[3];
  } cases[] = {{7, {5, 0xFFFFFFFFu, 10}}, {9, {5, 0xFFFFFFFFu, 13}}, {8, {5, 0xFFFFFFFFu, 13}},
               {3, {8, 0xFFFFFFFFu, 13}}, {0, {8, 0xFFFFFFFFu, 13}}};
  for (const auto& c : cases) {
    style = c.style;
    advanceUs(3000000);
    countPlayTime(false, false);
    EXPECT_EQ(block->weaponStyles[37].playSeconds, c.expected[0]) << c.style;
    EXPECT_EQ(block->weaponStyles[38].playSeconds, c.expected[1]) << c.style;
    EXPECT_EQ(block->weaponStyles[39].playSeconds, c.expected[2]) << c.style;
  }
  // No whole second: no record changes.
  style = 9;
  advanceUs(999999);
  countPlayTime(false, false);
  EXPECT_EQ(block->weaponStyles[39].playSeconds, 13u);
}

} // namespace
