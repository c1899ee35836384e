// Item instances made from their master records, enhanced, and read by the
// battle code.
//
// Parameters are numbered 0-44: 0-28 the instance's byte parameters, 29 the
// level, 30-44 its word parameters. Creation copies some of them from the
// master record (ITEM_FIX_DATA) and draws the others from the record's
// [minimum, maximum] ranges; abilities and sockets are granted by chance.
// Enhancement re-derives a weapon's parameters from the record of the next
// item number (number + 1000) one plus level at a time. The battle code reads
// parameters through getItemDataParam (global and proficiency factors, the
// enhancement-limit table "enhance_limit_over.dat") and the category getters,
// which clamp into the bounds of the item's ITEM_CATEGORY_DATA.
//
// Master-record layout read here (offsets in the 212-byte record; a word
// range is two int16 {minimum, maximum}, a byte range two int8):
//
//   level 104 | 30 108 | 31 112 | 32, 33 words at 38, 40 (copied)
//   34 48 | 35 52 | 36 90 | 37 94 | 38-44 60, 64, 68, 72, 76, 80, 84
//   bytes 0 56 | 1 58 | 2 100 | 3 98 | 4 102 | 5 88     (byte ranges)
//   copied bytes: 6-10 116-120 | 11 130 | 12-15 125-128 | 16-19 121-124
//                 20 129 | 21-28 131-138; appearance id word 22; extra byte 33
//   abilities {f32 chance %, u32 id} at 144, 152; sockets: f32 chance of at
//   least one at 196, of two at 200; entries {f32 chance %, u16 min, u16 max}
//   at 160, 168 (the category-115 item number placed in the socket).
//
// Everything here runs on the game-main thread except the getters, which the
// battle views call from pool workers: they only read the instance, the
// registry and the constants.
#pragma once

#include <cstdint>

struct ITEM_DATA;
struct float4;
struct CRandRef;

constexpr int32_t kItemParamCount = 45;
constexpr int32_t kItemParamLevel = 29;
constexpr int32_t kDifficultyTable = 113;     // "difficulty" records, 68 bytes
constexpr int32_t kDifficultyRecordSize = 68;

// The character parameter constants (the start-up's 700-byte copy of
// "chr_param.dat"): the getters read the item factor (float at 436, for
// instances with flag bit 1) and the proficiency factor (float at 440). Null:
// both read as 0, as from an absent table. Set once by the game-data load.
void setItemParamConstants(const uint8_t* chrParam);
// The constants set there (null before).
const uint8_t* itemParamConstants();

// Creation modes.
enum : int32_t {
  kItemCreateRandom = 0,        // random ranges, abilities and socket contents by chance
  kItemCreateRandomPlain = 1,   // random ranges, no abilities
  kItemCreateMinimum = 2,       // minima; abilities with a chance of at least 99
  kItemCreateMiddle = 3,        // middles; abilities with a chance of at least 99
  kItemCreateMiddlePlain = 4,   // middles; no abilities
  kItemCreateMaximum = 5,       // maxima; every ability
};

// One random range value: the maximum when the range is a single value; else
// the lower end is the minimum plus minimumBonus, raised by raise percent of
// what is left up to the maximum (integer arithmetic); the maximum once the
// lower end reaches it (no draw), else one draw from the lower end to the
// maximum.
int32_t randomRange(int32_t minimum, int32_t maximum, int32_t minimumBonus, int32_t raise, const CRandRef& random);

// Makes item a fresh instance of (category, number) holding count, with a new
// unique number. random draws the ranges, sockets and chances (randomInt
// inclusive, randomFloat from 0 to its argument). luck (may be null): x the
// raise of the range's lower end in percent (at most 100), y and z chance
// bonuses of ability slot and socket 0 and 1. minimumBonus raises every
// random range's lower end; chanceBonus every chance. abilityGranted (may be
// null) is set when an ability was granted. False when the record is unknown
// (item untouched) or the new instance is invalid (item emptied). A mode
// outside 0-5 draws like mode 1.
bool createItemDataFromFix(ITEM_DATA* item, const CRandRef& random, int32_t category, int32_t number, int32_t mode,
                           int32_t minimumBonus, int32_t chanceBonus, const float4* luck, int32_t count,
                           bool* abilityGranted);
// Brings an instance received from the back end into its record's ranges,
// abilities and guaranteed sockets; nothing for an item without record.
void clampItemToRecord(ITEM_DATA* item);
// Both valid, different instances of weapon categories 1-17, 45 or 52; the
// target not exclusive; the material a non-exclusive, unworn enhancement
// material (record flag bits 0 and 1) of a higher plus value (each read as 0-99).
bool canUseAsMaterial(const ITEM_DATA* target, const ITEM_DATA* material);
// Copies parameter index (0-44) of source into item through the clamping
// setters; nothing for other indexes or null items.
void copyItemParameter(ITEM_DATA* item, const ITEM_DATA* source, int32_t index);

