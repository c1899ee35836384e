// Counting semaphore of the engine, embedded in its owner; unnamed unless its
// creator gives a name.
#pragma once

#include <cstdint>

#include "engine/core/result.h"

namespace Platform::Os {
struct Semaphore;
}

namespace Radad {

struct PSemaphore {
  Platform::Os::Semaphore* m_handle = nullptr;
  bool m_created = false; // set by create whether or not it succeeded; cleared by close

  // Creates the semaphore: 0, or 9 on failure. The maximum is clamped to
  // 2,147,483,647. A name opens the process's semaphore of that name when one
  // exists (its counts stay as they are).
  PResult create(int32_t initialCount, uint32_t maxCount, const char* name = nullptr);
  // Adds count: 0, or 9 when the release fails (past the maximum, or no semaphore).
  PResult signal(int32_t count);
  // Waits without time-out; returns at once when there is no semaphore.
  void wait();
  // Closes the handle and clears the created flag.
  void close();
};

} // namespace Radad
