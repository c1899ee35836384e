// A fixed frame step for the life of a test scope: battleFrameStep answers
// step (and battleFrameSeconds step / 60) until the scope ends, when the
// default clock is back.
#pragma once

#include "game/battle/battle_clock.h"

class ScopedFrameStep {
public:
  explicit ScopedFrameStep(float step) {
    value() = step;
    setBattleClock([] { return value(); }, [] { return value() / 60.0f; });
  }
  ~ScopedFrameStep() { setBattleClock(nullptr, nullptr); }
  ScopedFrameStep(const ScopedFrameStep&) = delete;
  ScopedFrameStep& operator=(const ScopedFrameStep&) = delete;

private:
  static float& value() {
    static float step = 1.0f;
    return step;
  }
};
