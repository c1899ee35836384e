// The battle managers the game main's world makes, stepped by its frame: the
// battle records age in the late stage, the hit chains and the environment
// timer step in the technical-recording loop job.
#include <gtest/gtest.h>

#include "game/battle/battle_clock.h"
#include "game/battle/battle_record.h"
#include "game/battle/hit_chain.h"
#include "game/battle/reaction_mng.h"
#include "game/data/testsupport/recording_pool.h"
#include "game/main/game_spine.h"
#include "game/main/game_world.h"
#include "game/main/loop_jobs.h"

namespace {
class GameBattleLinksTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(mixing.create("LinksMixing", 0));
    game.loopJobPool = &mixing;
    game.framePool = &pool;
    game.setupWorld();
    CGameMain::setInstance(&game);
    ASSERT_TRUE(game.createLoopJobs());
  }
  void TearDown() override {
    game.releaseLoopJobs();
    CGameMain::setInstance(nullptr);
    setTrEnvTimer(0.0f);
  }
  void frame() {
    game.updateFrame();
    mixing.kick();
    mixing.waitBatch();
  }
  Utility::Core::WorkerThreadPool mixing{64};
  RecordingPool pool;
  CGameMain game;
};
} // namespace

TEST_F(GameBattleLinksTest, TheWorldPublishesItsBattleManagers) {
  ASSERT_NE(nullptr, game.world);
  EXPECT_EQ(game.world->reactionMng, Reaction::CReactionMng::instance());
  EXPECT_EQ(game.world->hitChainMng, CHitChainMng::instance());
  ASSERT_NE(nullptr, game.world->battleRecodeMng);
  EXPECT_FLOAT_EQ(1.0f, battleFrameStep()); // the pre-update's fixed step
  EXPECT_FLOAT_EQ(1.0f / 60.0f, battleFrameSeconds());
}

TEST_F(GameBattleLinksTest, TheFrameAgesRecordsAndCountsTheTimerDown) {
  game.setMode(CGameMain::kModeField);
  BattleRecode::CBattleRecodeMng& records = *game.world->battleRecodeMng;
  ASSERT_TRUE(records.addBattleRecord(CChrKey::make(1, 0, 10), CChrKey::make(2, 0, 20)));
  setTrEnvTimer(1.0f);
  for (int32_t i = 0; i < 30; ++i)
    frame();
  EXPECT_FLOAT_EQ(30.0f, records.record(0).age);
  EXPECT_NEAR(0.5f, trEnvTimer(), 1e-5f);
  EXPECT_FALSE(records.isStarted());
  EXPECT_TRUE(pool.everySubmitJoined());
}

TEST_F(GameBattleLinksTest, ReleasingTheWorldWithdrawsTheManagers) {
  ASSERT_TRUE(game.world->battleRecodeMng->addBattleRecord(CChrKey::make(1, 0, 10), CChrKey{}));
  EXPECT_EQ(11, game.world->reactionMng->usedCount());
  game.releaseWorld();
  EXPECT_EQ(nullptr, Reaction::CReactionMng::instance());
  EXPECT_EQ(nullptr, CHitChainMng::instance());
}

TEST_F(GameBattleLinksTest, TheHitChainsListenForRemovedCharacters) {
  EXPECT_EQ(1, game.world->chrRejectListeners.count());
}
