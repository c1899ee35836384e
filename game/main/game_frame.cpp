// The game main's frame: the render-time start of the next frame's first jobs
// and the update's six stages, in which the characters' five phases and the
// bullets' phases are submitted and joined in turn on the engine pool.
//
// Managers the world does not have yet are skipped; every step that uses one
// checks its pointer.
#include "game/main/game_frame.h"

#include "engine/job/thread_pool.h"
#include "game/battle/battle_record.h"
#include "game/battle/blt_manager.h"
#include "game/battle/chr_damage_manager.h"
#include "game/character/chr_boid.h"
#include "game/character/chr_cmd_manager.h"
#include "game/character/chr_manager.h"
#include "game/character/model/chr_model_manager.h"
#include "game/main/game_spine.h"
#include "game/main/game_world.h"
#include "game/main/loop_jobs.h"
#include "game/main/pre_update.h"
#include "game/ui/hud_panel_records.h"
#include "system/input/app_input_action.h"
#include "system/mt/mt.h"

namespace {
constexpr uint32_t kClothTimeRateCategory = 64;
constexpr float kFramesPerSecond = 60.0f;

GameFrameTrace g_trace = nullptr;
void* g_traceContext = nullptr;

bool isLoadOrTeardown(int32_t mode) {
  return mode == CGameMain::kModeLoad || mode == CGameMain::kModeMapChange || mode == CGameMain::kModeTeardown;
}

// Restores the idle frame phase on every way out.
struct FramePhaseScope {
  std::atomic<int>& word;
  FramePhaseScope(std::atomic<int>& w, int phase) : word(w) { word.store(phase, std::memory_order_release); }
  ~FramePhaseScope() { word.store(CGameMain::kFramePhaseIdle, std::memory_order_release); }
};
} // namespace

void setGameFrameTrace(GameFrameTrace trace, void* context) {
  g_trace = trace;
  g_traceContext = context;
}

static void enterStage(CGameMain& game, int32_t stage) {
  game.frameStage.store(stage, std::memory_order_release);
  if (g_trace != nullptr)
    g_trace(g_traceContext, stage);
}

Radad::PThreadPool* CGameMain::jobPool() const {
  return framePool != nullptr ? framePool : Radad::PThreadPool::getDefaultThreadPool();
}

void CGameMain::startFrameJobs() {
  FramePhaseScope scope(framePhase, kFramePhaseStartJobs);
  enterStage(*this, 1);
  if (!worldActive || worldReady == 0)
    return;
  if (mtId > 0) {
    const MTCB* self = MtFind(mtId);
    if (self != nullptr && (self->flags & kMtSuspended) != 0)
      return;
  }
  if (isLoadOrTeardown(mode)) {
    if (startJobsGate == 0)
      return;
    startJobsGate = 0;
  }
  Radad::PThreadPool* pool = jobPool();
  if (pool == nullptr)
    return;

  if (chrManager != nullptr)
    chrManager->startFrameUpdate(pool, mode == kModeFadeIn || mode == kModeField || fullUpdateRequest);
  if (bltManager != nullptr)
    bltManager->submitPhase1(pool);
  pool->kick();
}

void CGameMain::updateFrame() {
  FramePhaseScope scope(framePhase, kFramePhaseUpdate);
  pushGameLoopJob(loopPool(), loopJobs[kLoopJobNetUpdate]);
  preUpdate();
  if (isLoadOrTeardown(mode))
    startJobsGate = 1;

  Radad::PThreadPool* pool = jobPool();
  if (worldActive && worldReady != 0 && chrManager != nullptr && pool != nullptr) {
    chrManager->startPhase1Late(pool);
    pool->kick();
  }

  stageFinishPhase1();
  enterStage(*this, 2);
  stagePhase2();
  enterStage(*this, 3);
  stagePhase3();
  // The physics world steps by 1/60 s whatever the frame step, and the map
  // and effect tasks go out, once those systems exist.
  stagePostUpdate();
  enterStage(*this, 4);
  stagePhase4();
  enterStage(*this, 5);
  stagePhase5();
  enterStage(*this, 6);
  stageLate();
}

void CGameMain::stageFinishPhase1() {
  if (!worldActive || worldReady == 0)
    return;
  Radad::PThreadPool* pool = jobPool();
  if (pool == nullptr)
    return;
  // The input actions are published beside phase 1 and joined with it.
  AppInputAction::CInputActionJob* inputJob = AppInputAction::getJob();
  if (inputJob != nullptr && pool->addJobLocked(inputJob) != Radad::kResultOk) {
    inputJob->run();
    inputJob = nullptr;
  }

  if (chrManager != nullptr)
    chrManager->waitPhase1(pool);
  if (bltManager != nullptr)
    bltManager->joinPhase1(pool);
  if (inputJob != nullptr)
    pool->waitForJob(inputJob);

  // No character job runs here: the model manager hands over finished loads
  // and takes the load requests phase 1 made.
  if (CChrModelManager* models = world != nullptr ? world->modelManager : nullptr) {
    models->step();
    if (chrManager != nullptr)
      for (int32_t i = 0; i < chrManager->count(); ++i)
        models->collectRequests(*chrManager->at(i));
  }

  if (chrManager != nullptr)
    chrManager->startPreUpdate(pool);
  if (bltManager != nullptr)
    bltManager->submitPhase2(pool);
  pool->kick();
  if (chrManager != nullptr)
    chrManager->resetModelSets();
  // The animation job ring has nothing queued yet: its flush is empty.
}

