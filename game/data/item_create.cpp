#include "game/data/item_create.h"

#include <atomic>
#include <cmath>
#include <cstring>

#include "game/data/item_data.h"
#include "game/data/item_registry.h"
#include "game/data/limited_value.h"
#include "game/data/owned_items.h"
#include "game/data/sys_tables.h"
#include "system/math/math_helpers.h"
#include "system/math/vec_math.h"
#include "system/time/sys_rand.h"

namespace {

std::atomic<const uint8_t*> g_chrParam{nullptr};

constexpr int32_t kItemFactorOffset = 436;
constexpr int32_t kProficiencyFactorOffset = 440;

// ---- Little-endian reads of a record at a byte offset.
int16_t readI16(const void* record, int32_t offset) {
  int16_t v;
  std::memcpy(&v, static_cast<const uint8_t*>(record) + offset, sizeof v);
  return v;
}
uint16_t readU16(const void* record, int32_t offset) {
  uint16_t v;
  std::memcpy(&v, static_cast<const uint8_t*>(record) + offset, sizeof v);
  return v;
}
uint32_t readU32(const void* record, int32_t offset) {
  uint32_t v;
  std::memcpy(&v, static_cast<const uint8_t*>(record) + offset, sizeof v);
  return v;
}
int32_t readI32(const void* record, int32_t offset) { return static_cast<int32_t>(readU32(record, offset)); }
int8_t readI8(const void* record, int32_t offset) {
  return static_cast<int8_t>(static_cast<const uint8_t*>(record)[offset]);
}
float readF32(const void* record, int32_t offset) {
  float v;
  std::memcpy(&v, static_cast<const uint8_t*>(record) + offset, sizeof v);
  return v;
}

// float to int32 as the x86 truncating conversion gives it: the most
// negative value for NaN and anything out of range.
// ---- Where parameters live.

// Record offsets of the ranged word parameters and the byte ranges.
struct RangeAt {
  int32_t param;
  int32_t offset;
};
constexpr RangeAt kWordRanges[] = {{kItemParamLevel, 104}, {30, 108}, {31, 112}, {34, 48}, {35, 52}, {36, 90},
                                   {37, 94},               {38, 60},  {39, 64},  {40, 68}, {41, 72}, {42, 76},
                                   {43, 80},               {44, 84}};
constexpr RangeAt kByteRanges[] = {{0, 56}, {1, 58}, {2, 100}, {3, 98}, {4, 102}, {5, 88}};
// Bytes 6-28 copied from the record.
constexpr int32_t kCopiedByteOffset[23] = {116, 117, 118, 119, 120, 130, 125, 126, 127, 128, 121, 122,
                                           123, 124, 129, 131, 132, 133, 134, 135, 136, 137, 138};
constexpr int32_t kAbilityOffset[2] = {144, 152};
constexpr int32_t kSocketEntryOffset[2] = {160, 168};
constexpr int32_t kOneSocketChance = 196;
constexpr int32_t kTwoSocketChance = 200;

int16_t* wordField(ITEM_DATA* item, int32_t param) {
  return param == kItemParamLevel ? &item->level : &item->values16[param - 30];
}
int32_t wordValue(const ITEM_DATA* item, int32_t param) {
  return param == kItemParamLevel ? item->level : item->values16[param - 30];
}

void storeWord(ITEM_DATA* item, int32_t param, int32_t value) { setLimitedInt16(wordField(item, param), value); }
void storeByte(ITEM_DATA* item, int32_t param, int32_t value) { setLimitedS8Percent(&item->values8[param], value); }
void storeAbility(ITEM_DATA* item, int32_t slot, uint32_t id) {
  int16_t field = static_cast<int16_t>(item->abilitySlot[slot]);
  setLimitedAbilityId(&field, static_cast<int32_t>(id));
  item->abilitySlot[slot] = static_cast<uint16_t>(field);
}

// A range value by creation mode; the random modes draw with randomRange.
int32_t rangeValue(int32_t minimum, int32_t maximum, int32_t mode, int32_t minimumBonus, int32_t raise,
                   const CRandRef& random) {
  switch (mode) {
  case kItemCreateMaximum:
    return maximum;
  case kItemCreateMinimum:
    return minimum;
  case kItemCreateMiddle:
  case kItemCreateMiddlePlain:
    return (minimum + maximum) / 2;
  default:
    return randomRange(minimum, maximum, minimumBonus, raise, random);
  }
}

// The chance test of a slot: granted when the chance (truncated) plus the
// bonuses reaches 99, else when a draw 0-99 does not exceed it.
bool chanceGranted(float chance, int32_t bonus, const CRandRef& random) {
  const int32_t h = truncToInt(chance) + bonus;
  return !(h < 99 && random.getInt(0, 99) > h);
}

// Socket count from the two chances and one draw f (0 to 99.99).
int32_t socketCountFor(float one, float two, float f) {
  if (two != 0.0f && two > f)
    return 2;
  if (one != 0.0f && f < one + two)
    return 1;
  return 0;
}

// Moves value from [oldMin, oldMax] to the same relative place in [newMin,
// newMax]; a single-valued old range takes next's value unless that is 0;
// an all-zero new range keeps the value.
int32_t rescale(int32_t value, int32_t nextValue, int32_t oldMin, int32_t oldMax, int32_t newMin, int32_t newMax) {
  if (newMin == 0 && newMax == 0)
    return value;
  if (oldMin == oldMax)
    return nextValue != 0 ? nextValue : value;
  const float ratio = static_cast<float>(value - oldMin) / static_cast<float>(oldMax - oldMin);
  return truncToInt(static_cast<float>(newMin) + ratio * static_cast<float>(newMax - newMin));
}

float chrParamFloat(int32_t offset) {
  const uint8_t* constants = g_chrParam.load(std::memory_order_acquire);
  return constants != nullptr ? readF32(constants, offset) : 0.0f;
}

// ---- Category bounds.

int32_t clampPair(int32_t v, int32_t a, int32_t b) {
  const int32_t lo = a < b ? a : b;
  const int32_t hi = a < b ? b : a;
  return v < lo ? lo : v > hi ? hi : v;
}

enum class Pair : uint8_t { U16, I16, I8 };

// getItemDataParam of param clamped into the category's pair at offset; 0
// for a null, unknown or non-equipment item.
int32_t boundedParam(const ITEM_DATA* item, int32_t param, Pair pair, int32_t offset, int32_t charaId) {
  if (isItemDataInvalid(item) || !isEquipmentCategory(item->category))
    return 0;
  const int32_t v = getItemDataParam(item, param, charaId);
  const ITEM_CATEGORY_DATA* bounds = getItemCategoryData(item);
  if (bounds == nullptr)
    return v;
  switch (pair) {
  case Pair::U16:
    return clampPair(v, readU16(bounds, offset), readU16(bounds, offset + 2));
  case Pair::I16:
    return clampPair(v, readI16(bounds, offset), readI16(bounds, offset + 2));
  case Pair::I8:
    return clampPair(v, readI8(bounds, offset), readI8(bounds, offset + 1));
  }
  return v;
}

int32_t byteParam(const ITEM_DATA* item, int32_t param, int32_t offset, int32_t charaId) {
  return boundedParam(item, param, Pair::I8, offset, charaId);
}
int32_t wordParam(const ITEM_DATA* item, int32_t param, int32_t offset, int32_t charaId) {
  return boundedParam(item, param, Pair::I16, offset, charaId);
}

bool isEnhanceCategory(int32_t category) {
  return (category >= 1 && category <= 17) || category == 45 || category == 52;
}
int32_t plusRead0To99(const ITEM_DATA* item) { return item->plus > 99 ? 99 : item->plus; }

} // namespace

