#include "game/online/coop_record_service.h"

#include <atomic>

namespace {
std::atomic<CCoopRecordService*> g_service{nullptr};
}  // namespace

void CCoopRecordService::registerKey(uint32_t key) {
  std::lock_guard<std::mutex> lock(m_mutex);
  for (const Entry& e : m_entries) {
    if (e.key == key)
      return;
  }
  m_entries.push_back(Entry{key, {}});
}

bool CCoopRecordService::storeSkillAction(uint32_t key, const CoopSkillActionRecord& record) {
  std::lock_guard<std::mutex> lock(m_mutex);
  for (Entry& e : m_entries) {
    if (e.key == key) {
      e.record = record;
      return true;
    }
  }
  return false;
}

bool CCoopRecordService::find(uint32_t key, CoopSkillActionRecord* out) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  for (const Entry& e : m_entries) {
    if (e.key == key) {
      if (out != nullptr)
        *out = e.record;
      return true;
    }
  }
  return false;
}

CCoopRecordService* CCoopRecordService::instance() { return g_service.load(std::memory_order_acquire); }

CCoopRecordService* CCoopRecordService::install(CCoopRecordService* service) {
  return g_service.exchange(service, std::memory_order_acq_rel);
}
