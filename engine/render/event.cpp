#include "engine/render/event.h"

#include "platform/os/os.h"

namespace Radad {

PResult PEvent::create(PEvent& record, uint32_t flags) {
  const bool manualReset = (flags & kAutoReset) == 0;
  const bool initiallySet = (flags & kInitiallySet) != 0;
  record.m_handle = Platform::Os::createEvent(manualReset, initiallySet, nullptr);
  record.m_created = true;
  return record.m_handle ? kResultOk : kResultFailed;
}

bool PEvent::set() {
  return m_handle && Platform::Os::setEvent(m_handle);
}

bool PEvent::reset() {
  return m_handle && Platform::Os::resetEvent(m_handle);
}

void PEvent::wait() {
  if (m_handle)
    Platform::Os::waitEvent(m_handle, Platform::Os::kInfinite);
}

bool PEvent::waitFor(uint32_t timeoutMs) {
  return m_handle && Platform::Os::waitEvent(m_handle, timeoutMs) == Platform::Os::WaitResult::Signaled;
}

void PEvent::close() {
  if (m_handle)
    Platform::Os::closeEvent(m_handle);
  m_handle = nullptr;
  m_created = false;
}

} // namespace Radad