void setItemParamConstants(const uint8_t* chrParam) { g_chrParam.store(chrParam, std::memory_order_release); }

const uint8_t* itemParamConstants() { return g_chrParam.load(std::memory_order_acquire); }

int32_t randomRange(int32_t minimum, int32_t maximum, int32_t minimumBonus, int32_t raise, const CRandRef& random) {
  if (minimum == maximum)
    return maximum;
  int32_t lower = minimum + minimumBonus;
  if (lower >= maximum)
    return maximum;
  lower += raise * (maximum - lower) / 100;
  if (lower >= maximum)
    return maximum;
  return random.getInt(lower, maximum);
}

// ---------------------------------------------------------------- creation

bool createItemDataFromFix(ITEM_DATA* item, const CRandRef& random, int32_t category, int32_t number, int32_t mode,
                           int32_t minimumBonus, int32_t chanceBonus, const float4* luck, int32_t count,
                           bool* abilityGranted) {
  if (abilityGranted != nullptr)
    *abilityGranted = false;
  if (item == nullptr)
    return false;
  const ITEM_FIX_DATA* fix = getItemFixDataById(category, number);
  if (fix == nullptr)
    return false;
  initItemDataAs(item, category, number, count, true);
  if (isItemDataInvalid(item)) {
    initItemRecord(item);
    return false;
  }

  int32_t raise = 0;
  int32_t luckBonus[2] = {0, 0};
  if (luck != nullptr) {
    raise = static_cast<int32_t>(std::round(luck->x < 100.0f ? luck->x : 100.0f));
    luckBonus[0] = truncToInt(luck->y);
    luckBonus[1] = truncToInt(luck->z);
  }

  for (const RangeAt& r : kWordRanges)
    storeWord(item, r.param,
              rangeValue(readI16(fix, r.offset), readI16(fix, r.offset + 2), mode, minimumBonus, raise, random));
  for (const RangeAt& r : kByteRanges)
    storeByte(item, r.param,
              rangeValue(readI8(fix, r.offset), readI8(fix, r.offset + 1), mode, minimumBonus, raise, random));

  // Abilities granted by the mode alone.
  for (int32_t slot = 0; slot < 2; ++slot) {
    const float chance = readF32(fix, kAbilityOffset[slot]);
    const uint32_t id = readU32(fix, kAbilityOffset[slot] + 4);
    bool grant = false;
    if (mode == kItemCreateMaximum)
      grant = id != 0;
    else if (mode == kItemCreateMinimum || mode == kItemCreateMiddle)
      grant = id != 0 && chance >= 99.0f;
    storeAbility(item, slot, grant ? id : 0);
    if (grant && abilityGranted != nullptr)
      *abilityGranted = true;
  }

  storeWord(item, 32, readI16(fix, 38));
  storeWord(item, 33, readI16(fix, 40));
  for (int32_t i = 0; i < 23; ++i)
    storeByte(item, 6 + i, readI8(fix, kCopiedByteOffset[i]));
  item->appearanceId = fix->appearanceId;
  item->extra = fix->extraValue;

  const float one = readF32(fix, kOneSocketChance);
  const float two = readF32(fix, kTwoSocketChance);
  int32_t sockets = 0;
  if (one > 0.0f)
    sockets = socketCountFor(one, two, random.getFloat(99.99f));
  setItemSocketCount(item, sockets);

  if (mode != kItemCreateRandom)
    return true;

  for (int32_t slot = 0; slot < 2; ++slot) {
    const uint32_t id = readU32(fix, kAbilityOffset[slot] + 4);
    if (id == 0) {
      storeAbility(item, slot, 0);
      continue;
    }
    const bool grant = chanceGranted(readF32(fix, kAbilityOffset[slot]), luckBonus[slot] + chanceBonus, random);
    storeAbility(item, slot, grant ? id : 0);
    if (grant && abilityGranted != nullptr)
      *abilityGranted = true;
  }
  for (int32_t socket = 0; socket < getItemSocketCount(item); ++socket) {
    const int32_t at = kSocketEntryOffset[socket];
    const uint16_t minimum = readU16(fix, at + 4);
    item->sockets[socket] = -1;
    if (minimum == 0)
      continue;
    if (chanceGranted(readF32(fix, at), luckBonus[socket] + chanceBonus, random))
      setLimitedItemCount(&item->sockets[socket], random.getInt(minimum, readU16(fix, at + 6)));
  }
  return true;
}

