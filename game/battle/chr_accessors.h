// Plain accessors of a character that the battle code passes around as
// functions: its key word, chara id, weapon style, equipment slots, attack
// point and random source.
#pragma once

#include <cstdint>

#include "game/character/chr_base.h"

// Address of the character's 32-bit key word.
inline const uint32_t* getKeyPtr(const CChrBase* chr) { return &chr->chrKey; }
// The chara id part of the key.
inline uint16_t getChrCharaId(const CChrBase* chr) { return chr->getCharaId(); }
inline uint32_t getChrWeaponStyle(const CChrBase* chr) { return chr->weaponStyle; }
// Equipment slot index (0-7); null above 7.
inline const ITEM_DATA* getChrEquipSlot(const CChrBase* chr, uint32_t index) {
  return index < 8 ? chr->equipSlots[index] : nullptr;
}
inline const float4* getChrAttackPoint(const CChrBase* chr) { return &chr->attackPoint; }
// The character's own random source (its attack-object base's).
inline sysRand* getChrRandom(CChrBase* chr) { return &chr->random(); }
