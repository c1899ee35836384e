#include "game/quest/quest_data_manager.h"

#include <atomic>

namespace Quest {
namespace {
std::atomic<CQuestDataManager*> g_instance{nullptr};
} // namespace

CQuestDataManager::CQuestDataManager() {
  CQuestDataManager* expected = nullptr;
  g_instance.compare_exchange_strong(expected, this);
}

CQuestDataManager::~CQuestDataManager() {
  CQuestDataManager* expected = this;
  g_instance.compare_exchange_strong(expected, nullptr);
}

CQuestDataManager* CQuestDataManager::instance() { return g_instance.load(std::memory_order_acquire); }

bool CQuestDataManager::query(int32_t number, int32_t) const {
  return number >= 0 && number < 16 && answers[number];
}

void CQuestDataManager::postEvent(const QUEST_EVENT& event) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_events.push_back(event);
}

std::vector<QUEST_EVENT> CQuestDataManager::events() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_events;
}

} // namespace Quest
