#include "game/battle/sa_manager.h"

namespace {
CSaManager* g_manager = nullptr;
} // namespace

int32_t CSaManager::findLocked(uint32_t id) const {
  for (int32_t i = 0; i < kSlots; ++i)
    if (m_used[i] && m_plays[i].id == id)
      return i;
  return -1;
}

int32_t CSaManager::startPlay(uint32_t id) {
  const std::lock_guard<std::mutex> lock(m_mutex);
  if (id == 0 || findLocked(id) >= 0)
    return -1;
  for (int32_t i = 0; i < kSlots; ++i) {
    if (!m_used[i]) {
      m_used[i] = true;
      m_plays[i] = CSaPlay{};
      m_plays[i].id = id;
      return i;
    }
  }
  return -1;
}

void CSaManager::stopPlay(uint32_t id) {
  const std::lock_guard<std::mutex> lock(m_mutex);
  if (const int32_t i = findLocked(id); i >= 0)
    m_used[i] = false;
}

int32_t CSaManager::findPlayIndex(uint32_t id) const {
  const std::lock_guard<std::mutex> lock(m_mutex);
  return findLocked(id);
}

CSaPlay* CSaManager::getPlay(int32_t index) {
  const std::lock_guard<std::mutex> lock(m_mutex);
  return index >= 0 && index < kSlots && m_used[index] ? &m_plays[index] : nullptr;
}

CSaManager* CSaManager::instance() { return g_manager; }

CSaManager* CSaManager::install(CSaManager* manager) {
  CSaManager* previous = g_manager;
  g_manager = manager;
  return previous;
}