void clampItemToRecord(ITEM_DATA* item) {
  const ITEM_FIX_DATA* fix = getItemFixData(item);
  if (fix == nullptr)
    return;
  if (isEquipmentCategory(item->category)) {
    for (const RangeAt& r : kWordRanges)
      storeWord(item, r.param, clampPair(wordValue(item, r.param), readI16(fix, r.offset), readI16(fix, r.offset + 2)));
    const int32_t base32 = readI16(fix, 38);
    const int32_t base33 = readI16(fix, 40);
    storeWord(item, 32, clampPair(item->values16[2], base32, 2 * base32 + 50));
    storeWord(item, 33, clampPair(item->values16[3], base33, 2 * base33 + 50));
    for (const RangeAt& r : kByteRanges)
      storeByte(item, r.param, clampPair(item->values8[r.param], readI8(fix, r.offset), readI8(fix, r.offset + 1)));
    for (int32_t i = 0; i < 23; ++i)
      storeByte(item, 6 + i, readI8(fix, kCopiedByteOffset[i]));
    item->appearanceId = fix->appearanceId;
  }
  for (int32_t slot = 0; slot < 2; ++slot) {
    const uint32_t id = readU32(fix, kAbilityOffset[slot] + 4);
    if (id == 0)
      storeAbility(item, slot, 0);
    else if (readF32(fix, kAbilityOffset[slot]) >= 99.0f)
      storeAbility(item, slot, id);
  }
  const float one = readF32(fix, kOneSocketChance);
  const float two = readF32(fix, kTwoSocketChance);
  if (one > 0.0f) {
    int32_t sockets = -1;
    if (two > 99.99f)
      sockets = 2;
    else if (one + two > 99.99f)
      sockets = 1;
    if (sockets >= 0 && sockets != getItemSocketCount(item)) {
      setItemSocketCount(item, sockets);
      for (int32_t slot = sockets; slot < 2; ++slot)
        item->clearSocket(slot);
    }
  }
}

