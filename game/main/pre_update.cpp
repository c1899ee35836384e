#include "game/main/pre_update.h"

#include <atomic>
#include <new>

#include "game/main/field_world.h"
#include "game/main/game_spine.h"
#include "game/main/loop_jobs.h"
#include "system/memory/heap.h"
#include "system/memory/sys_new.h"
#include "system/render/sys_fade.h"

namespace {
constexpr float kFixedFrameStep = 1.0f;
constexpr float kFramesPerSecond = 60.0f;
constexpr int32_t kHeapArea = 0;
constexpr float kFadeCovered = 255.0f;

std::atomic<float> g_frameStep{kFixedFrameStep};
std::atomic<float> g_gameClock{0.0f};
std::atomic<GameElapsedSecondsSource> g_elapsedSource{nullptr};
// Two live pools of one name would share their semaphores (and one's
// destruction would strand the other's workers): one "VFXThreadPool" at a time.
std::atomic<bool> g_vfxPoolTaken{false};

constexpr const char* kParticleTextures[kParticleSystemCount] = {
    "/effect/space_resource.dds.radad", "/effect/fluff.dds.radad", "/effect/spark.dds.radad",
    "/effect/petal.dds.radad",          "/effect/rain.dds.radad",  "/effect/snow.dds.radad",
    "/effect/photon.dds.radad",         "/effect/leaf.dds.radad",  "/effect/snow_dust.dds.radad",
};

// Queues effect work unless it is still queued from an earlier push; true when queued.
bool pushWork(Utility::Core::WorkerThreadPool* pool, GameVfxWork* work) {
  if (pool == nullptr || !work->done.load(std::memory_order_acquire))
    return false;
  pool->addJob(work);
  return true;
}
} // namespace

GameVfxSystems::GameVfxSystems() {
  for (int32_t i = 0; i < kParticleSystemCount; ++i)
    systems[i].texturePath = kParticleTextures[i];
}

float gameFrameStep() { return g_frameStep.load(std::memory_order_relaxed); }
float gameClock() { return g_gameClock.load(std::memory_order_relaxed); }
void setGameClock(float clock) { g_gameClock.store(clock, std::memory_order_relaxed); }
void setGameElapsedSecondsSource(GameElapsedSecondsSource source) { g_elapsedSource.store(source); }

float advanceGameClock(float clock, float step) {
  clock += step;
  while (clock >= kGameClockWrap)
    clock -= kGameClockWrap;
  return clock;
}

bool CGameMain::createEffectSystems() {
  if (vfx == nullptr) {
    void* memory = sysMemAlloc(sizeof(GameVfxSystems), 16, kHeapArea, 1);
    if (memory == nullptr)
      return false;
    vfx = new (memory) GameVfxSystems();
  }
  if (!vfx->poolCreated && !g_vfxPoolTaken.exchange(true)) {
    vfx->poolCreated = vfx->pool.create("VFXThreadPool", 0);
    if (!vfx->poolCreated)
      g_vfxPoolTaken.store(false);
  }
  return vfx->poolCreated;
}

void CGameMain::releaseEffectSystems() {
  if (vfx == nullptr)
    return;
  if (vfx->poolCreated) {
    vfx->pool.destroy();
    vfx->pool.closeSemaphores();
    g_vfxPoolTaken.store(false);
  }
  void* memory = vfx;
  vfx->~GameVfxSystems();
  sysMemRelease(memory);
  vfx = nullptr;
}

void CGameMain::preUpdate() {
  Utility::Core::WorkerThreadPool* mixing = loopPool();

  // Effect work, while the field is visible. No effect node is released here
  // yet: nothing creates one.
  if (fieldHiddenFlags == 0 && vfx != nullptr) {
    Utility::Core::WorkerThreadPool* effectPool = vfx->poolCreated ? &vfx->pool : mixing;
    int32_t effectJobs = 0;
    for (GameVfxWork* node = vfx->nodes; node != nullptr; node = node->next)
      if (node->state == 1 && pushWork(effectPool, node))
        ++effectJobs;
    // Rain and snow pause during an allied skill's show; no allied skill runs yet.
    for (const GameParticleSystem& system : vfx->systems) {
      if (system.enabled == 0)
        continue;
      for (GameVfxWork* instance = system.instances; instance != nullptr; instance = instance->next)
        if (instance->state == 1)
          pushWork(mixing, instance);
    }
    // An empty batch would only wake the four workers for nothing; the next
    // kick still waits for the last batch, so skipping it changes no result.
    if (vfx->poolCreated && effectJobs > 0) {
      vfx->pool.kick();
      ++vfx->kicks;
    }
  }

  // The map resources job goes first once maps have resources; then loop jobs 1..8.
  for (int32_t i = kLoopJobBlurUpdate; i < kLoopJobCount; ++i)
    pushGameLoopJob(mixing, loopJobs[i]);

  if (mode == kModeField) {
    // The deferred close of the now-loading screen waits until the screen is
    // neither covered nor fading to covered. No now-loading screen (nor its
    // hold flag) exists yet, so the close only clears the flag.
    const CSysFade* fade = CSysFade::getInstance();
    const bool fadeAllows =
        fade == nullptr || (fade->state != 1 && (!fade->isMoving() || fade->target != kFadeCovered));
    if (loadingCloseDeferred && fadeAllows)
      loadingCloseDeferred = false;
    // The party defeat check; when it reports nothing, the return sequence.
    const bool defeated = checkPartyDefeat();
    if (!defeated && mode == kModeField && downCharaId == 0) {
      CFieldNeighbours* n = fieldNeighbours();
      const int32_t kind = n->eventStartKind();
      switch (returnState) {
      case 1:
        if (!(n->eventScriptRunning() && (kind == 0 || kind == 3))) {
          n->note("ui stop reason", 2);
          n->openResultWindow();
          returnState = 2;
        }
        break;
      case 2:
        if (!n->eventScriptRunning() && !n->resultWindowOpen()) {
          finishDefeat(false);
          n->note("ui stop reason cleared", 2);
          returnState = 3;
        }
        break;
      case 3: returnState = 0; break;
      default: break;
      }
    }
    updateFieldInteraction();
    updateTalkInteraction();
  }

  const GameElapsedSecondsSource source = g_elapsedSource.load();
  const float step = source != nullptr ? source() * kFramesPerSecond : kFixedFrameStep;
  g_frameStep.store(step, std::memory_order_relaxed);
  g_gameClock.store(advanceGameClock(gameClock(), step), std::memory_order_relaxed);
}
