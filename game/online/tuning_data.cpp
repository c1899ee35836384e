#include "game/online/tuning_data.h"

#include <thread>

#include "system/file/offs3.h"

void CTuningData::deliver(std::vector<uint8_t> container) {
  lock();
  m_pending = std::move(container);
  m_state.fetch_or(kPendingBit, std::memory_order_release);
  unlock();
}

void CTuningData::lock() {
  while (m_lock.test_and_set(std::memory_order_acquire))
    std::this_thread::yield();
}

void CTuningData::unlock() { m_lock.clear(std::memory_order_release); }

void CTuningData::parsePending() {
  m_array.clear();
  COffs3 container;
  if (!m_pending.empty() && container.parse(m_pending.data(), static_cast<int64_t>(m_pending.size()))) {
    const uint8_t* section = container.getByIndex(2, true);
    const int32_t size = container.getSize(2, true);
    if (section != nullptr && size > 0)
      m_array.assign(section, section + size);
  }
  m_pending.clear();
  m_state.fetch_and(static_cast<uint8_t>(~kPendingBit), std::memory_order_release);
}

void CTuningData::reset() {
  lock();
  m_pending.clear();
  m_array.clear();
  m_state.store(0, std::memory_order_release);
  unlock();
}

CTuningData& tuningData() {
  static CTuningData data;
  return data;
}