// ---------------------------------------------------------------- enhancement

bool ITEM_DATA::enhanceFrom(const ITEM_DATA& next) {
  const ITEM_FIX_DATA* oldFix = getItemFixData(this);
  const ITEM_FIX_DATA* newFix = getItemFixData(&next);
  if (oldFix == nullptr || newFix == nullptr)
    return false;

  for (const RangeAt& r : kWordRanges) {
    if (r.param == 30 || r.param == 35)
      continue;
    const int32_t v = rescale(wordValue(this, r.param), wordValue(&next, r.param), readI16(oldFix, r.offset),
                              readI16(oldFix, r.offset + 2), readI16(newFix, r.offset), readI16(newFix, r.offset + 2));
    *wordField(this, r.param) = static_cast<int16_t>(v);
  }
  for (const RangeAt& r : kByteRanges) {
    const int32_t v = rescale(values8[r.param], next.values8[r.param], readI8(oldFix, r.offset),
                              readI8(oldFix, r.offset + 1), readI8(newFix, r.offset), readI8(newFix, r.offset + 1));
    values8[r.param] = static_cast<int8_t>(v);
  }
  values16[32 - 30] = next.values16[32 - 30];
  values16[33 - 30] = next.values16[33 - 30];
  values16[35 - 30] = next.values16[35 - 30];
  for (int32_t i = 6; i <= 28; ++i)
    values8[i] = next.values8[i];
  appearanceId = newFix->appearanceId;

  if (category == 52 && socketCount != 2) {
    CRandMT* shared = CRandMT::registered(0);
    const float f = shared != nullptr ? shared->getFloat(0.0f, 99.99f) : 0.0f;
    const float one = readF32(newFix, kOneSocketChance);
    const float two = readF32(newFix, kTwoSocketChance);
    if (two != 0.0f && two > f)
      setItemSocketCount(this, 2);
    else if (socketCount == 0 && one != 0.0f && f < one + two)
      setItemSocketCount(this, 1);
  }

  if (plus < 5) {
    const int32_t raised = number + 1000;
    LimitDetail::apply<int16_t>(&number, raised, raised < -1000, raised > 10000, 0, 10000, LimitReportKind::S16,
                                -1000, 10000);
    plus = static_cast<uint8_t>(number / 1000);
  } else {
    setLimitedByte99(&plus, plus + 1);
  }
  return true;
}

