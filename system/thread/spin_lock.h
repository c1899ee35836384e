// Versioned 32-bit spin lock for sections of a few instructions: the low 16 bits
// are the held mark, the high 16 bits a version that every acquire and release
// raises (wrapping at 16 bits). It never sleeps.
#pragma once

#include <cstdint>

// Spins until the lock is free, then takes it; returns the word seen before.
uint32_t spinLockAcquire(uint32_t* word);
// One attempt: takes a free lock and returns true; false when held or the swap lost.
bool spinLockTryAcquire(uint32_t* word);
// Releases the lock (held 0, version + 1); returns the word seen before.
uint32_t spinLockRelease(uint32_t* word);

// Holds a spin lock for the life of a scope.
class sysSpinLockGuard {
public:
  explicit sysSpinLockGuard(uint32_t* word) : m_word(word) { spinLockAcquire(word); }
  ~sysSpinLockGuard();
  sysSpinLockGuard(const sysSpinLockGuard&) = delete;
  sysSpinLockGuard& operator=(const sysSpinLockGuard&) = delete;
  uint32_t* word() const { return m_word; }

private:
  uint32_t* m_word;
};

// The end of a guard's scope: releases the lock word it holds.
void spinLockGuardRelease(sysSpinLockGuard* guard);
