#include "game/main/game_main_back.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>
#include <vector>

#include <cstring>
#include <random>

#include "game/battle/blt_base.h"
#include "game/battle/blt_manager.h"
#include "game/battle/blt_services.h"
#include "game/battle/skill_data.h"
#include "game/character/chr_cmd_handler.h"
#include "game/character/chr_cmd_manager.h"
#include "game/character/chr_manager.h"
#include "game/data/testsupport/recording_pool.h"
#include "game/main/game_spine.h"
#include "game/main/game_world.h"
#include "system/mt/mt.h"
#include "system/testsupport/proc_fixture.h"

namespace {

// What the back job's steps saw.
struct BackTrace {
  std::atomic<int32_t> eventBackSteps{0};
  std::atomic<int32_t> workerSteps{0};
  std::atomic<int32_t> phaseSeen{-1};
  std::atomic<int32_t> stageSeen{-1};
  std::map<const CChrBase*, int32_t> marks;
  std::vector<CChrBase*> groups[2];
};
BackTrace* g_trace = nullptr;

GameMainBackSteps tracingSteps() {
  GameMainBackSteps steps;
  steps.eventBackStep = [] { ++g_trace->eventBackSteps; };
  steps.eventWorkerStep = [] {
    ++g_trace->workerSteps;
    CGameMain* game = CGameMain::getInstance();
    g_trace->phaseSeen = game->framePhase.load();
    g_trace->stageSeen = game->frameStage.load();
  };
  steps.selectionGroup = [](int32_t group, CChrBase** out, int32_t max) {
    int32_t n = 0;
    for (CChrBase* chr : g_trace->groups[group])
      if (n < max)
        out[n++] = chr;
    return n;
  };
  steps.markSelected = [](CChrBase* chr) { ++g_trace->marks[chr]; };
  return steps;
}

class GameMainBackTest : public ::testing::Test {
protected:
  void SetUp() override {
    g_trace = &trace;
    setGameMainBackSteps(tracingSteps());
    MtInit();
    commands = CChrCmdManager::instance();
  }
  void TearDown() override {
    game.reset();
    CGameMain::setInstance(nullptr);
    sysTestReleaseMicroThreads();
    setGameMainBackSteps(GameMainBackSteps{});
    g_trace = nullptr;
    CChrCmdManager::destroy();
  }
  // Queues a character command of kind (key for kind 2, data for kind 14).
  static bool queueCommand(uint8_t kind, uint32_t key = 0) {
    static const uint32_t data = 0;
    ChrCmdDesc request;
    request.kind = kind;
    request.flags = ChrCmdDesc::kFlagDirect;
    request.key = key;
    request.data = &data;
    request.dataLength = 4;
    return executeChrCmdNow(request, CChrCmdManager::kModeQueue);
  }
  // A game main whose own micro-thread is ended, so that the test drives the
  // frame; the back job's micro-thread started as the load entry starts it.
  void makeGame() {
    game = std::make_unique<CGameMain>();
    game->kill();
    game->framePool = &pool;
    game->loopJobPool = &mixing;
    game->setupWorld();
    CGameMain::setInstance(game.get());
    ASSERT_TRUE(mixing.create("BackMixing", 0));
    ASSERT_TRUE(game->backJob.startThread());
  }
  // One frame as the application runs it: the micro-thread round (the back
  // job's micro-thread, then the update), then the render step releasing the
  // render-mixing batch, its wait and the game main's render hook.
  void frame() {
    MtWait(0);
    game->updateFrame();
    mixing.kick();
    mixing.waitBatch();
    game->finishRender();
  }

  BackTrace trace;
  RecordingPool pool{RecordingPool::Mode::Inline};
  Utility::Core::WorkerThreadPool mixing{64};
  std::unique_ptr<CGameMain> game;
  CChrCmdManager* commands = nullptr;
};
} // namespace

TEST_F(GameMainBackTest, WithoutAGameMainNothingRunsAndTheMicroThreadEnds) {
  CGameMainBack back;
  ASSERT_TRUE(back.startThread());
  const int32_t id = back.mtId;
  ASSERT_GT(id, 0);
  MtWait(0);
  MtWait(0);
  EXPECT_EQ(-1, back.mtId);
  const MTCB* block = MtFind(id);
  EXPECT_TRUE(block == nullptr || (block->flags & kMtEnded) != 0);
  EXPECT_EQ(0u, back.rounds);
  back.execute(0, 1);
  EXPECT_EQ(0u, back.executes);
  EXPECT_EQ(0, trace.eventBackSteps + trace.workerSteps);
}

TEST_F(GameMainBackTest, WithoutAWorldTheMicroThreadEnds) {
  makeGame();
  game->releaseWorld();
  MtWait(0);
  MtWait(0);
  EXPECT_EQ(-1, game->backJob.mtId);
  EXPECT_EQ(0u, game->backJob.rounds);
}

