// The world as the hit path sees it from a phase-5 job: the character manager
// whose sorted index gives the candidates, the damage manager that takes the
// records, and the battle-mode objects collection and damage application ask.
// The game main installs its world's pointers when the world is set up and
// removes them at teardown; tests install their own. Without an installed
// world (or without its character manager) collection does nothing.
//
// Installed and removed on the frame thread while no phase runs; read from
// the workers.
#pragma once

#include <cstdint>

class CChrBase;
class CChrManager;
class CChrKeyIndex;
class CChrDamageManager;
class CPartyCollabo;
struct CHR_PART_ENTRY;

// The finishing-art mode as far as collection asks it: whether it runs and
// which characters take part (from the mode's target list).
class CFinishArtsMode {
public:
  static constexpr int32_t kParticipantMax = 8;

  bool isActive() const { return m_active; }
  void setActive(bool active) { m_active = active; }
  // Adds a participant; false when the list is full.
  bool addParticipant(const CChrBase* chr);
  void clearParticipants() { m_count = 0; }
  // True when chr, or the character it is a part of, takes part.
  bool isParticipant(const CChrBase* chr) const;

private:
  const CChrBase* m_participants[kParticipantMax] = {};
  int32_t m_count = 0;
  bool m_active = false;
};

struct CHitWorld {
  const CChrManager* chrManager = nullptr;
  const CChrKeyIndex* keyIndex = nullptr;  // characters by key, for the damage job
  CChrDamageManager* damageManager = nullptr;
  const CFinishArtsMode* finishArts = nullptr;
  CPartyCollabo* partyCollabo = nullptr;
};

// The installed world, or null.
const CHitWorld* hitWorld();
// Installs a world (null removes it); the previous one.
const CHitWorld* installHitWorld(const CHitWorld* world);

// Whether a skill may break part partIndex of a character whose part table
// is given (eight entries): the part must be in the table (index 0-7, an
// entry with a part) and in the skill's breakable-part mask, set by the
// battle-mode data (a skill without one breaks nothing).
bool canBreakPart(const CHR_PART_ENTRY* partTable, int32_t partIndex, uint16_t skillId);
// Sets the parts (bit n = part n) a skill may break; 0 removes the entry.
void setBreakablePartMask(uint16_t skillId, uint8_t mask);
