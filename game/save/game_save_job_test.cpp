// The save job: one "Save" or "Load" micro-thread at a time, its frames and
// its result code.
#include <gtest/gtest.h>

#include <cstring>

#include "game/save/game_save_job.h"
#include "system/mt/mt.h"
#include "system/testsupport/proc_fixture.h"

namespace {

class GameSaveJobTest : public ::testing::Test {
protected:
  void SetUp() override {
    MtInit();
    resetGameSaveJobs();
  }
  void TearDown() override {
    resetGameSaveJobs();
    sysTestReleaseMicroThreads();
  }
  // Main-thread rounds until no job runs; the rounds taken.
  static int32_t roundsUntilDone(int32_t limit = 100) {
    int32_t rounds = 0;
    while (gameSaveJobRunning() && rounds < limit) {
      MtWait(0);
      ++rounds;
    }
    return rounds;
  }
};

TEST_F(GameSaveJobTest, AJobRunsItsFramesAndLeavesItsResult) {
  struct Case {
    bool load;
    int32_t frames, result;
  };
  for (const Case& c : {Case{false, 3, 0}, Case{true, 5, 4}, Case{false, 0, 9}}) {
    setGameSaveJobScript(c.frames, c.result);
    const int32_t id = c.load ? startGameLoad(2) : startGameSave(12, 5, 0);
    ASSERT_GT(id, 0);
    const MTCB* block = MtFind(id);
    ASSERT_NE(block, nullptr);
    EXPECT_STREQ(block->longName, c.load ? "Load" : "Save");
    EXPECT_EQ(block->priority, 128);
    EXPECT_TRUE(gameSaveJobRunning());
    EXPECT_EQ(gameSaveJobId(), id);
    const int32_t rounds = roundsUntilDone();
    EXPECT_GE(rounds, c.frames);
    EXPECT_LE(rounds, c.frames + 2);
    EXPECT_EQ(gameSaveJobResult(), c.result);
    EXPECT_EQ(gameSaveJobId(), -1);
  }
  EXPECT_EQ(gameSaveJobsStarted(1), 2);
  EXPECT_EQ(gameSaveJobsStarted(2), 1);
  EXPECT_EQ(lastGameSaveJob().kind, 1);
  EXPECT_EQ(lastGameSaveJob().counter, 12);
  EXPECT_EQ(lastGameSaveJob().reason, 5);
  EXPECT_EQ(lastGameSaveJob().writeMapData, 0);
}

TEST_F(GameSaveJobTest, StartingAJobEndsTheRunningOne) {
  setGameSaveJobScript(50, 1);
  const int32_t first = startGameSave(-1, 0, 1);
  ASSERT_GT(first, 0);
  MtWait(0);
  setGameSaveJobScript(2, 6);
  const int32_t second = startGameLoad(0);
  ASSERT_GT(second, 0);
  EXPECT_EQ(MtFind(first), nullptr);
  EXPECT_EQ(gameSaveJobId(), second);
  roundsUntilDone();
  EXPECT_EQ(gameSaveJobResult(), 6);
}

TEST(GameSaveJobNoScheduler, WithoutMicroThreadsAJobEndsAtOnce) {
  resetGameSaveJobs();
  setGameSaveJobScript(10, 3);
  EXPECT_EQ(startGameLoad(1), -1);
  EXPECT_FALSE(gameSaveJobRunning());
  EXPECT_EQ(gameSaveJobResult(), 3);
  EXPECT_EQ(lastGameSaveJob().slot, 1);
  resetGameSaveJobs();
}

} // namespace
