// Notices the hit path sends to the party and companion code from the pool
// workers: a landed hit (`notifyHitLanded`) and a skill that hit an enemy
// (`CPartyCollabo::onSkillHit`). The party code that reacts to them does not
// exist yet, so each notice is kept in a fixed log that tests and tools read
// back. Logging takes one atomic increment and never allocates; notices past
// the log's capacity are counted but not kept.
#pragma once

#include <atomic>
#include <cstdint>

class CChrBase;
class CAtkObjBase;

struct HIT_NOTICE {
  const void* attacker = nullptr;
  const void* defender = nullptr;  // null for skill-hit notices
  int32_t skillId = 0;
};

// A fixed log of notices, written from any thread.
class CHitNoticeLog {
public:
  static constexpr int32_t kCapacity = 4096;

  void add(const void* attacker, const void* defender, int32_t skillId);
  // Notices sent since the last clear (may exceed the capacity).
  int32_t count() const { return m_count.load(std::memory_order_acquire); }
  // Notice i (i below count and the capacity).
  const HIT_NOTICE& at(int32_t i) const { return m_entries[i]; }
  // Frame thread, with no writer running.
  void clear() { m_count.store(0, std::memory_order_release); }

private:
  HIT_NOTICE m_entries[kCapacity];
  std::atomic<int32_t> m_count{0};
};

// The landed hits so far.
CHitNoticeLog& hitLandedLog();
// A hit of attacker (the attacking character) with skillId landed on defender.
void notifyHitLanded(const CAtkObjBase* attacker, const CChrBase* defender, int32_t skillId);

// The game main's party collaboration, as far as the hit path uses it.
class CPartyCollabo {
public:
  // The character's skill hit an enemy (also marks a chain attack).
  void onSkillHit(const CAtkObjBase* chr, int32_t skillId) { m_skillHits.add(chr, nullptr, skillId); }
  const CHitNoticeLog& skillHits() const { return m_skillHits; }
  CHitNoticeLog& skillHits() { return m_skillHits; }

private:
  CHitNoticeLog m_skillHits;
};

// The allied-skill status machine: no allied skill runs yet.
class CSkillAlliedStatus {
public:
  bool isActive() const { return false; }
};
