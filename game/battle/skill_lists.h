// The skill lists a character's skill checks read: its learned skills, its
// palettes, the skill sets of charas and weapon styles, the character's own
// paged skill set list, and the rules over them (upgrades unlocked by a level
// mask, group and tier matching, availability, level priorities).
//
// The records are the progress block's and the skill tables' bytes, read in
// place through the SkillLinks lookups (skill_data.h) that their owners
// install; without a lookup every answer is "none". Nothing here allocates or
// locks: the records are installed before the frames that read them.
//
// A refused skill tells the player through notifySkillRefusal: one info
// message for the character and the refusal sound (-4 at full volume).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "game/battle/skill_data.h"

struct ITEM_DATA;

class CChrBase;
struct InfoMsgValues;

// ---- Records ------------------------------------------------------------------

// One learned skill of a chara's skill list: the skill id, its state (1:
// learned), at byte 6 the value a skill page gives it (low 7 bits) and, at
// byte 7, the skill's level mask (bit i unlocks upgrade i).
struct LEARNED_SKILL_ENTRY {
  uint16_t skillId;
  uint8_t state;
  uint8_t spare3[3];
  uint8_t pageValue;
  uint8_t levelMask;
  uint8_t spare8[8];
};
static_assert(sizeof(LEARNED_SKILL_ENTRY) == 16 && offsetof(LEARNED_SKILL_ENTRY, pageValue) == 6 &&
              offsetof(LEARNED_SKILL_ENTRY, levelMask) == 7);

// A chara's skill list of one weapon style (780 bytes in the progress block):
// a 12-byte header (the progress value at byte 4) and 48 learned entries.
struct CHR_SKILL_LIST {
  static constexpr int32_t kEntryCount = 48;
  uint8_t header[12];
  LEARNED_SKILL_ENTRY entries[kEntryCount];
};
static_assert(sizeof(CHR_SKILL_LIST) == 780);

// A skill palette page of a chara and weapon style (244 bytes). Slot word j
// (j < 8, from byte 52) holds the slot's skill id in its low 16 bits and the
// slot's level byte in its top byte.
struct CHR_PALETTE_DATA {
  static constexpr size_t kSize = 244, kSlotWords = 52;
  static constexpr int32_t kSlotCount = 8;
  uint8_t bytes[kSize];

  uint32_t slotWord(int32_t j) const {
    uint32_t w = 0;
    if (j >= 0 && j < kSlotCount)
      std::memcpy(&w, bytes + kSlotWords + 4 * static_cast<size_t>(j), sizeof w);
    return w;
  }
  uint8_t slotLevel(int32_t j) const { return static_cast<uint8_t>(slotWord(j) >> 24); }
  uint16_t slotSkill(int32_t j) const { return static_cast<uint16_t>(slotWord(j)); }

  // The gear set of slot index i (0-7, slot codes 44-51): five 32-bit item
  // cells from byte 84. A cell is 0 when empty; with bit 24 set its low 24
  // bits are an owned item's unique number, otherwise it holds a 16-bit item
  // number and the category in bits 16-23. Bit 26 marks a cell the gear set
  // does not wear.
  static constexpr size_t kGearCells = 84;
  static constexpr int32_t kGearCellCount = 5;
  static constexpr uint32_t kGearCellOwned = 1u << 24, kGearCellSkipped = 1u << 26;
  uint32_t gearCell(int32_t i, int32_t cell) const {
    uint32_t w = 0;
    if (i >= 0 && i < kSlotCount && cell >= 0 && cell < kGearCellCount)
      std::memcpy(&w, bytes + kGearCells + 4 * static_cast<size_t>(i * kGearCellCount + cell), sizeof w);
    return w;
  }
};
static_assert(sizeof(CHR_PALETTE_DATA) == 244);
static_assert(CHR_PALETTE_DATA::kGearCells + 4 * 8 * CHR_PALETTE_DATA::kGearCellCount == CHR_PALETTE_DATA::kSize);

// One entry of a skill set: the skill number, its requirement kind at byte 4
// (1 usable as set, 2 needs a level) and the required level at byte 6.
struct SKILL_SET_ENTRY {
  uint16_t skillNo;
  uint16_t spare2;
  uint8_t kind;
  uint8_t spare5;
  uint16_t requiredLevel;
};
static_assert(sizeof(SKILL_SET_ENTRY) == 8);

// The skill set of a chara and weapon style: 137 entries (skill number 0: unused).
struct SKILL_SET_DATA {
  static constexpr int32_t kEntryCount = 137;
  SKILL_SET_ENTRY entries[kEntryCount];
};
static_assert(sizeof(SKILL_SET_DATA) == 137 * 8);

// ---- The character's paged skill set list -------------------------------------------

// An entry of a character's skill set list: the record, its requirement kind
// (1 usable as set, 2 needs a level) and the required level.
struct CHR_SKILL_SET_ENTRY {
  const SKILL_DATA* record = nullptr;
  int32_t requirementKind = 0;
  int32_t requiredLevel = 0;
};

// The entries of a character's skill set, five pages back to back: page 0
// for the character's own chara id, page 1 for acting as another chara,
// pages 2-4 always searched. Each page reserves its capacity in the array and
// uses the first pageUsed of them; endPosition is where the list ends. The
// skill code owns the array; the character only points at the list.
struct CChrSkillSetList {
  static constexpr int32_t kPageCount = 5;
  CHR_SKILL_SET_ENTRY* entries = nullptr;
  int32_t pageCapacity[kPageCount] = {0, 0, 0, 0, 0};
  int32_t pageUsed[kPageCount] = {0, 0, 0, 0, 0};
  int32_t endPosition = 0;

