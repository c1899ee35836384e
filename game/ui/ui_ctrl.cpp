#include "game/ui/ui_ctrl.h"

#include <atomic>

namespace {
std::atomic<uint32_t> g_statusPanelRefreshes{0};
} // namespace

void refreshPlayerStatusPanel() { g_statusPanelRefreshes.fetch_add(1, std::memory_order_relaxed); }
uint32_t playerStatusPanelRefreshes() { return g_statusPanelRefreshes.load(std::memory_order_relaxed); }

CUiCtrl::CUiCtrl() {
  for (CUiModeCtrl*& mode : modes) {
    mode = new CUiModeCtrl();
  }
  fieldHud = new CUiModeCtrl();
}

CUiCtrl::~CUiCtrl() {
  for (CUiModeCtrl*& mode : modes) {
    delete mode;
    mode = nullptr;
  }
  delete fieldHud;
  fieldHud = nullptr;
}

void CUiCtrl::setStopReason(int32_t reason, bool on) {
  if (reason < 0 || reason >= 32) {
    return;
  }
  lastStopReason = reason;
  if (on) {
    stopReasons |= 1u << reason;
  } else {
    stopReasons &= ~(1u << reason);
  }
}

void CUiCtrl::reset() {
  stopReasons = 0;
  lastStopReason = 0;
  pendingBattle = 0;
  ready = true;
}
