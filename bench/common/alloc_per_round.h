// Allocations per round of a benchmark's work, counted apart from the timed
// loop: operator new calls and system-heap allocations over `rounds` calls of
// round() (run it a few times first so warm-up growth is not counted).
#pragma once

#include <cstdint>

#include "system/testsupport/alloc_counter.h"

namespace BenchCommon {

template <class Round>
double allocationsPerRound(int32_t rounds, Round&& round) {
  sysTestAllocCounter counter;
  for (int32_t i = 0; i < rounds; ++i)
    round();
  return static_cast<double>(counter.newCalls() + counter.heapAllocations()) / rounds;
}

} // namespace BenchCommon
