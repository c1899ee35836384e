// Growth entries ("growth.dat", sys table 43): how characters develop as the
// story advances — the level they should reach, the equipment they carry and
// the appearance values and costumes they show. An entry applies to one
// character (key chara id << 16) or to every character of a weapon style or
// kind (the generic key of getChrGrowthKey), under conditions on the level,
// six script variables, an event-condition block and the character's side.
//
// The table is sorted ascending by key; entries sharing a key are tried from
// the last to the first, and a character's own entries hide the generic ones
// completely. Game-main micro-thread; character jobs do not call these.
#pragma once

#include <cstddef>
#include <cstdint>

struct ITEM_DATA;

struct CHR_GROWTH_RANGE {
  int32_t minimum; // -1: no bound
  int32_t maximum; // -1: no bound
};

struct CHR_GROWTH_ITEM {
  int16_t category; // -1: no item
  uint16_t number;
};

struct CHR_GROWTH_DATA {
  static constexpr int32_t kVarCount = 6;
  static constexpr int32_t kItemCount = 5;
  uint32_t key;                       // 0: chara id << 16, or a generic key
  uint16_t minimumLevel;              // 4: tested with flag 0x01
  uint8_t spare6[4];                  // 6
  uint8_t type;                       // 10: 0 unconditional; 1-3 select the searches
  uint8_t spare11;                    // 11
  CHR_GROWTH_RANGE vars[6];           // 12: script variables 1, 2, 5, 8, 11, 14
  uint8_t condition[28];              // 60: the event-condition block
  int16_t level;                      // 88: level to reach
  int16_t modeOneValue;               // 90: non-zero for entries of search mode 1
  int16_t appearanceC;                // 92: progress 230, costume kind 0
  int16_t appearanceA;                // 94: progress 224, costume kind 1
  int16_t appearanceB;                // 96: progress 226, costume kind 2
  int16_t progressFlag;               // 98: marks the equipment as applied (1-4095; 0 none)
  CHR_GROWTH_ITEM items[5];           // 100: equipment slots 0-4
  CHR_GROWTH_ITEM sourceItem;         // 120: slot 1's source item
  CHR_GROWTH_ITEM materialItem;       // 124: category 0 none
  uint8_t spare128[4];                // 128
  uint32_t flags;                     // 132: kGrowthFlag*
};
static_assert(sizeof(CHR_GROWTH_DATA) == 136);
static_assert(offsetof(CHR_GROWTH_DATA, type) == 10 && offsetof(CHR_GROWTH_DATA, vars) == 12 &&
              offsetof(CHR_GROWTH_DATA, condition) == 60 && offsetof(CHR_GROWTH_DATA, level) == 88 &&
              offsetof(CHR_GROWTH_DATA, appearanceC) == 92 && offsetof(CHR_GROWTH_DATA, progressFlag) == 98 &&
              offsetof(CHR_GROWTH_DATA, items) == 100 && offsetof(CHR_GROWTH_DATA, sourceItem) == 120 &&
              offsetof(CHR_GROWTH_DATA, materialItem) == 124 && offsetof(CHR_GROWTH_DATA, flags) == 132);

constexpr int32_t kGrowthTable = 43;
// The script variables the six ranges test, in order.
constexpr int32_t kGrowthVars[CHR_GROWTH_DATA::kVarCount] = {1, 2, 5, 8, 11, 14};

enum : uint32_t {
  kGrowthFlagLevelCheck = 0x01,
  kGrowthFlagPartySide = 0x02, // only on the party's side
  kGrowthFlagOtherSide = 0x04, // only off the party's side
  kGrowthFlagNever = 0x08,
  kGrowthFlagNever20 = 0x20,
  kGrowthFlagForceLevel = 0x40,
};

// The loaded table and its entry count (size / 136); null (count 0) unless
// the sys tables are ready and the table is present.
const CHR_GROWTH_DATA* growthTable(int32_t* count);

// The first index of the entries with key and their number (outCount, may
// be null); -1 for a null table, a count of 0 or less, or a key that is not
// in the table.
int32_t findGrowthRange(const CHR_GROWTH_DATA* table, uint32_t key, int32_t count, int32_t* outCount);
// The generic key of a character: its parameter kind << 8 when the kind is
// not 1, else its weapon style — with unarmedFallback, an unarmed style (20)
// or a character without progress record takes the style of its graphic
// record's default weapons. 0 without a parameter record.
uint32_t getChrGrowthKey(uint16_t charaId, bool unarmedFallback, bool skipDummy);
// Whether the entry's conditions hold for the character at level.
bool isChrGrowthEntryMet(const CHR_GROWTH_DATA* entry, uint16_t charaId, int32_t level, bool skipDummy);
// The entry that applies now for search mode 0-4 (level -1: the progress
// record's, 1 without one); null when none, the table is not loaded or the
// mode is unknown.
const CHR_GROWTH_DATA* findChrGrowthEntry(uint16_t charaId, int32_t mode, int32_t level, int32_t itemCount,
                                          bool activeOnly, bool skipDummy);
// Builds the first min(count, 5) items of the mode-3 entry into out (data
// items of count 1, no unique number); outEntry (may be null) gets the
// entry. The number written, 0 without an entry.
int32_t getChrGrowthItems(ITEM_DATA* out, int32_t count, uint16_t charaId, int32_t level,
                          const CHR_GROWTH_DATA** outEntry, bool activeOnly, bool skipDummy);
// The two weapons of the last entry of type 2 or more that names a weapon
// and whose conditions hold (level -1: the progress record's); 2, or 0.
int32_t getChrGrowthWeapons(ITEM_DATA* out, uint16_t charaId, int32_t level);
// Applies the appearance values of the entry that applies now; without
// force an unconditional entry (type 0) applies nothing. True when the old
// values at progress 228, 224, 226 differ from the new C, A, B.
bool applyChrGrowthAppearance(uint16_t charaId, bool force);
// Brings the character's equipment in line with its mode-3 entry; true when
// something changed.
bool updateChrEquipmentFromGrowth(uint16_t charaId);
// For every character of the NPC parameter table: level from the mode-0
// entry, then the equipment.
void applyGrowthToAllChrs();
// For every character of the NPC parameter table: the appearance, and the
// spawned character's refresh on a change during field play.
void applyGrowthAppearanceToAllChrs();

// What the growth code asks of modules above the character records; null
// members do nothing (the refresh) or answer false (field play).
struct ChrGrowthLinks {
  // The game main runs field play (modes 2 and 3).
  bool (*isFieldPlay)() = nullptr;
  // The spawned character of a chara id refreshes its appearance.
  void (*refreshSpawnedAppearance)(uint16_t charaId) = nullptr;
  // The weapon-style change handling of a character.
  void (*onWeaponStyleChanged)(uint16_t charaId) = nullptr;
};
void setChrGrowthLinks(const ChrGrowthLinks& links);
const ChrGrowthLinks& chrGrowthLinks();
