// A timed value between 0 and a maximum that fills or drains at fixed frame
// intervals.
#pragma once

#include <cstdint>

class CChrGauge {
public:
  static constexpr int32_t kModeStopped = 3;
  struct Rate {
    int32_t interval = 60;  // frames per step
    float factor = 0.0f;    // of the maximum, per step
    float addend = 0.0f;    // per step
  };

  CChrGauge() = default;
  virtual ~CChrGauge() = default;

  // Advances by frames: each whole interval adds maximum * factor + addend
  // (negated in mode 1, the draining mode), clamped to [0, maximum].
  virtual void update(float frames);
  // Adds a non-zero amount with the same clamp.
  void add(float amount);

  Rate rates[3];
  int32_t mode = kModeStopped;
  float accumulator = 0.0f;
  float maximum = 1.0f;
  float value = 0.0f;
};
