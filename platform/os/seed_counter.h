// A cheap monotonic count for seeds drawn in bulk.
#pragma once

#include <cstdint>

namespace Platform::Os {

// A monotonic count in no fixed unit: the installed clock's counter ticks
// when a test installed one (ScopedClock, os.h), else the processor's
// time-stamp counter (the performance counter without one). It costs a
// fraction of a performance-counter read.
int64_t querySeedCounter();

} // namespace Platform::Os
