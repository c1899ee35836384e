// Fixes the counter seed (sysCounterSeed, system/time/sys_rand.h) for the life
// of the guard: installs a manual clock whose performance counter reads the
// seed in its low 32 bits under a non-zero high word, so a reader that kept
// more than the low 32 bits would show.
#pragma once

#include <cstdint>

#include "platform/os/os.h"

class sysTestSeedClock {
public:
  explicit sysTestSeedClock(uint32_t seed, uint32_t highWord = 0x2A) { set(seed, highWord); }
  // The next seed readers take.
  void set(uint32_t seed, uint32_t highWord = 0x2A) {
    m_clock.setCounterTicks(static_cast<int64_t>((static_cast<uint64_t>(highWord) << 32) | seed));
  }
  Platform::Os::ManualClock& clock() { return m_clock; }

private:
  Platform::Os::ManualClock m_clock;
  Platform::Os::ScopedClock m_scope{&m_clock};
};
