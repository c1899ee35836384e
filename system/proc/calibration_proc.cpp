#include "system/proc/calibration_proc.h"

#include <cstring>

#include "system/app/app_main_base.h"
#include "system/file/sys_file.h"
#include "system/memory/sys_new.h"
#include "system/proc/proc_manager.h"
#include "system/ui/ui_calibration.h"

namespace {

constexpr uint32_t kDoneStandard = 0x1;
constexpr uint32_t kDoneHdr = 0x2;

constinit uint32_t g_done = 0;
constinit sysCalibrationHooks g_hooks{};
CCalibration* g_proc = nullptr;

} // namespace

CCalibration::CCalibration() : sysProc("Calibration", kWorkSize, true, 0, 0) {}

CCalibration::~CCalibration() { reset(); }

void CCalibration::reset() {
  delete screen;
  screen = nullptr;
  sysMemRelease(picture);
  picture = nullptr;
  step = 0;
  stepTimer = 0;
  brightnessLow = 1.0f;
  brightnessHigh = 1000.0f;
  loadId = -1;
  pictureSize = 0;
}

void CCalibration::showScreen(const char* path) {
  if (g_hooks.readValues != nullptr) {
    g_hooks.readValues(&brightnessLow, &brightnessHigh);
  }

  // The picture, from the file-load thread; a failed load leaves size 0.
  pictureSize = 0;
  loadId = -1;
  if (CSysFile* files = CSysFile::instance()) {
    loadId = files->requestLoad(&picture, path, -1, -1, kPictureAlignment);
    if (loadId >= 0) {
      int32_t size = 0;
      int32_t result = 0;
      files->waitRequest(loadId, &size, &result);
      pictureSize = size > 0 ? size : 0;
    }
  }

  if (screen == nullptr) {
    screen = sysCreateCalibrationScreen();
  }
  screen->setPicture(loadId, picture, pictureSize);
  screen->open();
  while (!screen->isReady()) {
    MtWait(0);
  }

  if (g_hooks.enterInputContext != nullptr) {
    g_hooks.enterInputContext();
  }

  while (!screen->isFinished()) {
    screen->inputStep();
    if (screen->state() == CUiCalibration::kStateConfirm) {
      screen->confirm();
    }
    screen->draw();
    MtWait(0);
  }

  for (int32_t i = 0; i < kSettleFrames; ++i) {
    MtWait(0);
  }
  if (sysProcManager* manager = sysProcManager::instance()) {
    std::memset(manager->result, 0, sizeof manager->result);
  }
  reset();
}

void CCalibration::run(MTCB* /*block*/) {
  // hdrOutput is cleared at the start of every frame, so inside the frame loop
  // the standard picture is the one chosen.
  const CAppMainBase* app = CAppMainBase::getInstance();
  const bool hdr = app != nullptr && app->hdrOutput != 0;
  const uint32_t bit = hdr ? kDoneHdr : kDoneStandard;
  // Started from the proc menu, the calibration shows again. The menu is the
  // proc that ran before this one (the current proc is this one).
  if ((g_done & bit) == 0 || sysProcManager::wasPrevious("ProcMenu")) {
    g_done |= bit;
    showScreen(hdr ? kPictureHdr : kPicture);
  }
  sysProcManager::changeProc("Title");
}

void sysSetCalibrationHooks(const sysCalibrationHooks& hooks) { g_hooks = hooks; }

bool sysCalibrationDone(bool hdr) { return (g_done & (hdr ? kDoneHdr : kDoneStandard)) != 0; }
void sysResetCalibrationDone() { g_done = 0; }

sysProc* sysRegisterCalibrationProc() {
  if (g_proc == nullptr) {
    g_proc = new CCalibration();
  }
  return g_proc;
}

void sysReleaseCalibrationProc() {
  delete g_proc;
  g_proc = nullptr;
}
