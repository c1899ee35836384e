// Equipment abilities and weapon proficiency: the category-115 abilities
// that equipped items carry fire on battle events, and equipped weapons gain
// proficiency for the character that owns it.
//
// An ability record (category 115, by ability id) gives its chance (float at
// 180), an optional condition threshold (float at 184), its kind (byte 188)
// and how many qualifying events it needs (byte 189); its rank byte (32) is
// what a proc adds to script variable 42. An item's two ability ids are its
// ability words read as signed (negative: empty); each has a 2-bit charge
// counter in the item's flag byte (bits 2-3, 4-5).
//
// Called from the character's own jobs and the game-main thread for
// characters of this machine only (remote characters are skipped); the draw
// goes through the character's atomic random counter.
#pragma once

#include <cstdint>

class CChrBase;
struct InfoMsgValues;

constexpr int32_t kAbilityCategory = 115;
constexpr int32_t kInfoAbilityProc = 11213;
constexpr int32_t kInfoAbilityPoints = 11214;
constexpr int32_t kInfoProficiencyStep = 11212;

// Fires the abilities of kind carried by the items of equipment slots 0 and 1
// (when their bit of slotMask is set) and 2 (always), for a character of
// this machine that the player controls. intArg and floatArg are the
// event's values that the kind's condition compares with the threshold.
void triggerEquipAbilities(int32_t kind, CChrBase* chr, int64_t intArg, float floatArg, uint32_t slotMask);
// One ability that fired: its notice, and for the player's characters its
// points added to script variable 42 (at most 99999).
void applyEquipAbilityProc(CChrBase* chr, int32_t abilityId);
// Adds proficiency to the weapons of slots 0 and 1 whose bit of slotMask is
// set: through the character's copies and the owned items, or without a
// character through its progress record's owned items.
void addWeaponProficiency(uint16_t charaId, uint32_t slotMask, CChrBase* chr);

// What these operations call in other modules; installed at start-up or by
// tests (null members: the defaults).
struct EquipAbilityLinks {
  // Posts an info message (default: postInfoMessageRecord without a service).
  void (*postInfo)(int32_t infoId, const InfoMsgValues& values, const CChrBase* chr) = nullptr;
  // The personal extra record of a chara id (its first 8 bytes), or null
  // (default: none).
  const uint8_t* (*personalExData)(int32_t charaId) = nullptr;
};
void setEquipAbilityLinks(const EquipAbilityLinks& links);