bool canUseAsMaterial(const ITEM_DATA* target, const ITEM_DATA* material) {
  if (isItemDataInvalid(target) || isItemDataInvalid(material) || target == material)
    return false;
  if (target->uniqueNumber != 0 && target->uniqueNumber == material->uniqueNumber)
    return false;
  if (!isEnhanceCategory(target->category) || !isEnhanceCategory(material->category))
    return false;
  if (isExclusiveEquipment(target))
    return false;
  if (!getItemFlagBit0(material) || !getItemFlagBit1(material) || isExclusiveEquipment(material) ||
      material->equippedBy != 0)
    return false;
  return plusRead0To99(target) < plusRead0To99(material);
}

bool ITEM_DATA::enhanceWithMaterial(const ITEM_DATA* material) {
  if (!canUseAsMaterial(this, material))
    return false;
  const ITEM_DATA kept = *this;
  const int32_t target = plusRead0To99(material) < 5 ? plusRead0To99(material) : 5;
  const CRandRef shared{nullptr, 0};
  while (plus < 5 && plus < target) {
    ITEM_DATA next{};
    if (!createItemDataFromFix(&next, shared, category, number + 1000, kItemCreateRandom, 0, 0, nullptr, 1, nullptr))
      break;
    const uint8_t before = plus;
    if (!enhanceFrom(next) || plus <= before)
      break;
  }
  setLimitedByte99(&plus, plusRead0To99(material));
  if (removeOwnedItem(material, 1, true) != 0) {
    if (getItemFixData(&kept) != nullptr)
      *this = kept;
    else
      initItemRecord(this);
    return false;
  }
  return true;
}

void copyItemParameter(ITEM_DATA* item, const ITEM_DATA* source, int32_t index) {
  if (item == nullptr || source == nullptr || index < 0 || index >= kItemParamCount)
    return;
  if (index < kItemParamLevel)
    storeByte(item, index, source->values8[index]);
  else
    storeWord(item, index, wordValue(source, index));
}

// ---------------------------------------------------------------- parameters

int32_t getItemDataParam(const ITEM_DATA* item, int32_t index, int32_t charaId) {
  if (item == nullptr)
    return 0;
  int32_t raw = 0;
  if (index >= 0 && index < kItemParamLevel)
    raw = item->values8[index];
  else if (index == kItemParamLevel)
    raw = item->level * 100;
  else if (index > kItemParamLevel && index < kItemParamCount)
    raw = item->values16[index - 30];

  float value = static_cast<float>(raw);
  if (!isItemDataInvalid(item) && (item->flags & kItemDataGlobalFactor) != 0) {
    value = value * chrParamFloat(kItemFactorOffset);
  } else {
    const int32_t proficiency = charaId != 0 && item->owner == charaId ? item->proficiency : 0;
    value = value + value * chrParamFloat(kProficiencyFactorOffset) * static_cast<float>(proficiency) / 10000.0f;
  }

  const int32_t plusValue = getItemPlusValue(item);
  if (plusValue < 6)
    return truncToInt(value);
  float factor = 100.0f;
  const uint8_t* limits = enhanceLimitTable();
  if (limits != nullptr && plusValue < enhanceLimitCount())
    factor = readF32(limits, plusValue * kEnhanceLimitRecordSize + (index >= 32 && index <= 35 ? 4 : 8));
  const int32_t scaled = truncToInt(static_cast<float>(truncToInt(value)) * factor / 100.0f + 0.9001f);
  if (index < kItemParamLevel)
    return clampPair(scaled, -128, 127);
  if (index == kItemParamLevel)
    return scaled;
  return clampPair(scaled, -32768, 32767);
}

