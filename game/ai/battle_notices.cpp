#include "game/ai/battle_notices.h"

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
