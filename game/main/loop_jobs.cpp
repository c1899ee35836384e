#include "game/main/loop_jobs.h"

#include <cassert>
#include <new>

#include "game/battle/hit_chain.h"
#include "game/character/chr_manager.h"
#include "game/main/game_progress.h"
#include "game/main/game_spine.h"
#include "game/main/pre_update.h"
#include "system/memory/heap.h"
#include "system/memory/sys_new.h"
#include "system/mt/mt.h"

namespace {
constexpr int32_t kHeapArea = 0;
constexpr uint32_t kBlurTimeRateCategory = 256;
GameLoopJobAlloc g_allocHook = nullptr;

// The loop jobs run after the update has handed the frame over; one running
// during the update means the pool's batch started early.
void assertOutsideUpdate() {
  [[maybe_unused]] CGameMain* game = CGameMain::getInstance();
  assert(game == nullptr || game->framePhase.load(std::memory_order_acquire) != CGameMain::kFramePhaseUpdate);
}

void* allocJob(size_t size) {
  return g_allocHook != nullptr ? g_allocHook(size) : sysMemAlloc(size, 16, kHeapArea, 1);
}

template <class T>
CGmLoopJob_Base* makeJob() {
  void* memory = allocJob(sizeof(T));
  return memory != nullptr ? new (memory) T() : nullptr;
}
} // namespace

void setGameLoopJobAllocHook(GameLoopJobAlloc alloc) { g_allocHook = alloc; }

Radad::PResult CGmLoopJob_Base::execute(void*, uint32_t, uint32_t) {
  execute(0, 1);
  return Radad::kResultOk;
}

void CGmLoopJob_NetUpdate::execute(int, int) {
  assertOutsideUpdate();
  CGameMain* game = CGameMain::getInstance();
  if (game == nullptr)
    return;
  const int32_t mode = game->mode;
  if (mode == CGameMain::kModeFadeIn || mode == CGameMain::kModeField || mode == CGameMain::kModeFadeOut) {
    // No co-op session exists yet: never online.
    countPlayTime(false, false);
  }
}

void CGmLoopJob_BlurUpdate::execute(int, int) {
  assertOutsideUpdate();
  if (CGameMain* game = CGameMain::getInstance())
    game->updateBlur();
}

void CGmLoopJob_TrEnvUpdate::execute(int, int) {
  // The hit chains are stepped here, then the environment timer counts down;
  // the technical-recording environment itself is not created yet.
  assertOutsideUpdate();
  updateHitChains();
}

void CGmLoopJob_LoadChrSndPack::execute(int, int) {
  // The character sound packs are not requested yet.
  assertOutsideUpdate();
}

void CGmLoopJob_ChrNpcRejectCreate::execute(int, int) {
  // No NPC model pool yet; then one loop of the draw-mode status.
  assertOutsideUpdate();
  if (CGameMain* game = CGameMain::getInstance())
    game->stepDrawModeStatus();
}

void CGmLoopJob_TeamRejectCreate::execute(int, int) {
  // No team manager yet.
  assertOutsideUpdate();
}

void CGmLoopJob_TrCreateUpdateState::execute(int, int) {
  // No technical-recording creation state yet.
  assertOutsideUpdate();
}

void CGmLoopJob_UiArDigestReserve::execute(int, int) {
  // No overlay digest yet.
  assertOutsideUpdate();
}

void pushGameLoopJob(Utility::Core::WorkerThreadPool* pool, CGmLoopJob_Base* job) {
  if (pool == nullptr || job == nullptr)
    return;
  if (!job->done.load(std::memory_order_acquire)) {
    assert(!"loop job pushed again before its batch ran");
    return;
  }
  pool->addJob(job);
}

bool CGameMain::createLoopJobs() {
  using Make = CGmLoopJob_Base* (*)();
  static constexpr Make kMakers[kLoopJobCount] = {
      makeJob<CGmLoopJob_NetUpdate>,         makeJob<CGmLoopJob_BlurUpdate>,       makeJob<CGmLoopJob_TrEnvUpdate>,
      makeJob<CGmLoopJob_CommuCheck>,        makeJob<CGmLoopJob_LoadChrSndPack>,   makeJob<CGmLoopJob_ChrNpcRejectCreate>,
      makeJob<CGmLoopJob_TeamRejectCreate>, makeJob<CGmLoopJob_TrCreateUpdateState>, makeJob<CGmLoopJob_UiArDigestReserve>,
  };
  bool all = true;
  for (int32_t i = 0; i < kLoopJobCount; ++i) {
    if (loopJobs[i] == nullptr)
      loopJobs[i] = kMakers[i]();
    all = all && loopJobs[i] != nullptr;
  }
  return all;
}

void CGameMain::releaseLoopJobs() {
  // A pushed job may still sit in the pool's running batch.
  if (Utility::Core::WorkerThreadPool* pool = loopPool(); pool != nullptr && pool->isCreated())
    pool->waitBatch();
  for (CGmLoopJob_Base*& job : loopJobs) {
    if (job != nullptr) {
      void* memory = job;
      job->~CGmLoopJob_Base();
      sysMemRelease(memory);
      job = nullptr;
    }
  }
}

Utility::Core::WorkerThreadPool* CGameMain::loopPool() const {
  return loopJobPool != nullptr ? loopJobPool : MtGetWorkerPool();
}

float CGameMain::blurStep() const {
  float rate = getTimeRate(kBlurTimeRateCategory);
  if (rate <= 0.0f) {
    // Time stopped: the focus character's own time factor moves the blur.
    // No battle mode exists yet, so the focus is the player's character.
    const CChrBase* focus = chrManager != nullptr ? chrManager->getPlayer() : nullptr;
    if (focus != nullptr && focus->timeFactor >= 0.0f)
      rate = focus->timeFactor;
  }
  return gameFrameStep() * rate;
}

void CGameMain::updateBlur() {
  const float step = blurStep();
  blurFocus.update(step);
  blurEnvelope.update(step);
}