int32_t getItemWordParam32(const ITEM_DATA* item, int32_t charaId) {
  return boundedParam(item, 32, Pair::U16, 4, charaId);
}
int32_t getItemWordParam33(const ITEM_DATA* item, int32_t charaId) {
  return boundedParam(item, 33, Pair::U16, 8, charaId);
}
int32_t getItemWordParam34(const ITEM_DATA* item, int32_t charaId) { return wordParam(item, 34, 20, charaId); }
int32_t getItemWordParam35(const ITEM_DATA* item, int32_t charaId) { return wordParam(item, 35, 24, charaId); }
float getItemParam36Rate(const ITEM_DATA* item, int32_t charaId) {
  return static_cast<float>(wordParam(item, 36, 62, charaId)) / 100.0f;
}
int32_t getItemWordParam37(const ITEM_DATA* item, int32_t charaId) { return wordParam(item, 37, 66, charaId); }
int32_t getItemLevelParam(const ITEM_DATA* item, int32_t charaId) {
  if (isItemDataInvalid(item) || !isEquipmentCategory(item->category))
    return 0;
  const int32_t v = getItemDataParam(item, kItemParamLevel, charaId);
  const ITEM_CATEGORY_DATA* bounds = getItemCategoryData(item);
  if (bounds == nullptr)
    return v;
  return clampPair(v, readI16(bounds, 76) * 100, readI16(bounds, 78) * 100);
}
int32_t getItemWordParam30(const ITEM_DATA* item, int32_t charaId) { return wordParam(item, 30, 80, charaId); }
int32_t getItemWordParam31(const ITEM_DATA* item, int32_t charaId) { return wordParam(item, 31, 80, charaId); }
int32_t getItemWordParam38(const ITEM_DATA* item, int32_t charaId) { return wordParam(item, 38, 32, charaId); }
int32_t getItemWordParam39(const ITEM_DATA* item, int32_t charaId) { return wordParam(item, 39, 36, charaId); }
int32_t getItemWordParam40(const ITEM_DATA* item, int32_t charaId) { return wordParam(item, 40, 40, charaId); }
int32_t getItemWordParam41(const ITEM_DATA* item, int32_t charaId) { return wordParam(item, 41, 44, charaId); }
int32_t getItemWordParam42(const ITEM_DATA* item, int32_t charaId) { return wordParam(item, 42, 48, charaId); }
int32_t getItemWordParam43(const ITEM_DATA* item, int32_t charaId) { return wordParam(item, 43, 52, charaId); }
int32_t getItemWordParam44(const ITEM_DATA* item, int32_t charaId) { return wordParam(item, 44, 56, charaId); }
int32_t getItemByteParam0(const ITEM_DATA* item, int32_t charaId) { return byteParam(item, 0, 28, charaId); }
int32_t getItemByteParam1(const ITEM_DATA* item, int32_t charaId) { return byteParam(item, 1, 30, charaId); }
int32_t getItemByteParam2(const ITEM_DATA* item, int32_t charaId) { return byteParam(item, 2, 72, charaId); }
int32_t getItemByteParam3(const ITEM_DATA* item, int32_t charaId) { return byteParam(item, 3, 70, charaId); }
int32_t getItemByteParam4(const ITEM_DATA* item, int32_t charaId) { return byteParam(item, 4, 74, charaId); }
int32_t getItemByteParam5(const ITEM_DATA* item, int32_t charaId) { return byteParam(item, 5, 60, charaId); }
int32_t getItemByteParam6(const ITEM_DATA* item, int32_t charaId) { return byteParam(item, 6, 84, charaId); }
int32_t getItemByteParam7(const ITEM_DATA* item, int32_t charaId) {
  const int32_t v6 = getItemByteParam6(item, charaId);
  return v6 != 0 ? v6 : byteParam(item, 7, 86, charaId);
}
int32_t getItemByteParam8(const ITEM_DATA* item, int32_t charaId) {
  const int32_t v6 = getItemByteParam6(item, charaId);
  return v6 != 0 ? v6 : byteParam(item, 8, 88, charaId);
}
int32_t getItemByteParam9(const ITEM_DATA* item, int32_t charaId) {
  const int32_t v6 = getItemByteParam6(item, charaId);
  return v6 != 0 ? v6 : byteParam(item, 9, 90, charaId);
}
int32_t getItemByteParam10(const ITEM_DATA* item, int32_t charaId) { return byteParam(item, 10, 92, charaId); }
int32_t getItemByteParam12(const ITEM_DATA* item, int32_t charaId) { return byteParam(item, 12, 104, charaId); }
int32_t getItemByteParam13(const ITEM_DATA* item, int32_t charaId) { return byteParam(item, 13, 106, charaId); }
int32_t getItemByteParam14(const ITEM_DATA* item, int32_t charaId) { return byteParam(item, 14, 108, charaId); }
int32_t getItemByteParam15(const ITEM_DATA* item, int32_t charaId) { return byteParam(item, 15, 110, charaId); }
int32_t getItemByteParam16Sum(const ITEM_DATA* item, int32_t kind, int32_t charaId) {
  const int32_t first = byteParam(item, 16, 96, charaId);
  if (kind < 0 || kind > 2)
    return first;
  return first + byteParam(item, 17 + kind, 98 + 2 * kind, charaId);
}
int32_t getItemByteParam12Sum(const ITEM_DATA* item, int32_t kind, int32_t charaId) {
  const int32_t first = byteParam(item, 12, 104, charaId);
  if (kind < 0 || kind > 2)
    return first;
  return first + byteParam(item, 13 + kind, 106 + 2 * kind, charaId);
}
int32_t getItemByteParam20Row(const ITEM_DATA* item, int32_t kind, int32_t charaId) {
  if (kind >= 0 && kind <= 7)
    return byteParam(item, 20 + kind, 112 + 2 * kind, charaId);
  if (kind == 8)
    return byteParam(item, 28, 128, charaId);
  return 0;
}

