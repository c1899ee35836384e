// The world as the hit path sees it from a phase-5 job: the character manager
// whose index gives the candidates and whose list the damage job finds
// characters in by key, the damage manager that takes the records, and the
// battle-mode objects collection and damage application ask. The game world
// installs its own when it is built and removes it when it goes; tests
// install theirs. Without an installed world (or without its character
// manager) collection does nothing and the damage job resolves no record.
//
// Installed and removed on the frame thread while no phase runs; read from
// the workers.
#pragma once

#include <cstdint>

#include "game/battle/super_arts.h"

class CBltManager;
class CChrBase;
class CChrManagerCm;
class CChrDamageManager;
class CPartyCollabo;
struct CHR_PART_ENTRY;

struct CHitWorld {
  const CChrManagerCm* chrManager = nullptr;
  CChrDamageManager* damageManager = nullptr;
  const CFinishArtsMode* finishArts = nullptr;
  CPartyCollabo* partyCollabo = nullptr;
  // The bullets the damage job finds attack objects in (null: none), and
  // whether chain-controlled attackers hit as the character their chain answers to.
  const CBltManager* bulletManager = nullptr;
  bool chainRedirect = false;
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
