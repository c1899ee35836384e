// Notices the hit path sends to the party and companion code from the pool
// workers: a landed hit (`notifyHitLanded`) and a skill that hit an enemy
// (`CPartyCollabo::onSkillHit`). The party code that reacts to them does not
// exist yet, so each notice is kept in a fixed log that tests and tools read
// back. Logging takes one atomic increment and never allocates; notices past
// the log's capacity are counted but not kept.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "game/battle/util_handle.h"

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

  // A collaboration slot: in use, its active time and duration.
  struct Slot {
    bool inUse = false;
    float activeTime = 0.0f;
    float activeDuration = 0.0f;
  };
  static constexpr int32_t kSlots = 16;
  // The first slot in use's active time and duration (0 when none is).
  float getActiveTime() const;
  float getActiveDuration() const;
  // A collaboration counts for a hit: with an active count above 0 when the
  // two rates differ; else when a slot is in use with a time or duration.
  bool isCollaborating() const;

  int32_t activeCount = 0;
  float rates[2] = {0.0f, 0.0f};
  Slot slots[kSlots];

private:
  const Slot* firstSlotInUse() const;
  CHitNoticeLog m_skillHits;
};

// The world's allied-skill status: a status pair (state 255 none), the
// characters it lists as members, its initiator and participants, and up to
// five visibility entries of its presentation. No allied skill runs yet: the
// status stays inactive until set up (tests, tools). Readers from character
// jobs go through the queries, which take the status's mutex.
class CSkillAlliedStatus {
public:
  static constexpr int32_t kMembers = 8, kParticipants = 4, kVisibility = 5;

  // The status pair is not none.
  bool isActive() const;
  uint8_t state() const;
  uint8_t subState() const;
  // chr is one of the listed members.
  bool hasListedMember(const CChrBase* chr) const;
  bool isInitiator(const CChrBase* chr) const;
  bool isParticipant(const CChrBase* chr) const;
  // chr's key is the initiator's, or chr is the initiator's owner or one of
  // the characters the initiator owns.
  bool isInitiatorParty(const CChrBase* chr) const;
  // While active: with any visibility entry set, true unless one names chr;
  // otherwise true in state 0 with sub-states 3-23 unless chr is the
  // initiator, a participant or in the initiator's party.
  bool hidesCharacter(const CChrBase* chr) const;

  // Whether the running allied skill takes attacker's counter skill: while
  // active, when the attacker is a listed member.
  bool acceptsCounter(const CChrBase* attacker, uint16_t skillId) const;
  // A defender told the status of a hit from attacker (counted while active).
  void noticeHit(const CChrBase* attacker, const CChrBase* defender);
  int32_t hitNotices() const;

  // Set-up (null entries leave a slot empty).
  void setState(uint8_t state, uint8_t subState);
  void setMembers(const CChrBase* const* members, int32_t count);
  void setInitiator(const CChrBase* chr);
  void setParticipants(const CChrBase* const* chrs, int32_t count);
  void setVisibility(const CChrBase* const* chrs, int32_t count);

private:
  bool isInitiatorPartyLocked(const CChrBase* chr) const;
  bool listed(const ChrHandle* list, int32_t count, const CChrBase* chr) const;

  mutable std::mutex m_mutex;
  uint8_t m_state = 0xFF;
  uint8_t m_subState = 0;
  ChrHandle m_members[kMembers];
  ChrHandle m_initiator;
  ChrHandle m_participants[kParticipants];
  ChrHandle m_visibility[kVisibility];
  int32_t m_hitNotices = 0;
};

// The world's allied-skill status (null: none); install answers the previous one.
CSkillAlliedStatus* worldAlliedSkillStatus();
CSkillAlliedStatus* installWorldAlliedSkillStatus(CSkillAlliedStatus* status);
