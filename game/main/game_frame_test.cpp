#include "game/main/game_frame.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <map>
#include <set>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "game/battle/blt_manager.h"
#include "game/battle/chr_damage_manager.h"
#include "game/character/chr_boid.h"
#include "game/character/chr_manager.h"
#include "game/data/testsupport/recording_pool.h"
#include "game/main/game_progress.h"
#include "game/main/game_spine.h"
#include "game/main/loop_jobs.h"
#include "game/main/pre_update.h"
#include "game/ui/hud_panel_records.h"

namespace {

// A character whose phase bodies check their own order and read each other's
// positions in the collision phase, so a missing join shows as a wrong order
// here and as a race under the thread sanitizer.
class FakeChr final : public CChrBase {
public:
  FakeChr(const std::vector<std::unique_ptr<FakeChr>>* all, std::set<const CChrBase*>* live) : m_all(all), m_live(live) {
    m_live->insert(this);
  }
  // Leaves the live set before the base joins its job.
  ~FakeChr() override { m_live->erase(this); }

  void updateMain() override { step(1); }
  void updatePre() override { step(0); }
  void updateMove() override {
    step(2);
    position += 1.0f;
  }
  void updateMapCollision() override { step(3); }
  void updateChrCollision() override {
    step(4);
    float sum = 0.0f;
    for (const auto& other : *m_all)
      sum += other->position;
    seen = sum;
  }
  void updateLate() override { step(5); }
  void updateDrawState() override { ++drawStates; }

  int32_t runs[6] = {};
  int32_t orderFaults = 0;
  int32_t drawStates = 0;
  float position = 0.0f;
  float seen = 0.0f;

private:
  // The phases of a frame come in the order 1, pre-update, 2, 3, 4, 5.
  void step(int32_t phase) {
    static constexpr int32_t kNext[6] = {2, 0, 3, 4, 5, 1};
    if (m_expected >= 0 && phase != m_expected)
      ++orderFaults;
    m_expected = kNext[phase];
    ++runs[phase];
  }
  const std::vector<std::unique_ptr<FakeChr>>* m_all;
  std::set<const CChrBase*>* m_live;
  int32_t m_expected = 1;
};

// The order of the character bodies within a frame, by the jobPhase their
// job carries (1 phase 1, 6 the pre-update, 2..5 the later phases).
int32_t phaseRank(int32_t jobPhase) {
  static constexpr int32_t kRank[7] = {-1, 0, 2, 3, 4, 5, 1};
  return jobPhase >= 0 && jobPhase < 7 ? kRank[jobPhase] : -1;
}

// Walks the pool's records: a character job of a later phase is never
// submitted while one of an earlier phase waits for its join, and nothing is
// left unjoined at the points the caller checks.
class PhaseChecker {
public:
  void take(const std::vector<RecordingPool::Record>& records) {
    for (const RecordingPool::Record& r : records) {
      if (r.event == RecordingPool::Event::Submit || r.event == RecordingPool::Event::SubmitLocked) {
        const int32_t rank = phaseRank(r.tag);
        for (const auto& [job, pendingRank] : m_pending)
          if (rank >= 0 && pendingRank >= 0 && pendingRank < rank)
            ++faults;
        m_pending[r.job] = rank;
      } else if (r.event == RecordingPool::Event::Join) {
        m_pending.erase(r.job);
      }
    }
  }
  size_t pending() const { return m_pending.size(); }
  int32_t faults = 0;

private:
  std::map<const Radad::PThreadPoolJob*, int32_t> m_pending;
};

class GameFrameTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(pool.initialized());
    game.framePool = &pool;
    game.chrManager = &manager;
    game.bltManager = &bullets;
    game.worldActive = true;
    game.worldReady = 1;
    game.mode = CGameMain::kModeField;
    CGameMain::setInstance(&game);
    // Every record carries the body the character's job holds.
    pool.tagger = [this](const Radad::PThreadPoolJob* job) {
      for (const CChrBase* chr : live)
        if (const_cast<CChrBase*>(chr)->getJob() == job)
          return static_cast<int32_t>(chr->jobPhase());
      return -1;
    };
  }
  void TearDown() override {
    setGameFrameTrace(nullptr, nullptr);
    CGameMain::setInstance(nullptr);
  }

  void addCharacters(int32_t count, int32_t keyedEvery) {
    for (int32_t i = 0; i < count; ++i) {
      chars.push_back(std::make_unique<FakeChr>(&chars, &live));
      if (keyedEvery > 0 && i % keyedEvery == 0)
        chars.back()->keyFlags |= 1u << CChrBase::kKeyFlagLatePhase1;
      manager.insertChr(chars.back().get());
    }
    if (!chars.empty())
      manager.setPlayer(chars.front().get());
  }

  // One frame as the application runs it: the update, then the render step's start.
  void frame() {
    game.updateFrame();
    game.startFrameJobs();
  }

  RecordingPool pool{RecordingPool::Mode::Inline};
  CGameMain game;
  CChrManagerCm manager;
  CBltManager bullets;
  std::set<const CChrBase*> live;
  std::vector<std::unique_ptr<FakeChr>> chars;
};

