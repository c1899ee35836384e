#include "game/online/raid_command_mng.h"

#include <atomic>

namespace {
std::atomic<CRaidCommandMngCm*> g_raid{nullptr};
} // namespace

CRaidCommandMngCm* CRaidCommandMngCm::instance() { return g_raid.load(std::memory_order_acquire); }

CRaidCommandMngCm* CRaidCommandMngCm::install(CRaidCommandMngCm* manager) {
  return g_raid.exchange(manager, std::memory_order_acq_rel);
}

bool CRaidCommandMngCm::pushEntry(uint8_t kind, uint16_t value) {
  std::lock_guard guard(m_mutex);
  if (entryCount >= kEntryCapacity)
    return false;
  entries[entryCount++] = Entry{kind, value};
  return true;
}

void CRaidCommandMngCm::setMemberValues(const uint8_t values[4]) {
  std::lock_guard guard(m_mutex);
  memberCount = 0;
  membersUpdated = true;
  for (uint8_t m = 0; m < 4 && memberCount < kMemberCapacity; ++m) {
    if (values[m] != 0)
      members[memberCount++] = MemberValue{m, values[m]};
  }
}

bool CRaidCommandMngCm::pushMemberLeftRecord(uint8_t member) {
  std::lock_guard guard(m_mutex);
  if (recordCount >= kRecordLimit)
    return false;
  records[recordCount++] = Record{kRecordMemberLeft, member};
  return true;
}
