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

// The emergency avoid gauge of a character: refills by a rate per frame up
// to its maximum while not locked; the main update steps it once per frame.
class CEmergencyAvoidGauge {
public:
  // Adds rate × scaled step, clamped to [0, maximum].
  void update(float scaledStep);

  float value = 0.0f;
  float maximum = 1.0f;
  float rate = 0.0f;
  uint32_t updates = 0;
};

// The rates hits deal damage at: base values and the current ones, which an
// override replaces for a time (frames); when the time runs out the base
// values come back.
struct CHitDamageRate {
  static constexpr int32_t kRateCount = 2;
  // Sets the current rates for frames (frames <= 0: until restored).
  void setOverride(const float* rates, float frames);
  // Counts the override down by the scaled step; at zero the base values return.
  void update(float scaledStep);

  float base[kRateCount] = {1.0f, 1.0f};
  float current[kRateCount] = {1.0f, 1.0f};
  float overrideTimer = 0.0f;
};
