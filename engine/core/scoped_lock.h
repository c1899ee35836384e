// Recursive lock over an auto-reset event, and its scope guard. The event is
// held as the bare OS handle: Radad::PEvent (the engine's OS-event record) and
// the event module's namespace of the same name cannot meet in one unit, and
// the asynchronous buffer, which holds this lock, is used by event actions. Uncontended
// takes and releases cost one compare-and-exchange; a contended taker sleeps
// on the event until a release wakes it.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/core/result.h"

namespace Platform::Os {
struct Event;
}

namespace Radad {

class PRecursiveMutex {
public:
  // Creates the wake event (auto-reset, not signalled): 0, or 9 on failure.
  // Without an event the lock still works, its waiters spin.
  PResult create();
  // Takes the lock; the holder may take it again, each take needs one release.
  void lock();
  // Takes the lock as lock() does, but waits in steps of stepMs and calls
  // betweenSteps(context) after each step that ended without the lock.
  void lock(uint32_t stepMs, void (*betweenSteps)(void*), void* context);
  // Releases one level of the caller's hold.
  void unlock();
  // Closes the event. The lock must be free.
  void close();
  bool isCreated() const { return m_eventCreated; }

private:
  Platform::Os::Event* m_event = nullptr;
  bool m_eventCreated = false;        // set by create also on failure; cleared by close
  std::atomic<int32_t> m_waiters{0};  // threads currently taking the lock
  std::atomic<uint32_t> m_owner{0};   // OS thread id of the holder, 0 when free
  int32_t m_depth = 0;                // recursion count, touched only by the holder
};

// Holds a recursive lock for its scope.
class PScopedLock {
public:
  explicit PScopedLock(PRecursiveMutex& lock) : m_lock(&lock) { m_lock->lock(); }
  ~PScopedLock() { m_lock->unlock(); }
  PScopedLock(const PScopedLock&) = delete;
  PScopedLock& operator=(const PScopedLock&) = delete;

private:
  PRecursiveMutex* m_lock;
};

} // namespace Radad
