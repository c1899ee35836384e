#include "engine/core/scoped_lock.h"

#include "platform/os/os.h"

namespace Radad {

PResult PRecursiveMutex::create() {
  m_event = Platform::Os::createEvent(false, false, nullptr);
  m_eventCreated = true;
  return m_event != nullptr ? kResultOk : kResultFailed;
}

void PRecursiveMutex::lock() { lock(Platform::Os::kInfinite, nullptr, nullptr); }

void PRecursiveMutex::lock(uint32_t stepMs, void (*betweenSteps)(void*), void* context) {
  const uint32_t self = Platform::Os::currentThreadId();
  // Sequentially consistent throughout: a releaser must see a taker's waiter
  // count or the taker must see the lock free (no lost wake-up).
  m_waiters.fetch_add(1);
  for (;;) {
    uint32_t owner = m_owner.load();
    if (owner == self)
      break;
    owner = 0;
    if (m_owner.compare_exchange_strong(owner, self))
      break;
    if (m_event != nullptr) {
      if (Platform::Os::waitEvent(m_event, stepMs) != Platform::Os::WaitResult::Signaled && betweenSteps != nullptr)
        betweenSteps(context);
    } else {
      Platform::Os::yieldThread();
    }
  }
  ++m_depth;
  m_waiters.fetch_sub(1);
}

void PRecursiveMutex::unlock() {
  if (--m_depth == 0) {
    uint32_t self = Platform::Os::currentThreadId();
    m_owner.compare_exchange_strong(self, 0);
  }
  // One waiting thread wakes and tries again.
  if (m_waiters.load() > 0 && m_event != nullptr)
    Platform::Os::setEvent(m_event);
}

void PRecursiveMutex::close() {
  if (m_event != nullptr)
    Platform::Os::closeEvent(m_event);
  m_event = nullptr;
  m_eventCreated = false;
}

} // namespace Radad