TEST_F(GameMainBackTest, CommandDrainAndIndexRebuildOnlyInLoadMapChangeAndTeardown) {
  makeGame();
  const struct {
    uint8_t mode;
    bool rebuilds;
  } cases[] = {{0, false}, {1, true}, {2, false}, {3, false}, {4, false}, {5, true}, {6, true}, {7, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.mode));
    game->mode = c.mode;
    ASSERT_TRUE(queueCommand(14));
    const uint32_t rebuilds = game->backJob.indexRebuilds;
    const int32_t backSteps = trace.eventBackSteps;
    MtWait(0);
    EXPECT_EQ(!c.rebuilds, commands->hasRequests());
    commands->drainRequests();
    EXPECT_EQ(c.rebuilds ? 1u : 0u, game->backJob.indexRebuilds - rebuilds);
    EXPECT_EQ(1, trace.eventBackSteps - backSteps); // every mode runs the other steps
    mixing.kick();
    mixing.waitBatch();
  }
}

TEST_F(GameMainBackTest, TheJobRunsInTheRenderStepAfterTheUpdate) {
  makeGame();
  game->setMode(CGameMain::kModeField);
  for (int32_t i = 0; i < 3; ++i) {
    frame();
    EXPECT_EQ(static_cast<uint32_t>(i + 1), game->backJob.executes);
    EXPECT_EQ(CGameMain::kFramePhaseIdle, trace.phaseSeen.load());
    EXPECT_EQ(6, trace.stageSeen.load()); // the update's late stage done, startFrameJobs not yet
  }
  EXPECT_EQ(3u, game->backJob.rounds);
  EXPECT_TRUE(game->backJob.done.load());
}

TEST_F(GameMainBackTest, RequestedStopEndsTheMicroThread) {
  makeGame();
  frame();
  game->backJob.requestStop(false);
  MtWait(0);
  MtWait(0);
  EXPECT_EQ(-1, game->backJob.mtId);
  EXPECT_EQ(1u, game->backJob.rounds);
  // The next load entry starts it again.
  game->setMode(CGameMain::kModeLoad);
  EXPECT_GT(game->backJob.mtId, 0);
}

TEST(GameMainBackSelectionTest, MarkInTurnWraps) {
  static std::vector<int32_t> marked;
  CChrBase chrs[5];
  CChrBase* list[5];
  for (int32_t i = 0; i < 5; ++i) {
    chrs[i].charaId = i;
    list[i] = &chrs[i];
  }
  auto mark = [](CChrBase* chr) { marked.push_back(chr->charaId); };
  struct Case {
    int32_t size, count, cursor;
    std::vector<int32_t> marks;
    int32_t next;
  };
  const Case cases[] = {
      {5, 2, 0, {0, 1}, 2},    {5, 2, 4, {4, 0}, 1},       {5, 6, 3, {3, 4, 0, 1, 2}, 3}, // at most once each
      {5, 2, 9, {0, 1}, 2},    {0, 2, 3, {}, 3},           {3, 2, 2, {2, 0}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.size << "/" << c.count << "/" << c.cursor);
    marked.clear();
    EXPECT_EQ(c.next, markInTurn(list, c.size, c.count, c.cursor, mark));
    EXPECT_EQ(c.marks, marked);
  }
}

TEST_F(GameMainBackTest, TheJobRunsTheCommandListsAndLetsTheDismissedMemberGo) {
  makeGame();
  CChrManagerCm& chrs = *game->chrManager;
  auto* member = new CChrBase();
  member->setKey(CChrKey::make(0, 0, 12).value);
  const ChrHandle handle = chrs.addChr(member, true);
  ASSERT_NE(handle.get(), nullptr);
  chrs.setKeptHandle(CChrManagerCm::kHandleDismissed, handle);
  // A removal of the member still waits on the request list: the handle stays.
  ASSERT_TRUE(queueCommand(2, member->getKey()));
  game->backJob.execute(0, 1);
  EXPECT_EQ(chrs.keptHandle(CChrManagerCm::kHandleDismissed).get(), member);
  // Drained and run by the job, the node is back in its pool and nothing
  // concerns the member any more.
  commands->drainRequests();
  game->backJob.execute(0, 1);
  EXPECT_EQ(commands->activePoolNodes(), 0);
  EXPECT_TRUE(chrs.keptHandle(CChrManagerCm::kHandleDismissed).isEmpty());
}

