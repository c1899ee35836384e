#include "game/main/game_main_back.h"

#include <algorithm>
#include <cassert>

#include "game/battle/blt_manager.h"
#include "game/character/chr_cmd_manager.h"
#include "game/character/chr_manager.h"
#include "game/main/game_spine.h"
#include "game/ui/ui_ctrl.h"

namespace {
GameMainBackSteps g_steps;

void runStep(void (*step)()) {
  if (step != nullptr)
    step();
}

// The modes in which the micro-thread drains the character commands and
// rebuilds the character index: load, map change and teardown.
bool rebuildsIndex(int32_t mode) {
  return mode != CGameMain::kModeNone && mode != CGameMain::kModeFadeIn && mode != CGameMain::kModeField &&
         mode != CGameMain::kModeFadeOut;
}

// The job runs in the render step's batch: after the update, before the next
// frame's first jobs.
void assertRenderWindow([[maybe_unused]] const CGameMain& game) {
  assert(game.framePhase.load(std::memory_order_acquire) == CGameMain::kFramePhaseIdle);
}

bool bySelectionOrder(const CChrBase* a, const CChrBase* b) {
  if (a->charaId != b->charaId)
    return a->charaId < b->charaId;
  return a < b;
}
} // namespace

void setGameMainBackSteps(const GameMainBackSteps& steps) { g_steps = steps; }

int32_t markInTurn(CChrBase** list, int32_t size, int32_t count, int32_t cursor, void (*mark)(CChrBase* chr)) {
  if (size <= 0)
    return cursor;
  if (cursor < 0 || cursor >= size)
    cursor = 0;
  const int32_t n = std::min(count, size);
  for (int32_t i = 0; i < n; ++i) {
    if (mark != nullptr)
      mark(list[cursor]);
    cursor = cursor + 1 == size ? 0 : cursor + 1;
  }
  return cursor;
}

CGameMainBack::~CGameMainBack() {
  // A job still queued would run after this object is gone: run its batch out.
  if (!done.load(std::memory_order_acquire) && m_pool != nullptr && m_pool->isCreated()) {
    m_pool->kick();
    m_pool->waitBatch();
  }
  if (mtId >= 0 && MtGetList(0) != nullptr)
    kill();
  mtId = -1;
}

bool CGameMainBack::startThread() {
  if (mtId >= 0 && MtFind(mtId) != nullptr)
    return true;
  if (MtGetList(0) == nullptr)
    return false;
  return start("GameMainBack", kStackSize, kPriority);
}

void CGameMainBack::run(MTCB*) {
  for (;;) {
    CGameMain* game = CGameMain::getInstance();
    if (game == nullptr || game->world == nullptr || isStopped())
      return;
    ++rounds;
    Utility::Core::WorkerThreadPool* pool = game->loopPool();
    // A job is in one batch at a time: while the last push has not run, it stays queued.
    if (pool != nullptr && pool->isCreated() && done.load(std::memory_order_acquire)) {
      m_pool = pool;
      pool->addJob(this);
    }
    if (rebuildsIndex(game->mode)) {
      if (CChrCmdManager* commands = CChrCmdManager::get())
        commands->drainRequests();
      if (game->chrManager != nullptr)
        game->chrManager->rebuildIndex();
      ++indexRebuilds;
    }
    runStep(g_steps.eventBackStep);
    runStep(g_steps.effectBackStep);
    runStep(g_steps.soundStep);
    MtWait(0);
  }
}

void CGameMainBack::execute(int, int) {
  CGameMain* game = CGameMain::getInstance();
  if (game == nullptr || game->world == nullptr)
    return;
  assertRenderWindow(*game);
  ++executes;
  runStep(g_steps.eventWorkerStep);
  runStep(g_steps.loaderStep);
  if (CBltManager* bullets = game->bltManager) {
    bullets->linkPendingBullets();
    bullets->processPendingRemovals();
  }
  runStep(g_steps.coopSyncStep);
  runStep(g_steps.hateStep);
  runStep(g_steps.obstacleGaugeStep);
  CChrCmdManager* commands = CChrCmdManager::get();
  if (commands != nullptr)
    commands->runLists();
  runStep(g_steps.recordingStep);
  runStep(g_steps.hazardAvoidStep);
  if (game->mode == CGameMain::kModeField && g_steps.selectionGroup != nullptr) {
    CChrBase* list[kSelectionListMax];
    for (int32_t group = 0; group < kSelectionGroups; ++group) {
      const int32_t size = std::clamp(g_steps.selectionGroup(group, list, kSelectionListMax), 0, kSelectionListMax);
      std::sort(list, list + size, bySelectionOrder);
      selectionCursors[group] =
          markInTurn(list, size, kSelectionCounts[group], selectionCursors[group], g_steps.markSelected);
    }
  }
  // The member the co-op cap dismisses stays kept while a pending command
  // still concerns it.
  if (commands != nullptr && game->chrManager != nullptr) {
    const ChrHandle kept = game->chrManager->keptHandle(CChrManagerCm::kHandleDismissed);
    if (kept.get() != nullptr && !commands->broadcastHandle(kept))
      game->chrManager->setKeptHandle(CChrManagerCm::kHandleDismissed, ChrHandle{});
  }
  if (game->uiCtrl != nullptr) {
    for (CUiModeCtrl* mode : game->uiCtrl->modes) {
      if (mode != nullptr)
        mode->updateBack();
    }
  }
  if (game->fieldMapSet != nullptr)
    runStep(g_steps.mapAssetStep);
}
