// Frame-based timers.
#include "system/time/frame_timer.h"

namespace {

SysFrameStep g_frameStep;

// The frame step of the scaled forms.
float scaledFrameStep(bool useAverage) {
  const SysFrameStep& s = g_frameStep;
  return s.rawStep && !useAverage ? s.frameTime * 60.0f : s.frameScaleAverage;
}

} // namespace

SysFrameStep& sysFrameStep() {
  return g_frameStep;
}

bool countdownStep(float* t, float reload) {
  return countdownBy(t, g_frameStep.frameScaleAverage, reload);
}

bool countdownBy(float* t, float step, float reload) {
  if (!(step >= 0.0f))
    return false;
  const float next = *t - step;
  if (next < kTimerMargin) {
    *t = reload < kTimerMargin ? 0.0f : next + reload;
    return true;
  }
  *t = next;
  return false;
}

bool countdownTo(float* t, float floor, float step, float reload) {
  const float next = *t - step;
  if (floor + kTimerMargin > next) {
    *t = reload < kTimerMargin ? floor : next + reload;
    return true;
  }
  *t = next;
  return false;
}

bool countdownStepScaled(float* t, float floor, float step, float reload) {
  return countdownTo(t, floor, step < 0.0f ? scaledFrameStep(false) : step, reload);
}

bool countdownStepScaledOpt(float* t, float step, bool useAverage, float reload) {
  return countdownBy(t, step < 0.0f ? scaledFrameStep(useAverage) : step, reload);
}

bool countupStep(float* t, float limit) {
  return countupBy(t, limit, g_frameStep.frameScaleAverage);
}

bool countupBy(float* t, float limit, float step) {
  const float next = *t + step;
  if (next > limit - kTimerMargin) {
    *t = limit;
    return true;
  }
  *t = next;
  return false;
}

bool countupStepScaled(float* t, float limit, float step, bool useAverage) {
  return countupBy(t, limit, step < 0.0f ? scaledFrameStep(useAverage) : step);
}

bool lessEqualMargin(float a, float b) {
  return a < b + kTimerMargin;
}

bool greaterEqualMargin(float a, float b) {
  return a > b - kTimerMargin;
}

bool atOrBelowZero(float x) {
  return x < kTimerMargin;
}

bool isNegativeMargin(float x) {
  return x <= -kTimerMargin;
}

int32_t wrapCounterStep(SysWrapCounter* counter) {
  // Wraps rather than overflowing when the counter was given a value past its period.
  counter->value = static_cast<int32_t>(static_cast<uint32_t>(counter->value) + 1u);
  if (counter->value >= counter->period)
    counter->value -= counter->period;
  return counter->value;
}
