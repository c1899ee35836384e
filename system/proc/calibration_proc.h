// "Calibration": shows the brightness calibration screen once per run (per
// kind of picture) before the title, then switches to "Title". Started again
// from the proc menu it shows the screen again.
#pragma once

#include <cstdint>

#include "system/proc/sys_proc.h"

class CUiCalibration;

class CCalibration : public sysProc {
public:
  static constexpr int32_t kWorkSize = 0x30000;
  static constexpr int32_t kSettleFrames = 5;
  static constexpr int32_t kPictureAlignment = 4;
  static constexpr const char* kPicture = "/sys/calibration/calibration.dds.radad";
  static constexpr const char* kPictureHdr = "/sys/calibration/calibration_hdr.dds.radad";

  CCalibration();
  ~CCalibration() override;
  void run(MTCB* block) override;

  CUiCalibration* screen = nullptr;
  int32_t step = 0;
  int32_t stepTimer = 0;
  float brightnessLow = 1.0f;
  float brightnessHigh = 1000.0f;
  int32_t loadId = -1;
  void* picture = nullptr;
  int32_t pictureSize = 0;

private:
  void showScreen(const char* path);
  void reset();
};

// What the calibration needs of the game: its current calibration values and
// the switch of the active input action map to the calibration context (when
// a map with more than 33 actions is active). Null entries do nothing.
struct sysCalibrationHooks {
  void (*readValues)(float* low, float* high) = nullptr;
  void (*enterInputContext)() = nullptr;
};
void sysSetCalibrationHooks(const sysCalibrationHooks& hooks);

// The calibrated bits of the standard and the HDR picture.
bool sysCalibrationDone(bool hdr);
// Clears both bits (tests).
void sysResetCalibrationDone();

// Creates the proc once (listed first in its category) and returns it.
sysProc* sysRegisterCalibrationProc();
// Destroys it (tests).
void sysReleaseCalibrationProc();
