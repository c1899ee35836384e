// A timed value between 0 and a maximum that fills or drains at fixed frame
// intervals.
#pragma once

#include <atomic>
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

// The battle tension gauge: a value between a floor and a ceiling, and the
// ceiling that rises toward a cap. Value and ceiling change together in one
// event, and members' damage jobs report events on their owner's gauge at the
// same time: both floats live in one 64-bit word updated by one
// compare-and-swap, so no event sees half of another.
class CTensionGauge {
public:
  // What one event changed: the pair before and after it.
  struct Change {
    float oldValue = 0.0f;
    float oldCeiling = 0.0f;
    float value = 0.0f;
    float ceiling = 0.0f;
  };

  float value() const { return unpack(m_word.load(std::memory_order_acquire)).value; }
  float ceiling() const { return unpack(m_word.load(std::memory_order_acquire)).ceiling; }
  // The ceiling read before the last event's update.
  float previousCeiling() const { return m_previousCeiling.load(std::memory_order_relaxed); }
  // Sets value and ceiling at once (set-up and tests).
  void set(float value, float ceiling) { m_word.store(pack(value, ceiling), std::memory_order_release); }
  // One event: while the ceiling is below the cap it grows by ceilingStep, up
  // to the cap; then the value grows by valueStep, is capped at the ceiling
  // and floored at the floor.
  Change apply(float valueStep, float ceilingStep);

  // Fixed by the set-up, read by every event.
  float floor = 0.0f;
  float ceilingCap = 0.0f;

private:
  struct Pair {
    float value;
    float ceiling;
  };
  static uint64_t pack(float value, float ceiling);
  static Pair unpack(uint64_t word);

  std::atomic<uint64_t> m_word{0};
  std::atomic<float> m_previousCeiling{0.0f};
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
  CTensionGauge tension;
};
