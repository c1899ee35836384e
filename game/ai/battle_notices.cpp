#include "game/ai/battle_notices.h"

#include "game/character/chr_base.h"

void CHitNoticeLog::add(const void* attacker, const void* defender, int32_t skillId) {
  const int32_t i = m_count.fetch_add(1, std::memory_order_acq_rel);
  if (i < kCapacity)
    m_entries[i] = HIT_NOTICE{attacker, defender, skillId};
}

CHitNoticeLog& hitLandedLog() {
  static CHitNoticeLog log;
  return log;
}

void notifyHitLanded(const CAtkObjBase* attacker, const CChrBase* defender, int32_t skillId) {
  hitLandedLog().add(attacker, defender, skillId);
}

// ---- Allied-skill status

namespace {
std::atomic<CSkillAlliedStatus*> g_alliedStatus{nullptr};

ChrHandle handleOf(const CChrBase* chr) { return chr != nullptr ? chr->selfHandle : ChrHandle{}; }

void fill(ChrHandle* list, int32_t capacity, const CChrBase* const* chrs, int32_t count) {
  for (int32_t i = 0; i < capacity; ++i)
    list[i] = chrs != nullptr && i < count ? handleOf(chrs[i]) : ChrHandle{};
}
} // namespace

CSkillAlliedStatus* worldAlliedSkillStatus() { return g_alliedStatus.load(std::memory_order_acquire); }
CSkillAlliedStatus* installWorldAlliedSkillStatus(CSkillAlliedStatus* status) {
  return g_alliedStatus.exchange(status, std::memory_order_acq_rel);
}

bool CSkillAlliedStatus::isActive() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_state != 0xFF;
}
uint8_t CSkillAlliedStatus::state() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_state;
}
uint8_t CSkillAlliedStatus::subState() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_subState;
}

bool CSkillAlliedStatus::listed(const ChrHandle* list, int32_t count, const CChrBase* chr) const {
  for (int32_t i = 0; chr != nullptr && i < count; ++i)
    if (list[i].get() == chr)
      return true;
  return false;
}

bool CSkillAlliedStatus::hasListedMember(const CChrBase* chr) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return listed(m_members, kMembers, chr);
}
bool CSkillAlliedStatus::isInitiator(const CChrBase* chr) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return chr != nullptr && m_initiator.get() == chr;
}
bool CSkillAlliedStatus::isParticipant(const CChrBase* chr) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return listed(m_participants, kParticipants, chr);
}

bool CSkillAlliedStatus::isInitiatorPartyLocked(const CChrBase* chr) const {
  const CChrBase* initiator = m_initiator.get();
  if (chr == nullptr || initiator == nullptr)
    return false;
  return chr->getKey() == initiator->getKey() || chr->ownerHandle.get() == initiator ||
         initiator->ownerHandle.get() == chr;
}
bool CSkillAlliedStatus::isInitiatorParty(const CChrBase* chr) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return isInitiatorPartyLocked(chr);
}

bool CSkillAlliedStatus::hidesCharacter(const CChrBase* chr) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_state == 0xFF)
    return false;
  bool anyVisible = false;
  for (const ChrHandle& entry : m_visibility)
    anyVisible = anyVisible || !entry.isEmpty();
  if (anyVisible)
    return !listed(m_visibility, kVisibility, chr);
  if (m_state != 0 || m_subState < 3 || m_subState > 23)
    return false;
  const bool involved = (chr != nullptr && m_initiator.get() == chr) ||
                        listed(m_participants, kParticipants, chr) || isInitiatorPartyLocked(chr);
  return !involved;
}

bool CSkillAlliedStatus::acceptsCounter(const CChrBase* attacker, uint16_t /*skillId*/) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_state != 0xFF && attacker != nullptr && listed(m_members, kMembers, attacker);
}

void CSkillAlliedStatus::noticeHit(const CChrBase* attacker, const CChrBase* defender) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_state != 0xFF && attacker != nullptr && defender != nullptr)
    ++m_hitNotices;
}

int32_t CSkillAlliedStatus::hitNotices() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_hitNotices;
}

void CSkillAlliedStatus::setState(uint8_t state, uint8_t subState) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_state = state;
  m_subState = subState;
}
void CSkillAlliedStatus::setMembers(const CChrBase* const* members, int32_t count) {
  std::lock_guard<std::mutex> lock(m_mutex);
  fill(m_members, kMembers, members, count);
}
void CSkillAlliedStatus::setInitiator(const CChrBase* chr) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_initiator = handleOf(chr);
}
void CSkillAlliedStatus::setParticipants(const CChrBase* const* chrs, int32_t count) {
  std::lock_guard<std::mutex> lock(m_mutex);
  fill(m_participants, kParticipants, chrs, count);
}
void CSkillAlliedStatus::setVisibility(const CChrBase* const* chrs, int32_t count) {
  std::lock_guard<std::mutex> lock(m_mutex);
  fill(m_visibility, kVisibility, chrs, count);
}

const CPartyCollabo::Slot* CPartyCollabo::firstSlotInUse() const {
  for (const Slot& slot : slots)
    if (slot.inUse)
      return &slot;
  return nullptr;
}

float CPartyCollabo::getActiveTime() const {
  const Slot* slot = firstSlotInUse();
  return slot != nullptr ? slot->activeTime : 0.0f;
}

float CPartyCollabo::getActiveDuration() const {
  const Slot* slot = firstSlotInUse();
  return slot != nullptr ? slot->activeDuration : 0.0f;
}

bool CPartyCollabo::isCollaborating() const {
  if (activeCount > 0)
    return rates[0] != rates[1];
  return firstSlotInUse() != nullptr && (getActiveTime() != 0.0f || getActiveDuration() != 0.0f);
}
