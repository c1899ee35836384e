#include "engine/core/semaphore.h"

#include "platform/os/os.h"

namespace Radad {

PResult PSemaphore::create(int32_t initialCount, uint32_t maxCount, const char* name) {
  constexpr uint32_t kMaxCount = 0x7FFFFFFFu;
  if (maxCount > kMaxCount)
    maxCount = kMaxCount;
  m_handle = Platform::Os::createSemaphore(initialCount, static_cast<int32_t>(maxCount), name);
  m_created = true; // also on failure; every operation checks the handle instead
  return m_handle ? kResultOk : kResultFailed;
}

PResult PSemaphore::signal(int32_t count) {
  if (!m_handle)
    return kResultFailed;
  return Platform::Os::releaseSemaphore(m_handle, count) ? kResultOk : kResultFailed;
}

void PSemaphore::wait() {
  if (!m_handle)
    return;
  // Abandoned or failed waits count as done.
  Platform::Os::waitSemaphore(m_handle, Platform::Os::kInfinite);
}

void PSemaphore::close() {
  if (m_handle)
    Platform::Os::closeSemaphore(m_handle);
  m_handle = nullptr;
  m_created = false;
}

} // namespace Radad