void CGameMain::stagePhase2() {
  Radad::PThreadPool* pool = jobPool();
  if (pool == nullptr)
    return;
  if (chrManager != nullptr)
    chrManager->waitPreUpdate(pool);
  if (bltManager != nullptr)
    bltManager->joinPhase2(pool);
  if (chrManager != nullptr)
    chrManager->startPhase2(pool);
  pool->kick();
  if (chrManager != nullptr) {
    chrManager->updateBeforePhase2Wait();
    chrManager->waitPhase2(pool);
  }
  stepHudPanelList(hudPanelList());
}

void CGameMain::stagePhase3() {
  Radad::PThreadPool* pool = jobPool();
  if (pool == nullptr)
    return;
  if (chrManager != nullptr)
    chrManager->startPhase3(pool);
  if (bltManager != nullptr)
    bltManager->submitPhase3(pool);
  // The flock-steering pass hands the followers' requested entries to the
  // loop pool; it is joined with phase 3, its entries finish later.
  bool boidQueued = false;
  if (boidMng != nullptr) {
    boidMng->armPass();
    boidQueued = pool->addJobLocked(boidMng) == Radad::kResultOk;
    if (!boidQueued)
      boidMng->execute(nullptr, 0, 0);
  }
  pool->kick();
  if (chrManager != nullptr)
    chrManager->waitPhase3(pool);
  if (bltManager != nullptr)
    bltManager->joinPhase3(pool);
  if (boidQueued)
    pool->waitForJob(boidMng);
  pool->kick();
}

void CGameMain::stagePostUpdate() {
  Radad::PThreadPool* pool = jobPool();
  // The map is never drawn yet, so its culling and draw steps are skipped;
  // the physics world has no step to finish.
  if (fieldHiddenFlags != 0 || pool == nullptr)
    return;
  pool->kick();
  if (chrManager != nullptr)
    chrManager->postUpdate();
  if (bltManager != nullptr)
    bltManager->updateDrawState();
  if (vfx != nullptr && vfx->poolCreated)
    vfx->pool.waitBatch();
}

void CGameMain::stagePhase4() {
  Radad::PThreadPool* pool = jobPool();
  if (pool == nullptr)
    return;
  if (chrManager != nullptr)
    chrManager->startPhase4(pool);
  if (bltManager != nullptr)
    bltManager->submitPhase4(pool);
  pool->kick();
  // The player's phase 4 is joined here, everyone else's in the next stage.
  if (chrManager != nullptr)
    chrManager->waitPhase4(true);
}

void CGameMain::stagePhase5() {
  Radad::PThreadPool* pool = jobPool();
  if (pool == nullptr)
    return;
  if (chrManager != nullptr)
    chrManager->waitPhase4(false);
  if (bltManager != nullptr)
    bltManager->joinPhase4(pool);
  pool->kick();

  // The cloth step: time-scaled; with time stopped it still moves at the
  // plain step right after a frame at full rate, else at the first positive
  // personal time factor.
  const float step = gameFrameStep();
  const float rate = getTimeRate(kClothTimeRateCategory);
  float cloth = step * rate / kFramesPerSecond;
  if (cloth == 0.0f) {
    if (prevTimeRate == 1.0f) {
      cloth = step / kFramesPerSecond;
    } else if (chrManager != nullptr) {
      for (const CChrBase* chr = chrManager->first(); chr != nullptr; chr = CChrManagerCm::next(chr)) {
        if (chr->timeFactor > 0.0f) {
          const float scaled = step * chr->timeFactor / kFramesPerSecond;
          if (scaled > 0.0f)
            cloth = scaled;
          break;
        }
      }
    }
  }
  clothStep = cloth;
  prevTimeRate = rate;

  if (chrManager != nullptr)
    chrManager->startPhase5(pool);
  if (bltManager != nullptr)
    bltManager->submitPhase5(pool);
  pool->kick();
  if (chrManager != nullptr)
    chrManager->waitPhase5(pool);
  if (bltManager != nullptr)
    bltManager->joinPhase5(pool);
  pool->kick();
}

void CGameMain::stageLate() {
  Radad::PThreadPool* pool = jobPool();
  // The character phases are over: the commands issued up to here go to the
  // process lists, which the back job runs.
  if (CChrCmdManager* commands = CChrCmdManager::get())
    commands->drainRequests();
  // The damage job takes the records phase 5 queued.
  if (damageManager != nullptr && pool != nullptr)
    damageManager->startJob(pool);
  // The battle records age once per frame on the pool, joined before the index rebuild.
  BattleRecode::CBattleRecodeMng* records = world != nullptr ? world->battleRecodeMng : nullptr;
  if (records != nullptr && pool != nullptr && worldReady != 0)
    records->startFrame(pool);
  if (pool != nullptr)
    pool->kick();
  if (records != nullptr)
    records->stop();
  // The damage job reads characters by key: joined before the index changes.
  if (damageManager != nullptr)
    damageManager->joinJob();
  if (chrManager != nullptr) {
    chrManager->processEventRequests();
    chrManager->rebuildIndex();
  }
  if (pool != nullptr)
    pool->kick();
  // The UI controller's updates run here once it exists; the flag is spent either way.
  uiUpdateEnabled = 0;
  updateWeatherEffects();
}
