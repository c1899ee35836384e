// Frame-based countdown and count-up timers of game code. Steps are in 60 Hz
// frames; every comparison allows a margin of 1e-4.
#pragma once

#include <cstdint>

// The per-frame values the timers read. The application's frame update writes
// them once per frame (main thread); timers read them on the main thread and on
// micro-threads.
struct SysFrameStep {
  // Mean of the last ten frame times in 60 Hz frames: the usual frame step.
  float frameScaleAverage = 0.0f;
  // The last frame time in seconds.
  float frameTime = 0.0f;
  // Raw-step mode: the scaled timer forms step by frameTime * 60 instead of the average.
  bool rawStep = false;
};
SysFrameStep& sysFrameStep();

constexpr float kTimerMargin = 1e-4f;

// Counts t down by the frame step. False (t unchanged) when the step is negative
// or not a number. When t falls below the margin: t = 0 if reload is below the
// margin, else the remainder + reload, and true. Else false.
bool countdownStep(float* t, float reload);
// countdownStep with an explicit step.
bool countdownBy(float* t, float step, float reload);
// Counts t down by step toward floor: at floor (within the margin) t = floor if
// reload is below the margin, else the remainder + reload, and true.
bool countdownTo(float* t, float floor, float step, float reload);
// countdownTo where a negative step means the scaled frame step.
bool countdownStepScaled(float* t, float floor, float step, float reload);
// countdownBy where a negative step means the scaled frame step; useAverage takes
// the frame-step average even in raw-step mode.
bool countdownStepScaledOpt(float* t, float step, bool useAverage, float reload);
// Counts t up by the frame step; at the limit (within the margin) t = limit and true.
bool countupStep(float* t, float limit);
// countupStep with an explicit step.
bool countupBy(float* t, float limit, float step);
// countupBy where a negative step means the scaled frame step (useAverage as above).
bool countupStepScaled(float* t, float limit, float step, bool useAverage);

// a <= b within the margin (a < b + 1e-4).
bool lessEqualMargin(float a, float b);
// a >= b within the margin (a > b - 1e-4).
bool greaterEqualMargin(float a, float b);
// x at or below zero within the margin (x < 1e-4).
bool atOrBelowZero(float x);
// x negative beyond the margin (x <= -1e-4).
bool isNegativeMargin(float x);

// A counter that runs from 0 up to period - 1 and wraps.
struct SysWrapCounter {
  int32_t value = 0;
  int32_t period = 1;
};
// value + 1, less the period when it reaches the period; returns the new value.
int32_t wrapCounterStep(SysWrapCounter* counter);
