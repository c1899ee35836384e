#include "game/main/loop_jobs.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "game/character/chr_manager.h"
#include "game/data/testsupport/recording_pool.h"
#include "game/main/game_progress.h"
#include "game/main/game_spine.h"
#include "game/main/pre_update.h"
#include "system/render/sys_fade.h"

namespace {

int32_t g_allocCalls = 0;
int32_t g_refuseCall = -1;
void* refusingAlloc(size_t size) {
  return g_allocCalls++ == g_refuseCall ? nullptr : std::malloc(size);
}

// A game main with a render-mixing pool of its own and the loop jobs.
class LoopJobTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(mixing.create("TestMixing", 0));
    game.loopJobPool = &mixing;
    game.framePool = &pool;
    CGameMain::setInstance(&game);
  }
  void TearDown() override {
    game.releaseLoopJobs();
    game.releaseEffectSystems();
    setGameLoopJobAllocHook(nullptr);
    CGameMain::setInstance(nullptr);
  }
  // The update, then the render step's release of the batch and its wait.
  void frame() {
    game.updateFrame();
    mixing.kick();
    mixing.waitBatch();
  }

  Utility::Core::WorkerThreadPool mixing{64};
  RecordingPool pool;
  CGameMain game;
};

TEST_F(LoopJobTest, CreatesTheNineJobsAndTheFrameRunsThem) {
  ASSERT_TRUE(game.createLoopJobs());
  for (CGmLoopJob_Base* job : game.loopJobs) {
    ASSERT_NE(job, nullptr);
    EXPECT_STREQ(job->m_name, "Job");
  }
  game.mode = CGameMain::kModeField;
  game.updateFrame();
  // Pushed during the update, run only once the render step releases the batch.
  for (CGmLoopJob_Base* job : game.loopJobs)
    EXPECT_FALSE(job->done.load());
  mixing.kick();
  mixing.waitBatch();
  for (CGmLoopJob_Base* job : game.loopJobs)
    EXPECT_TRUE(job->done.load());
}

TEST_F(LoopJobTest, OneFailedAllocationReportsFalseAndTheFrameUsesTheRest) {
  for (int32_t refused : {0, 4, 8}) {
    SCOPED_TRACE(refused);
    game.releaseLoopJobs();
    g_allocCalls = 0;
    g_refuseCall = refused;
    setGameLoopJobAllocHook(refusingAlloc);
    EXPECT_FALSE(game.createLoopJobs());
    for (int32_t i = 0; i < CGameMain::kLoopJobCount; ++i)
      EXPECT_EQ(game.loopJobs[i] == nullptr, i == refused);
    frame();
    frame();
    for (int32_t i = 0; i < CGameMain::kLoopJobCount; ++i) {
      if (game.loopJobs[i] != nullptr) {
        EXPECT_TRUE(game.loopJobs[i]->done.load());
      }
    }
  }
}

TEST_F(LoopJobTest, PlayTimeCountedOnlyInModesTwoToFour) {
  ASSERT_TRUE(game.createLoopJobs());
  const int32_t modes[] = {0, 1, 2, 3, 4, 5, 6};
  for (int32_t mode : modes) {
    SCOPED_TRACE(mode);
    game.mode = mode;
    playClock().lastSample = 0;
    frame();
    const bool counts = mode >= CGameMain::kModeFadeIn && mode <= CGameMain::kModeFadeOut;
    EXPECT_EQ(playClock().lastSample != 0, counts);
  }
  restartPlayClock();
}

TEST_F(LoopJobTest, BlurFollowsTheTimeRateOrThePlayersTimeFactor) {
  CChrManagerCm manager;
  CChrBase player;
  manager.insertChr(&player);
  manager.setPlayer(&player);
  game.chrManager = &manager;
  struct Case {
    float rate;
    float playerFactor;
    float step;
  };
  const Case cases[] = {
      {1.0f, 0.25f, 1.0f},   // running time: the rate
      {0.5f, 0.25f, 0.5f},   {0.0f, 0.25f, 0.25f}, // stopped: the player's own factor
      {0.0f, -1.0f, 0.0f},   // stopped and the player has none
      {-1.0f, 0.0f, 0.0f},
  };
  game.updateFrame(); // the frame step of the fixed step
  for (const Case& c : cases) {
    game.setTimeRate(0, 256, c.rate);
    player.timeFactor = c.playerFactor;
    EXPECT_FLOAT_EQ(game.blurStep(), c.step * gameFrameStep());
  }
  game.chrManager = nullptr;
  game.setTimeRate(0, 256, 0.0f);
  EXPECT_FLOAT_EQ(game.blurStep(), 0.0f);
}

// Effect work that counts its runs.
class CountingWork final : public GameVfxWork {
public:
  void execute(int, int) override { runs.fetch_add(1); }
  std::atomic<int32_t> runs{0};
};

