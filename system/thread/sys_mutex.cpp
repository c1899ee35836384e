#include "system/thread/sys_mutex.h"

#include "platform/os/os.h"

bool sysMutex::create(const char* name) {
  m_handle = Platform::Os::createMutex(name);
  m_valid = m_handle != nullptr;
  return m_valid;
}

void sysMutex::lock() {
  if (m_valid)
    Platform::Os::lockMutex(m_handle, Platform::Os::kInfinite); // failures are ignored
}

bool sysMutex::tryLock() {
  if (!m_valid)
    return false;
  return Platform::Os::lockMutex(m_handle, 0) != Platform::Os::WaitResult::Timeout;
}

void sysMutex::unlock() {
  if (m_valid)
    Platform::Os::unlockMutex(m_handle);
}

void sysMutex::close() {
  if (m_valid)
    Platform::Os::closeMutex(m_handle);
  m_handle = nullptr;
  m_valid = false;
}
