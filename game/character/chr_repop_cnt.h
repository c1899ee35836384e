// The respawn countdown every character carries: a time counted down to 0;
// -1 means it is not running. AI flow targets reuse it as a base and replace
// the advance.
#pragma once

#include <cstdint>

class CChrBase;

class CChrRepopCnt {
public:
  static constexpr float kOff = -1.0f;
  // Strict bound of isExpired (2^-23).
  static constexpr float kExpiryEpsilon = 1.1920929e-7f;

  virtual ~CChrRepopCnt() = default;

  virtual void set(float value) { count = value; }
  // Back to 0 unless it is off.
  virtual void restart() {
    if (count != kOff)
      count = 0.0f;
  }
  // Off: false and nothing changes. Otherwise counts step down (never below
  // 0) and answers isExpired.
  virtual bool advance(float step);
  // advance by owner's time scale of mask times the frame step.
  virtual bool tick(const CChrBase& owner, uint32_t mask, bool exclude);
  virtual void stop() { count = kOff; }
  // The counter lies strictly within +-2^-23 of 0.
  virtual bool isExpired() const { return count > -kExpiryEpsilon && count < kExpiryEpsilon; }

  // -1 off, otherwise the time left.
  float count = kOff;
};
