// The game-main process over a running game main (its micro-thread steps the
// modes): the field is started, the end code picks the finishing step and the
// next process, and the process waits for mode changes and the save.
#include "game/main/game_main_proc.h"

#include <gtest/gtest.h>

#include "game/data/testsupport/recording_pool.h"
#include "game/main/game_spine.h"
#include "game/map/field_map_set.h"
#include "system/mt/mt.h"
#include "system/proc/proc_manager.h"
#include "system/testsupport/proc_fixture.h"

namespace {

// A process that only records that it ran.
class NextProc : public sysProc {
public:
  explicit NextProc(const char* name) : sysProc(name, 0x8000, false, 0, 0) {}
  void run(MTCB*) override { ++runs; }
  int32_t runs = 0;
};

// The save job of code 7: a micro-thread that lives `g_saveRounds` rounds.
int32_t g_saveRounds = 0;
int32_t g_saveStarts = 0;
void saveBody(MTCB*) {
  for (int32_t i = 0; i < g_saveRounds; ++i) {
    MtWait(0);
  }
}
int32_t startSave(int32_t counter, int32_t reason, int32_t writeMap) {
  EXPECT_EQ(counter, -1);
  EXPECT_EQ(reason, 0);
  EXPECT_EQ(writeMap, 1);
  ++g_saveStarts;
  return MtCreateId(saveBody, "Save", 0x8000, 128, 0);
}

class GameMainProcTest : public ::testing::Test {
protected:
  void SetUp() override {
    MtInit();
    game = new CGameMain();
    game->framePool = &pool;
    game->setupWorld();
    CGameMain::setInstance(game);
    g_saveStarts = 0;
    setGameSaveStarter(startSave);
  }
  void TearDown() override {
    setGameSaveStarter(nullptr);
    delete manager;
    CGameMain::setInstance(nullptr);
    delete game;
    sysTestReleaseMicroThreads();
  }
  void start() { manager = new sysProcManager(&proc); }
  // Rounds until the process has run; the rounds taken, -1 when never.
  int32_t roundsUntilRun(const NextProc& next, int32_t limit = 500) {
    for (int32_t i = 0; i < limit; ++i) {
      if (next.runs > 0) {
        return i;
      }
      MtWait(0);
    }
    return -1;
  }
  bool roundsUntilMode(uint8_t mode, int32_t limit = 500) {
    for (int32_t i = 0; i < limit && game->mode != mode; ++i) {
      MtWait(0);
    }
    return game->mode == mode;
  }

  RecordingPool pool{RecordingPool::Mode::Inline};
  CGameMain* game = nullptr;
  NextProc title{"Title"};
  NextProc matching{"MatchingProc "};
  NextProc charaCreate{"CharaCreate"};
  CGameMainProc proc;
  sysProcManager* manager = nullptr;
};

TEST(GameMainProcEndCodes, NextProcessByEndCode) {
  const struct {
    uint8_t code;
    const char* next;
  } cases[] = {{0, "Title"},         {1, "Title"},         {2, "Title"},         {3, "Title"},
               {4, "CharaCreate"},   {5, "MatchingProc "}, {6, "MatchingProc "}, {7, "MatchingProc "},
               {8, "Title"},         {200, "Title"},       {255, "Title"}};
  for (const auto& c : cases) {
    EXPECT_STREQ(gameNextProcessName(c.code), c.next) << int(c.code);
  }
}

TEST_F(GameMainProcTest, StartsTheFieldAndAfterEndCode200GoesToTheTitle) {
  mapEnvironmentVector()[3] = 0.5f;
  start();
  ASSERT_TRUE(roundsUntilMode(CGameMain::kModeField));
  EXPECT_FLOAT_EQ(mapEnvironmentVector()[3], 1.0f);
  EXPECT_STREQ(sysProcManager::getCurrentName(), "GameMainProc");
  game->requestEnd(200);
  ASSERT_GE(roundsUntilRun(title), 0);
  EXPECT_EQ(game->mode, CGameMain::kModeNone);
  EXPECT_EQ(g_saveStarts, 0);
  EXPECT_EQ(matching.runs, 0);
}

TEST_F(GameMainProcTest, Code7ReachesMatchingOnlyAfterTheSaveMicroThreadEnded) {
  g_saveRounds = 40;
  start();
  ASSERT_TRUE(roundsUntilMode(CGameMain::kModeField));
  game->requestEnd(7);
  ASSERT_TRUE(roundsUntilMode(CGameMain::kModeNone));
  int32_t rounds = 0;
  while (g_saveStarts == 0 && rounds < 20) {
    MtWait(0);
    ++rounds;
  }
  ASSERT_EQ(g_saveStarts, 1);
  EXPECT_EQ(gameSaveMode(), 2);
  // The save lives 40 rounds: the successor waits for it.
  for (int32_t i = 0; i < 30; ++i) {
    MtWait(0);
    EXPECT_EQ(matching.runs, 0);
  }
  EXPECT_GE(roundsUntilRun(matching), 0);
}

TEST_F(GameMainProcTest, AnEndDuringAModeChangeWaitsForTheChangeToComplete) {
  start();
  // Ends while the field is still being loaded: the process waits until the
  // game main has settled in mode 0.
  ASSERT_TRUE(roundsUntilMode(CGameMain::kModeLoad));
  game->requestEnd(4);
  ASSERT_GE(roundsUntilRun(charaCreate), 0);
  EXPECT_EQ(game->mode, CGameMain::kModeNone);
  EXPECT_EQ(game->requestedMode, CGameMain::kModeNone);
}

TEST_F(GameMainProcTest, WithoutAGameMainItEndsWithoutASuccessor) {
  CGameMain::setInstance(nullptr);
  start();
  for (int32_t i = 0; i < 20; ++i) {
    MtWait(0);
  }
  EXPECT_EQ(sysProcManager::getCurrentName(), nullptr);
  EXPECT_EQ(title.runs + matching.runs + charaCreate.runs, 0);
}

} // namespace
