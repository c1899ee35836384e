#include "system/thread/sys_semaphore.h"

bool sysSemaphore::create(int32_t initialCount, int32_t maxCount, const char* name) {
  const Radad::PResult result = m_semaphore.create(initialCount, static_cast<uint32_t>(maxCount), name);
  m_valid = true;
  return result == Radad::kResultOk;
}

bool sysSemaphore::wait(int32_t count) {
  if (!m_valid)
    return false;
  for (int32_t i = 0; i < count; ++i)
    m_semaphore.wait();
  return true;
}

bool sysSemaphore::post(int32_t count) {
  if (!m_valid)
    return false;
  m_semaphore.signal(count);
  return true;
}

void sysSemaphore::close() {
  if (!m_valid)
    return;
  m_semaphore.close();
  m_valid = false;
}