// Parameter index of item as the battle code reads it: the raw value (the
// level x 100 for 29; 0 for an index outside 0-44 or a null item) times the
// item factor for flag bit 1, else raised by the proficiency factor x the
// proficiency / 10000 when charaId owns the proficiency; from plus value 6 up
// scaled by the enhancement-limit factor (and then clamped to -128..127 for
// bytes, -32768..32767 for words; the level unclamped).
int32_t getItemDataParam(const ITEM_DATA* item, int32_t index, int32_t charaId);

// The category getters: 0 for a null, unknown or non-equipment item; else
// getItemDataParam clamped into the category's bound pair (either order)
// when the category record exists.
int32_t getItemWordParam32(const ITEM_DATA* item, int32_t charaId);
int32_t getItemWordParam33(const ITEM_DATA* item, int32_t charaId);
int32_t getItemWordParam34(const ITEM_DATA* item, int32_t charaId);
int32_t getItemWordParam35(const ITEM_DATA* item, int32_t charaId);
// Parameter 36 in hundredths: the clamped value / 100.
float getItemParam36Rate(const ITEM_DATA* item, int32_t charaId);
int32_t getItemWordParam37(const ITEM_DATA* item, int32_t charaId);
// The level x 100, within the category's level bounds x 100.
int32_t getItemLevelParam(const ITEM_DATA* item, int32_t charaId);
int32_t getItemWordParam30(const ITEM_DATA* item, int32_t charaId);
int32_t getItemWordParam31(const ITEM_DATA* item, int32_t charaId);
int32_t getItemWordParam38(const ITEM_DATA* item, int32_t charaId);
int32_t getItemWordParam39(const ITEM_DATA* item, int32_t charaId);
int32_t getItemWordParam40(const ITEM_DATA* item, int32_t charaId);
int32_t getItemWordParam41(const ITEM_DATA* item, int32_t charaId);
int32_t getItemWordParam42(const ITEM_DATA* item, int32_t charaId);
int32_t getItemWordParam43(const ITEM_DATA* item, int32_t charaId);
int32_t getItemWordParam44(const ITEM_DATA* item, int32_t charaId);
int32_t getItemByteParam0(const ITEM_DATA* item, int32_t charaId);
int32_t getItemByteParam1(const ITEM_DATA* item, int32_t charaId);
int32_t getItemByteParam2(const ITEM_DATA* item, int32_t charaId);
int32_t getItemByteParam3(const ITEM_DATA* item, int32_t charaId);
int32_t getItemByteParam4(const ITEM_DATA* item, int32_t charaId);
int32_t getItemByteParam5(const ITEM_DATA* item, int32_t charaId);
int32_t getItemByteParam6(const ITEM_DATA* item, int32_t charaId);
// Parameters 7-9; parameter 6's value instead when that is not 0.
int32_t getItemByteParam7(const ITEM_DATA* item, int32_t charaId);
int32_t getItemByteParam8(const ITEM_DATA* item, int32_t charaId);
int32_t getItemByteParam9(const ITEM_DATA* item, int32_t charaId);
int32_t getItemByteParam10(const ITEM_DATA* item, int32_t charaId);
int32_t getItemByteParam12(const ITEM_DATA* item, int32_t charaId);
int32_t getItemByteParam13(const ITEM_DATA* item, int32_t charaId);
int32_t getItemByteParam14(const ITEM_DATA* item, int32_t charaId);
int32_t getItemByteParam15(const ITEM_DATA* item, int32_t charaId);
// Parameter 16 plus 17, 18 or 19 for kind 0, 1, 2 (16 alone for other kinds),
// each clamped into its own pair.
int32_t getItemByteParam16Sum(const ITEM_DATA* item, int32_t kind, int32_t charaId);
// Parameter 12 plus 13, 14 or 15 for kind 0, 1, 2 (12 alone for other kinds).
int32_t getItemByteParam12Sum(const ITEM_DATA* item, int32_t kind, int32_t charaId);
// Parameter 20 + kind for kind 0-7, 28 for kind 8; 0 for other kinds.
int32_t getItemByteParam20Row(const ITEM_DATA* item, int32_t kind, int32_t charaId);

// index 0-1: the instance's ability slots; 2-5: ability id (index - 2) % 2 of
// the category-115 record placed in socket (index - 2) / 2. 0 for none.
uint32_t getItemAbilityOrSocketAbility(const ITEM_DATA* item, int32_t index);
// The non-zero ability slots, then the abilities of the socket items.
struct ItemAbilityList {
  uint32_t ids[6] = {};
  int32_t count = 0;
};
void collectItemAbilities(ItemAbilityList* out, const ITEM_DATA* item);

// One level of a difficulty record: 8 bytes and a 32-bit value.
struct DIFFICULTY_ENTRY {
  uint8_t bytes[8];
  int32_t value;
};
static_assert(sizeof(DIFFICULTY_ENTRY) == 12);
// Finds the table-113 record whose key (second int32) equals key and copies
// its entry for level 0-4; false when the tables are not ready, the level is
// outside 0-4 or no record has the key.
bool findDifficultyEntry(DIFFICULTY_ENTRY* out, int32_t key, int32_t level);