TEST_F(GameFrameTest, EveryPhaseJoinedBeforeTheNextAndEveryJobWithinItsFrame) {
  struct Case {
    int32_t mode;
    int32_t count;
    int32_t keyedEvery; // every n-th character has key flag bit 6 (0: none)
  };
  const Case cases[] = {
      {CGameMain::kModeField, 7, 3}, {CGameMain::kModeFadeIn, 5, 0}, {CGameMain::kModeFadeOut, 4, 1},
      {CGameMain::kModeLoad, 6, 2},  {CGameMain::kModeMapChange, 3, 0}, {CGameMain::kModeTeardown, 5, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    chars.clear(); // each leaves the manager
    pool.clear();
    addCharacters(c.count, c.keyedEvery);
    game.mode = c.mode;
    PhaseChecker checker;
    // Loading and teardown open the render-time start only after an update,
    // so the first frame there runs without phase 1 of the early characters.
    game.startJobsGate = 0;
    game.startFrameJobs();
    game.updateFrame();
    checker.take(pool.records());
    pool.clear();
    for (auto& chr : chars)
      chr->orderFaults = 0;
    for (int32_t f = 0; f < 5; ++f) {
      game.startFrameJobs();
      game.updateFrame();
      checker.take(pool.records());
      pool.clear();
      EXPECT_EQ(checker.pending(), 0u) << "frame " << f;
    }
    EXPECT_EQ(checker.faults, 0);
    for (const auto& chr : chars) {
      EXPECT_EQ(chr->orderFaults, 0);
      const bool gated = c.mode == CGameMain::kModeLoad || c.mode == CGameMain::kModeMapChange ||
                         c.mode == CGameMain::kModeTeardown;
      const bool early = !chr->isKeyFlagSet(CChrBase::kKeyFlagLatePhase1);
      EXPECT_EQ(chr->runs[1], early && gated ? 5 : 6);
      EXPECT_EQ(chr->runs[5], 6); // every update runs phase 5
    }
  }
}

TEST_F(GameFrameTest, StageThreeRunsTheFlockSteeringPass) {
  ASSERT_NE(game.boidMng, nullptr);
  addCharacters(2, 0);
  const int32_t index = game.boidMng->claimSlot();
  ASSERT_GE(index, 0);
  CUpdateBoidVecMng::Slot& slot = game.boidMng->slot(index);
  slot.entry.mode = BoidVecNs::CUpdateBoidVec::kModeFollow;
  slot.entry.targetPoint = float4{0.0f, 0.0f, 10.0f, 0.0f};
  slot.entry.separationRadius = 1.0f;
  slot.runRequested.store(1, std::memory_order_release);
  ASSERT_EQ(index, 0);
  int32_t stageOfPass = 0;
  std::pair<CGameMain*, int32_t*> seen{&game, &stageOfPass};
  setGameFrameTrace(
      [](void* context, int32_t stage) {
        auto* seen = static_cast<std::pair<CGameMain*, int32_t*>*>(context);
        if (*seen->second == 0 && seen->first->boidMng->slot(0).runRequested.load() == 0)
          *seen->second = stage;
      },
      &seen);
  frame();
  // Requested in the frame, run by the end of stage 3 (seen at stage 4).
  EXPECT_EQ(stageOfPass, 4);
  EXPECT_EQ(slot.runRequested.load(), 0);
  EXPECT_EQ(game.boidMng->passState(), CUpdateBoidVecMng::kPassIdle);
  while (!slot.entry.done.load(std::memory_order_acquire))
    std::this_thread::yield();
  EXPECT_FLOAT_EQ(slot.entry.resultDirection.z, 1.0f);
  EXPECT_FLOAT_EQ(slot.entry.resultDirection.x, 0.0f);
}

TEST_F(GameFrameTest, StartFrameJobsRunsOncePerUpdateWhileLoadingOrTearingDown) {
  struct Case {
    int32_t mode;
    int32_t phase1Submits; // of two render-time calls after one update
  };
  const Case cases[] = {
      {CGameMain::kModeLoad, 1},  {CGameMain::kModeMapChange, 1}, {CGameMain::kModeTeardown, 1},
      {CGameMain::kModeFadeIn, 2}, {CGameMain::kModeField, 2},    {CGameMain::kModeFadeOut, 2},
  };
  addCharacters(1, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    game.mode = c.mode;
    game.startJobsGate = 0;
    game.updateFrame();
    pool.clear();
    game.startFrameJobs();
    game.startFrameJobs();
    int32_t submits = 0;
    for (const RecordingPool::Record& r : pool.records())
      if (r.event == RecordingPool::Event::SubmitLocked && r.job == chars[0]->getJob())
        ++submits;
    EXPECT_EQ(submits, c.phase1Submits);
    EXPECT_EQ(game.frameStage.load(), 1);
  }
  // The render step reaches it through finishRender.
  game.mode = CGameMain::kModeLoad;
  game.updateFrame();
  pool.clear();
  game.finishRender();
  game.finishRender();
  EXPECT_EQ(pool.count(RecordingPool::Event::SubmitLocked, chars[0]->getJob()), 1);
}

TEST_F(GameFrameTest, NothingStartsWithoutAReadyActiveWorld) {
  addCharacters(3, 1);
  struct Case {
    bool active;
    uint8_t ready;
  };
  for (const Case c : {Case{false, 1}, Case{true, 0}, Case{false, 0}}) {
    game.worldActive = c.active;
    game.worldReady = c.ready;
    pool.clear();
    game.startFrameJobs();
    EXPECT_EQ(game.frameStage.load(), 1);
    EXPECT_EQ(pool.count(RecordingPool::Event::SubmitLocked), 0);
    EXPECT_EQ(chars[0]->runs[1], 0);
  }
}

TEST_F(GameFrameTest, HiddenFieldSkipsDrawStatesButRunsThePhases) {
  addCharacters(3, 0);
  game.startFrameJobs();
  frame();
  EXPECT_EQ(chars[1]->drawStates, 1);
  EXPECT_EQ(bullets.drawStateUpdates(), 1u);

  game.fieldHiddenFlags = 1;
  frame();
  EXPECT_EQ(chars[1]->drawStates, 1);
  EXPECT_EQ(bullets.drawStateUpdates(), 1u);
  EXPECT_EQ(chars[1]->runs[5], 2);
  EXPECT_EQ(chars[1]->runs[4], 2);
}

TEST_F(GameFrameTest, PlayersPhase4JoinedInStage4OthersInStage5) {
  addCharacters(4, 2);
  struct Trace {
    RecordingPool* pool;
    std::vector<std::pair<int32_t, size_t>> marks; // stage, records so far
  } trace{&pool, {}};
  setGameFrameTrace(
      [](void* context, int32_t stage) {
        auto* t = static_cast<Trace*>(context);
        t->marks.emplace_back(stage, t->pool->records().size());
      },
      &trace);
  game.startFrameJobs();
  game.updateFrame();
  const std::vector<RecordingPool::Record> records = pool.records();
  auto stageAt = [&](size_t index) {
    int32_t stage = 0;
    for (const auto& [s, at] : trace.marks)
      if (at <= index)
        stage = s;
    return stage;
  };
  int32_t joins = 0;
  for (size_t i = 0; i < records.size(); ++i) {
    if (records[i].event != RecordingPool::Event::Join || phaseRank(records[i].tag) != 4)
      continue;
    ++joins;
    const bool player = records[i].job == chars[0]->getJob();
    EXPECT_EQ(stageAt(i), player ? 4 : 5);
  }
  EXPECT_EQ(joins, 4);
  ASSERT_GE(trace.marks.size(), 6u);
  EXPECT_EQ(trace.marks.back().first, 6);
  EXPECT_EQ(game.frameStage.load(), 6);
}

TEST_F(GameFrameTest, ClothStepWithTimeStopped) {
  addCharacters(2, 0);
  chars[1]->timeFactor = 0.5f;
  frame();
  EXPECT_FLOAT_EQ(game.clothStep, 1.0f / 60.0f);
  EXPECT_FLOAT_EQ(game.prevTimeRate, 1.0f);

  // Stopped right after a frame at full rate: the plain step.
  game.setTimeRate(0, 64, 0.0f);
  frame();
  EXPECT_FLOAT_EQ(game.clothStep, 1.0f / 60.0f);
  EXPECT_FLOAT_EQ(game.prevTimeRate, 0.0f);
  // Still stopped: the first positive personal time factor (the player has none).
  chars[0]->timeFactor = 0.0f;
  frame();
  EXPECT_FLOAT_EQ(game.clothStep, 0.5f / 60.0f);
  // Nobody moves: no cloth step.
  chars[1]->timeFactor = -1.0f;
  frame();
  EXPECT_FLOAT_EQ(game.clothStep, 0.0f);
  // Half rate scales the step.
  game.setTimeRate(0, 64, 0.5f);
  frame();
  EXPECT_FLOAT_EQ(game.clothStep, 0.5f / 60.0f);
}

TEST_F(GameFrameTest, LateStageRunsTheDamageJobOverTheQueuedRecords) {
  CChrDamageManager damage;
  game.damageManager = &damage;
  DAMAGE_INFO record;
  record.defenderKey = 0x00070000u;
  ASSERT_TRUE(damage.pushDamage(record));
  frame();
  EXPECT_EQ(damage.queuedCount(), 0);
  ASSERT_EQ(damage.resultCount(), 1);
  EXPECT_EQ(damage.result(0).defenderKey, 0x00070000u);
  game.damageManager = nullptr;
}

TEST_F(GameFrameTest, LateStageSpendsTheUiUpdateFlag) {
  game.uiUpdateEnabled = 1;
  frame();
  EXPECT_EQ(game.uiUpdateEnabled, 0);
}

TEST_F(GameFrameTest, HudPanelRecordsAppliedOncePerFrameWithTheirHistory) {
  HudPanelList& list = hudPanelList();
  list = HudPanelList{};
  list.records[1] = {7, 2, 70};
  list.records[3] = {9, 1, 90};
  const uint32_t before = hudPanelRecordsApplied();
  frame();
  EXPECT_EQ(hudPanelRecordsApplied() - before, 2u);
  EXPECT_EQ(list.historyCount, 2);
  EXPECT_EQ(lastHudPanelRecord().panelId, 9);
  frame();
  frame();
  // Six in the history now: the first one is applied beside the new one.
  EXPECT_EQ(list.historyCount, 6);
  EXPECT_EQ(lastHudPanelRecord().panelId, 7);
  list = HudPanelList{};
}

// Many frames with many characters on worker threads: the order holds in
// every frame and the thread sanitizer sees every read of another
// character's movement ordered after its join.
TEST(GameFrameLongRun, TenThousandFramesWithSixtyFourCharacters) {
  RecordingPool pool(RecordingPool::Mode::Workers, 3);
  ASSERT_TRUE(pool.initialized());
  CGameMain game;
  CChrManagerCm manager;
  CBltManager bullets;
  std::set<const CChrBase*> live;
  std::vector<std::unique_ptr<FakeChr>> chars;
  for (int32_t i = 0; i < 64; ++i) {
    chars.push_back(std::make_unique<FakeChr>(&chars, &live));
    if (i % 4 == 1)
      chars.back()->keyFlags |= 1u << CChrBase::kKeyFlagLatePhase1;
    manager.insertChr(chars.back().get());
  }
  manager.setPlayer(chars[0].get());
  game.framePool = &pool;
  game.chrManager = &manager;
  game.bltManager = &bullets;
  game.worldActive = true;
  game.worldReady = 1;
  game.mode = CGameMain::kModeField;

  constexpr int32_t kFrames = 10000;
  PhaseChecker checker;
  game.startFrameJobs();
  for (int32_t f = 0; f < kFrames; ++f) {
    game.updateFrame();
    checker.take(pool.records());
    pool.clear();
    ASSERT_EQ(checker.pending(), 0u) << "frame " << f;
    if (f + 1 < kFrames)
      game.startFrameJobs();
  }
  EXPECT_EQ(checker.faults, 0);
  for (const auto& chr : chars) {
    EXPECT_EQ(chr->orderFaults, 0);
    EXPECT_EQ(chr->runs[1], kFrames);
    EXPECT_EQ(chr->runs[5], kFrames);
    EXPECT_FLOAT_EQ(chr->position, static_cast<float>(kFrames));
    EXPECT_FLOAT_EQ(chr->seen, 64.0f * kFrames);
  }
}

} // namespace