  // The array index of a page's first entry.
  int32_t pageStart(int32_t page) const {
    int32_t start = 0;
    for (int32_t p = 0; p < page && p < kPageCount; ++p)
      start += pageCapacity[p];
    return start;
  }
  bool isEmpty() const { return entries == nullptr || endPosition <= 0; }
};

// ---- Palette slots ---------------------------------------------------------------

// The palette slot codes in slot-word order: ',' to '3', '\'', '<', '4' to ';'.
inline constexpr uint8_t kPaletteSlotCodes[18] = {44, 45, 46, 47, 48, 49, 50, 51, 39, 60,
                                                  52, 53, 54, 55, 56, 57, 58, 59};
// The slot-word index of a slot code; -1 for a code outside the table.
int32_t paletteSlotIndex(int32_t code);
// Builds the item of a gear cell into out: an owned cell copies the owned
// item (store mask 139), an item-number cell makes a fresh item from the fix
// data. noPersonalData tells the builder the chara keeps no personal record;
// both cell kinds read here are built the same either way. False (out
// untouched) for an empty cell, an owned item that no longer exists or an
// unknown item number.
bool buildPaletteGearItem(ITEM_DATA* out, uint32_t cell, bool noPersonalData);

// ---- Lookups (through the installed SkillLinks) ------------------------------------

// The palette page of a chara and weapon style, or null.
const CHR_PALETTE_DATA* findChrPalette(uint32_t charaId, uint32_t style, int32_t page);
// The skill set of a chara and weapon style (0: the chara's own), or null.
const SKILL_SET_DATA* findChrSkillSet(uint32_t charaId, uint32_t style);
// The chara's own weapon style (0 when unknown).
uint32_t getChrWeaponStyle(uint32_t charaId);
// The chara's learned entry of a skill in the skill list of a weapon style
// (0: the chara's own), or null (no record, no list, not listed).
const LEARNED_SKILL_ENTRY* findLearnedSkillEntry(uint32_t charaId, const SKILL_DATA* record, uint32_t style);
// Up to 48 skill ids of the chara's own skill list (0 ids skipped); the count.
int32_t getLearnedSkillList(uint32_t charaId, uint16_t* out);
// The skill list of a category (a chara id, or a shared list's category)
// and weapon style, as the skill list table holds it; null when none.
const CHR_SKILL_LIST* lowerBoundChrSkillList(uint32_t category, uint32_t style);
// Whether skills of a skill record's weapon-style byte are bound to that
// weapon style (false until the skill tables install the rule).
bool isStyleBoundSkill(uint8_t style);

// ---- Rules over the records -------------------------------------------------------

// The record's 16-bit skill id (the low half of its id field).
inline uint16_t skillIdOf(const SKILL_DATA* record) { return record != nullptr ? static_cast<uint16_t>(record->id()) : 0; }
// The upgrade ids of a skill whose bit is set in the level mask, in bit
// order, into out (8 slots); the count (0 without a record).
int32_t getUpgradeSkills(uint16_t* out, uint32_t skillId, uint8_t levelMask);
// The record's gauge cost plus the gauge costs of the upgrades the mask unlocks.
int32_t calcGaugeCostWithUpgrades(const SKILL_DATA* record, uint8_t levelMask);
// The record's point cost plus those of the upgrades the chara's learned
// entry unlocks; at least 0.
int32_t calcPointCostWithUpgrades(const SKILL_DATA* record, uint32_t charaId);
// The record's interrupt priority byte; 255 when an upgrade the level mask
// unlocks has priority 255; 1 without a record.
uint8_t getSkillLevelPriority(const SKILL_DATA* record, uint8_t levelMask);
// Whether a chara may use a skill: always when checkAlways and the record is
// flagged always available; on the local side the learned entry's state must
// be 1; on the other side the skill set of the chara and style must list it
// with kind 1, or kind 2 with a required level not above level.
bool isSkillAvailable(uint32_t charaId, uint32_t skillId, bool otherSide, int32_t level, uint32_t style,
                      bool checkAlways);
// The record's group equals groupId and, for a non-zero tier limit, its tier
// equals the limit or (not exact) lies below it.
// (Inline: the usable-skill lists ask it of every skill of a set.)
inline bool matchSkillGroup(const SKILL_DATA* record, int32_t groupId, int32_t tierLimit, bool exact) {
  if (record == nullptr || record->groupId() != groupId)
    return false;
  if (tierLimit == 0)
    return true;
  const int32_t tier = record->tier();
  return tier == tierLimit || (!exact && tier < tierLimit);
}
// The record carries an effect or a linked skill to go with its kind.
bool skillEffectHasLink(const SKILL_DATA* record);

// ---- Refusals -----------------------------------------------------------------------

// Where refusals go: the info message post and the refusal sound. Null
// members take the defaults (postInfoMessageRecord without a service; the
// item links' sound effect).
struct SkillRefusalLinks {
  void (*post)(int32_t infoId, const InfoMsgValues& values, const CChrBase* chr) = nullptr;
  void (*playSe)(int32_t id, float volume) = nullptr;
};
void setSkillRefusalLinks(const SkillRefusalLinks& links);
// Posts info message infoId with the values for the character and plays
// sound effect -4 at volume 1.0.
void notifySkillRefusal(int32_t infoId, const InfoMsgValues& values, const CChrBase* chr);
