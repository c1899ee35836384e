// The auto-repeat rule shared by the pad and the keyboard: a press fires at
// once and arms the delay; a held key fires each time its timer runs out,
// then re-arms with the interval.
#pragma once

#include <cmath>

constexpr float kSysRepeatDelay = 1.0f / 3.0f;   // 0.33333334
constexpr float kSysRepeatInterval = 1.0f / 15.0f; // 0.06666667

// Advances one held button's timer by dt; true when it repeats now.
inline bool sysAdvanceRepeat(float& timer, float dt, float interval) {
  if (timer <= 0.0f) {
    if (timer < -interval)
      timer = std::fmod(timer, interval);
    timer += interval;
    return true;
  }
  timer -= dt;
  return false;
}
