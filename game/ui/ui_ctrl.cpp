#include "game/ui/ui_ctrl.h"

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
