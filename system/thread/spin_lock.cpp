#include "system/thread/spin_lock.h"

namespace {

constexpr uint32_t kHeldMask = 0xFFFFu;
constexpr uint32_t kVersionStep = 0x10000u;

// Version + 1 in the high half; unsigned arithmetic wraps 0xFFFF to 0.
uint32_t nextVersion(uint32_t word) { return (word & ~kHeldMask) + kVersionStep; }

bool tryTake(uint32_t* word, uint32_t seen) {
  return __atomic_compare_exchange_n(word, &seen, nextVersion(seen) | 1u, false, __ATOMIC_ACQUIRE,
                                     __ATOMIC_RELAXED);
}

} // namespace

uint32_t spinLockAcquire(uint32_t* word) {
  for (;;) {
    const uint32_t seen = __atomic_load_n(word, __ATOMIC_RELAXED);
    if ((seen & kHeldMask) != 0) {
      __builtin_ia32_pause();
      continue;
    }
    if (tryTake(word, seen))
      return seen;
  }
}

bool spinLockTryAcquire(uint32_t* word) {
  const uint32_t seen = __atomic_load_n(word, __ATOMIC_RELAXED);
  return (seen & kHeldMask) == 0 && tryTake(word, seen);
}

uint32_t spinLockRelease(uint32_t* word) {
  uint32_t seen = __atomic_load_n(word, __ATOMIC_RELAXED);
  while (!__atomic_compare_exchange_n(word, &seen, nextVersion(seen), false, __ATOMIC_RELEASE,
                                      __ATOMIC_RELAXED)) {
  }
  return seen;
}

sysSpinLockGuard::~sysSpinLockGuard() { spinLockGuardRelease(this); }

void spinLockGuardRelease(sysSpinLockGuard* guard) { spinLockRelease(guard->word()); }