TEST_F(GameMainBackTest, SelectionCursorsWrapOverBothGroupsInFieldMode) {
  makeGame();
  CChrBase group0[8];
  CChrBase group1[3];
  for (int32_t i = 0; i < 8; ++i) {
    group0[i].charaId = 100 + i;
    trace.groups[0].push_back(&group0[7 - i]); // given unsorted
  }
  for (int32_t i = 0; i < 3; ++i) {
    group1[i].charaId = 200 + i;
    trace.groups[1].push_back(&group1[i]);
  }
  game->mode = CGameMain::kModeFadeIn;
  game->backJob.execute(0, 1);
  EXPECT_TRUE(trace.marks.empty()); // only the field selects
  game->mode = CGameMain::kModeField;
  for (int32_t i = 0; i < 4; ++i)
    game->backJob.execute(0, 1);
  // 24 marks over 8 members and 8 over 3: every member in turn.
  for (int32_t i = 0; i < 8; ++i)
    EXPECT_EQ(3, trace.marks[&group0[i]]) << i;
  EXPECT_EQ(3, trace.marks[&group1[0]]);
  EXPECT_EQ(3, trace.marks[&group1[1]]);
  EXPECT_EQ(2, trace.marks[&group1[2]]);
  EXPECT_EQ(0, game->backJob.selectionCursors[0]);
  EXPECT_EQ(2, game->backJob.selectionCursors[1]);
  trace.marks.clear();
  game->backJob.execute(0, 1);
  EXPECT_EQ(1, trace.marks[&group0[0]]); // the sorted order starts at the lowest id
  EXPECT_EQ(0, trace.marks[&group0[6]]);
  EXPECT_EQ(1, trace.marks[&group1[2]]);
}

// The whole frame with bullets: the update runs the bullets' phases on the
// default pool, characters and scripts fire and ask for removals, then the render
// step releases the render-mixing batch: the back job links the new bullets
// and destroys removed ones on a worker while the main thread draws the
// models registered for the frame (the thread sanitizer run checks it).
TEST_F(GameMainBackTest, BulletsGoThroughTheBackJobBesideTheRenderStep) {
  CSkillDataRegistry registry;
  SKILL_DATA record;
  std::memset(record.bytes, 0, sizeof record.bytes);
  registry.add(1, record);
  CSkillDataScope scope(&registry);
  CBltRecorder recorder;
  recorder.clusterExists = true;
  CBltServicesScope services(&recorder);

  makeGame();
  // The bullets' joins wait on the default pool: their phases go there too.
  game->framePool = nullptr;
  game->setMode(CGameMain::kModeField);
  CBltManager* bullets = game->bltManager;
  ASSERT_NE(nullptr, bullets);
  std::mt19937 random(7);
  std::vector<BltHandle> fired;
  int32_t linked = 0;

  auto frameWithBullets = [&](bool fire) {
    MtWait(0);
    game->updateFrame();
    const int32_t liveBefore = bullets->liveCount();
    for (uint32_t i = fire ? random() % 4 : 0; i > 0; --i) {
      BULLET_DESC d;
      initBulletDesc(&d);
      d.key = BltKey::make(BltKey::kNoId, 1, 0);
      d.attackId = 1;
      d.modelCategory = 1;
      d.modelNumber = static_cast<int16_t>(random() & 0x7fff);
      const BltHandle h = bullets->createBullet(d);
      if (!h.isEmpty()) {
        MOVE_TARGET_PARAM params;
        params.speed = 0.25f;
        h.get()->aim(params, 0);
        fired.push_back(h);
      }
    }
    for (uint32_t i = fire ? random() % 4 : 0; i > 0 && !fired.empty(); --i)
      bullets->requestRemove(fired[random() % fired.size()]);
    std::vector<const CChrModelBase*> drawn;
    for (int32_t i = 0; i < bullets->liveCount(); ++i)
      if (bullets->liveAt(i)->model() != nullptr)
        drawn.push_back(bullets->liveAt(i)->model());
    // The render step.
    mixing.kick();
    float sum = 0.0f;
    for (const CChrModelBase* model : drawn)
      sum += model->position.z + model->scale.x;
    mixing.waitBatch();
    EXPECT_GE(sum, 0.0f);
    linked += bullets->liveCount() > liveBefore ? 1 : 0;
    game->finishRender();
    std::erase_if(fired, [](const BltHandle& h) { return h.get() == nullptr; });
  };

  for (int32_t frame = 0; frame < 300; ++frame)
    frameWithBullets(true);
  EXPECT_GT(linked, 0); // the back job linked what was fired
  EXPECT_EQ(300u, game->backJob.executes);
  bullets->removeAll(false);
  for (int32_t frame = 0; frame < 4; ++frame)
    frameWithBullets(false);
  EXPECT_EQ(0, bullets->claimedCount());
  EXPECT_EQ(0, bullets->liveCount());
  for (const BltHandle& h : fired)
    EXPECT_EQ(nullptr, h.get());
  game->framePool = &pool;
}

#ifndef NDEBUG
// A render-mixing batch released during the update (here: a one-slot batch that
// the update's first loop job overfills) runs the back job beside the bullet
// phases: the order assert stops it.
TEST(GameMainBackDeathTest, ABatchReleasedDuringTheUpdateAsserts) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        MtInit();
        Utility::Core::WorkerThreadPool tiny{1};
        RecordingPool pool;
        CGameMain game;
        game.kill();
        game.framePool = &pool;
        game.loopJobPool = &tiny;
        game.setupWorld();
        CGameMain::setInstance(&game);
        if (tiny.create("TinyMixing", 0) && game.backJob.startThread()) {
          game.setMode(CGameMain::kModeField);
          MtWait(0);          // the back job takes the batch's only slot
          game.updateFrame(); // the first loop job kicks the full batch
          tiny.waitBatch();
        }
      },
      "kFramePhaseIdle");
}
#endif