// ---------------------------------------------------------------- abilities

uint32_t getItemAbilityOrSocketAbility(const ITEM_DATA* item, int32_t index) {
  if (item == nullptr || index < 0 || index > 5)
    return 0;
  if (index < 2)
    return item->abilitySlot[index];
  const int32_t socket = (index - 2) / 2;
  const ITEM_FIX_DATA* socketFix = getItemFixDataById(115, item->sockets[socket]);
  if (socketFix == nullptr)
    return 0;
  return readU32(socketFix, kAbilityOffset[(index - 2) % 2] + 4);
}

void collectItemAbilities(ItemAbilityList* out, const ITEM_DATA* item) {
  out->count = 0;
  for (int32_t index = 0; index < 6; ++index) {
    const uint32_t id = getItemAbilityOrSocketAbility(item, index);
    if (id != 0)
      out->ids[out->count++] = id;
  }
}

// ---------------------------------------------------------------- difficulty

bool findDifficultyEntry(DIFFICULTY_ENTRY* out, int32_t key, int32_t level) {
  const uint8_t* table = getSysTable(kDifficultyTable);
  if (table == nullptr || level < 0 || level > 4)
    return false;
  const int32_t records = sysTableSize[kDifficultyTable] / kDifficultyRecordSize;
  for (int32_t i = 0; i < records; ++i) {
    const uint8_t* record = table + static_cast<std::size_t>(i) * kDifficultyRecordSize;
    if (readI32(record, 4) != key)
      continue;
    std::memcpy(out->bytes, record + 8 + 12 * level, 8);
    out->value = readI32(record, 8 + 12 * level + 8);
    return true;
  }
  return false;
}
