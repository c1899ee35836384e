#include "game/online/raid_command_mng.h"

#include <atomic>

#include "game/online/net_matching.h"

namespace {
std::atomic<CRaidCommandMngCm*> g_raid{nullptr};

struct RaidAssignmentTable {
  const RaidAssignmentRecord* records = nullptr;
  int32_t count = 0;
};
RaidAssignmentTable g_assignmentTable;
} // namespace

RaidCommandKey* CRaidCommandUniqueMakerAid::makeKey(RaidCommandKey* out) const {
  *out = NetMatching::isInSession() ? RaidCommandKey{RaidCommandKey::kKindMember, memberIndex} : RaidCommandKey{};
  return out;
}

const RaidAssignmentRecord* findRaidAssignment(int32_t value) {
  const RaidAssignmentTable table = g_assignmentTable;
  for (int32_t i = 0; i < table.count; ++i)
    if (table.records[i].value == value)
      return &table.records[i];
  return nullptr;
}

void setRaidAssignmentTable(const RaidAssignmentRecord* records, int32_t count) {
  g_assignmentTable = records != nullptr && count > 0 ? RaidAssignmentTable{records, count} : RaidAssignmentTable{};
}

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

bool CRaidCommandMngCm::addAssignment(const RaidCommandKey& key, uint8_t value) {
  std::lock_guard guard(m_mutex);
  if (assignmentCount >= kAssignmentCapacity)
    return false;
  assignments[assignmentCount++] = Assignment{key, value};
  return true;
}

void CRaidCommandMngCm::clearAssignments() {
  std::lock_guard guard(m_mutex);
  assignmentCount = 0;
}

bool CRaidCommandMngCm::findAssignedValue(const RaidCommandKey& key, uint8_t* out) const {
  std::lock_guard guard(m_mutex);
  for (uint32_t i = 0; i < assignmentCount && i < kAssignmentCapacity; ++i) {
    if (assignments[i].key == key) {
      *out = assignments[i].value;
      return true;
    }
  }
  return false;
}
