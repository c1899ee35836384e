// The program's monotonic clock: the performance counter, cross-checked against
// the millisecond count when the 5 ms timer period could be set.
#pragma once

#include "engine/core/result.h"

namespace Radad {

class PTimer {
public:
  // Sets the clock up (a step of engine start-up): 0, or 23 when neither the
  // 5 ms timer period nor the performance counter is available.
  static PResult setupClock();
  // Seconds since about engine start-up; never decreases. Any thread.
  static double readClock();
  // readClock() at the end of setupClock(); script and frame time count from it.
  static double startTime();
  // Gives the 5 ms timer period back (engine termination).
  static void shutdownClock();
  // Script time: readClock() - startTime(). Scripts see it as single precision.
  static double GetTime();
};

} // namespace Radad