TEST_F(LoopJobTest, HiddenFieldPushesNoEffectWorkButStillTheLoopJobs) {
  ASSERT_TRUE(game.createLoopJobs());
  ASSERT_TRUE(game.createEffectSystems());
  CountingWork fluff;
  CountingWork node;
  fluff.state = 1;
  node.state = 1;
  game.vfx->systems[kParticleFluff].enabled = 1;
  game.vfx->systems[kParticleFluff].instances = &fluff;
  game.vfx->nodes = &node;

  frame();
  EXPECT_EQ(fluff.runs.load(), 1);
  EXPECT_EQ(game.vfx->kicks, 1u);

  game.fieldHiddenFlags = 1;
  frame();
  game.vfx->pool.waitBatch();
  EXPECT_EQ(fluff.runs.load(), 1);
  EXPECT_EQ(node.runs.load(), 1);
  EXPECT_EQ(game.vfx->kicks, 1u);
  for (CGmLoopJob_Base* job : game.loopJobs)
    EXPECT_TRUE(job->done.load());

  // A disabled system's instances are left alone.
  game.fieldHiddenFlags = 0;
  game.vfx->systems[kParticleFluff].enabled = 0;
  frame();
  game.vfx->pool.waitBatch();
  EXPECT_EQ(fluff.runs.load(), 1);
  EXPECT_EQ(node.runs.load(), 2);
  EXPECT_EQ(game.vfx->kicks, 2u);
  // No effect node wants work: nothing to kick.
  node.state = 0;
  frame();
  EXPECT_EQ(game.vfx->kicks, 2u);
  EXPECT_EQ(node.runs.load(), 2);
  game.vfx->nodes = nullptr;
  game.vfx->systems[kParticleFluff].instances = nullptr;
}

TEST(GameClock, AdvancesByTheFrameStepAndWrapsBelowTheLimit) {
  EXPECT_FLOAT_EQ(advanceGameClock(10.0f, 1.0f), 11.0f);
  // A float32 sum: at 2^24 a step of 1.0 is lost (about 155 hours at 30 frames a second).
  EXPECT_EQ(advanceGameClock(16777216.0f, 1.0f), 16777216.0f);
  const float wrapped = advanceGameClock(1.7e38f, 1.0e37f);
  EXPECT_LT(wrapped, kGameClockWrap);
  EXPECT_FLOAT_EQ(wrapped, 1.7e38f + 1.0e37f - kGameClockWrap);
}

TEST(GameClock, PreUpdateTakesTheFixedOrTheVariableStep) {
  CGameMain game;
  setGameClock(5.0f);
  game.preUpdate();
  EXPECT_FLOAT_EQ(gameFrameStep(), 1.0f);
  EXPECT_FLOAT_EQ(gameClock(), 6.0f);
  setGameElapsedSecondsSource([] { return 0.05f; });
  game.preUpdate();
  EXPECT_FLOAT_EQ(gameFrameStep(), 3.0f);
  EXPECT_FLOAT_EQ(gameClock(), 9.0f);
  setGameElapsedSecondsSource(nullptr);
  game.preUpdate();
  EXPECT_FLOAT_EQ(gameFrameStep(), 1.0f);
  setGameClock(0.0f);
}

TEST(GameReturnSequence, AdvancesInFieldModeUnlessADefeatIsHandled) {
  CGameMain game;
  game.mode = CGameMain::kModeField;
  game.returnState = 1;
  game.downCharaId = 12;
  game.preUpdate();
  EXPECT_EQ(game.returnState, 1);
  game.downCharaId = 0;
  const int32_t expected[] = {2, 3, 0, 0};
  for (int32_t state : expected) {
    game.preUpdate();
    EXPECT_EQ(game.returnState, state);
  }
  game.mode = CGameMain::kModeLoad;
  game.returnState = 1;
  game.preUpdate();
  EXPECT_EQ(game.returnState, 1);
}

} // namespace

namespace {

// One "VFXThreadPool" at a time: a second game main sends its effect work to
// the render-mixing pool, and both shut down cleanly in either order.
TEST(GameVfxPool, OneNamedPoolAtATime) {
  auto first = std::make_unique<CGameMain>();
  first->createEffectSystems();
  ASSERT_NE(first->vfx, nullptr);
  EXPECT_TRUE(first->vfx->poolCreated);
  auto second = std::make_unique<CGameMain>();
  EXPECT_FALSE(second->createEffectSystems());
  ASSERT_NE(second->vfx, nullptr);
  first.reset();
  second.reset();
  CGameMain third;
  EXPECT_TRUE(third.createEffectSystems());
}

} // namespace

namespace {

// The now-loading screen's deferred close waits while the screen is covered
// or fading to covered.
TEST(GameLoadingClose, WaitsForTheFade) {
  CSysFade fade;
  CSysFade::setInstance(&fade);
  CGameMain game;
  game.mode = CGameMain::kModeField;
  struct Case {
    int32_t state;
    float target;
    bool closes;
  };
  const Case cases[] = {
      {1, 0.0f, false},   // covered
      {3, 255.0f, false}, // fading to covered
      {3, 128.0f, true},  {2, 0.0f, true}, {0, 0.0f, true},
  };
  for (const Case& c : cases) {
    fade.state = c.state;
    fade.target = c.target;
    game.loadingCloseDeferred = true;
    game.preUpdate();
    EXPECT_EQ(game.loadingCloseDeferred, !c.closes) << c.state << " " << c.target;
  }
  game.mode = CGameMain::kModeLoad;
  game.loadingCloseDeferred = true;
  fade.state = 0;
  game.preUpdate();
  EXPECT_TRUE(game.loadingCloseDeferred); // field mode only
  CSysFade::setInstance(nullptr);
}

} // namespace
