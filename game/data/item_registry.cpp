#include "game/data/item_registry.h"

#include <cstdio>
#include <cstring>

#include "engine/core/tty.h"
#include "game/character/chr_progress_data.h"
#include "game/data/item_data.h"
#include "game/data/item_links.h"
#include "game/data/owned_items.h"
#include "game/data/message_table.h"
#include "game/data/sys_tables.h"
#include "system/file/offs3.h"
#include "system/memory/heap.h"

namespace {

constexpr int32_t kFixItemTable = 9;
constexpr int32_t kEnhanceLimitTable = 114;
constexpr int32_t kMessageInvalidItem = 520401;
constexpr int32_t kMessageUnknownUniqueItem = 504102;

struct Registry {
  ITEM_CATEGORY_INDEX categories[kItemCategoryCapacity] = {};
  int32_t categoryCount = 0;
  ITEM_BACKEND_ID backendIds[kItemBackendIndexCapacity] = {};
  int32_t backendIdCount = 0;
  const ITEM_FIX_DATA* fixData = nullptr;
  int32_t fixCount = 0;
  const ITEM_CATEGORY_DATA* categoryData = nullptr;
  int32_t categoryDataCount = 0;
  const uint32_t* valueList = nullptr;
  int32_t valueListCount = 0;
  const uint8_t* enhanceLimits = nullptr;
  int32_t enhanceLimitCount = 0;
  // The item numbers of fixData, in the same order: the lookups search these
  // 2-byte keys instead of striding through 212-byte records. Null when it
  // could not be had; the lookups then search the records.
  uint16_t* numbers = nullptr;
  // Which (category, number) pairs the lookups find, for numbers below
  // kKnownNumbers: one row of bits per registry entry, the row of a category
  // being the entry its search lands on. The stores test every slot with it.
  // Null when it could not be had; the tests then search.
  uint8_t* knownBits = nullptr;
  uint8_t categoryRow[256] = {};
};

constexpr int32_t kKnownNumbers = ItemKnownTable::kNumbers;
constexpr int32_t kKnownRowBytes = ItemKnownTable::kRowBytes;
constexpr uint8_t kNoRow = ItemKnownTable::kNoRow;

Registry g_registry;

} // namespace

const uint8_t* ItemKnownTable::bits = nullptr;
const uint8_t* ItemKnownTable::rows = g_registry.categoryRow;
const uint8_t* ItemKnownTable::rowBits[256] = {};

namespace {
// The bits of a category the registry lacks: no number is known.
const uint8_t kNoKnownNumbers[kKnownRowBytes] = {};
} // namespace

namespace {

// Entry i of table 9 when its bytes can be read as records of that alignment.
template <class Record>
const Record* tableEntry(const COffs3& table, int32_t i, int32_t* countOut) {
  *countOut = 0;
  const uint8_t* data = table.getByIndex(i, false);
  if (data == nullptr || reinterpret_cast<uintptr_t>(data) % alignof(Record) != 0)
    return nullptr;
  *countOut = table.getSize(i, false) / static_cast<int32_t>(sizeof(Record));
  return reinterpret_cast<const Record*>(data);
}

void buildKnownBits();

bool isWeaponCategoryNumber(int32_t category) { return category >= 1 && category <= 17; }
bool isEquipmentCategoryNumber(int32_t category) { return category >= 1 && category <= 60; }

} // namespace

bool buildItemCategoryRegistry() {
  Registry& r = g_registry;
  r.fixData = nullptr;
  r.fixCount = 0;
  r.categoryData = nullptr;
  r.categoryDataCount = 0;
  r.valueList = nullptr;
  r.valueListCount = 0;
  COffs3 table;
  const bool ready = sysTableState == kSysTableReady;
  if (ready && sysTableData[kFixItemTable] != nullptr && table.parse(sysTableData[kFixItemTable], sysTableSize[kFixItemTable])) {
    r.fixData = tableEntry<ITEM_FIX_DATA>(table, 0, &r.fixCount);
    r.categoryData = tableEntry<ITEM_CATEGORY_DATA>(table, 1, &r.categoryDataCount);
    r.valueList = tableEntry<uint32_t>(table, 2, &r.valueListCount);
  }

  r.categoryCount = 0;
  r.backendIdCount = 0;
  for (ITEM_CATEGORY_INDEX& entry : r.categories)
    entry.count = 0;
  bool dropped = false;
  ITEM_CATEGORY_INDEX* current = nullptr;
  for (int32_t i = 0; i < r.fixCount; ++i) {
    const ITEM_FIX_DATA& record = r.fixData[i];
    if (i == 0 || record.category != r.fixData[i - 1].category) {
      current = nullptr;
      if (r.categoryCount < kItemCategoryCapacity) {
        current = &r.categories[r.categoryCount++];
        *current = ITEM_CATEGORY_INDEX{record.category, 0, &record};
      } else if (!dropped) {
        dropped = true;
        Radad::ttyPrintf(0, "item registry full: category %u and later ones left out\n",
                         static_cast<unsigned>(record.category));
      }
    }
    if (current != nullptr)
      ++current->count;
    if (record.backendId >= 0 && r.backendIdCount < kItemBackendIndexCapacity)
      r.backendIds[r.backendIdCount++] = ITEM_BACKEND_ID{record.backendId, record.category, record.number};
  }

  if (r.numbers != nullptr)
    sysMemFree(r.numbers);
  r.numbers = nullptr;
  if (r.fixCount > 0)
    r.numbers = static_cast<uint16_t*>(sysMemAlloc(static_cast<size_t>(r.fixCount) * sizeof(uint16_t), 16, 0, -1));
  if (r.numbers != nullptr)
    for (int32_t i = 0; i < r.fixCount; ++i)
      r.numbers[i] = r.fixData[i].number;

  // The inventory lists hold copies whose validity depended on the old registry.
  freeItemList(5);
  freeItemList(6);

  buildKnownBits();

  r.enhanceLimits = ready ? sysTableData[kEnhanceLimitTable] : nullptr;
  r.enhanceLimitCount = ready ? sysTableSize[kEnhanceLimitTable] / kEnhanceLimitRecordSize : 0;
  return r.fixData != nullptr;
}

int32_t itemCategoryCount() { return g_registry.categoryCount; }
const ITEM_CATEGORY_INDEX* itemCategoryIndex(int32_t index) {
  return index >= 0 && index < g_registry.categoryCount ? &g_registry.categories[index] : nullptr;
}
int32_t itemFixDataCount() { return g_registry.fixCount; }
const ITEM_FIX_DATA* itemFixDataArray() { return g_registry.fixData; }
int32_t itemCategoryDataCount() { return g_registry.categoryDataCount; }
const ITEM_CATEGORY_DATA* itemCategoryDataArray() { return g_registry.categoryData; }
int32_t itemValueListCount() { return g_registry.valueListCount; }
const uint32_t* itemValueList() { return g_registry.valueList; }
int32_t itemBackendIdCount() { return g_registry.backendIdCount; }
const ITEM_BACKEND_ID* itemBackendIds() { return g_registry.backendIds; }
const uint8_t* enhanceLimitTable() { return g_registry.enhanceLimits; }
int32_t enhanceLimitCount() { return g_registry.enhanceLimitCount; }

int32_t findItemCategory(int32_t category) {
  const Registry& r = g_registry;
  if (r.categoryCount <= 0 || category < r.categories[0].category ||
      category > r.categories[r.categoryCount - 1].category)
    return -1;
  int32_t low = 0;
  int32_t high = r.categoryCount - 1;
  while (low <= high) {
    const int32_t middle = (low + high) / 2;
    const int32_t at = r.categories[middle].category;
    if (at == category)
      return middle;
    if (at < category)
      low = middle + 1;
    else
      high = middle - 1;
  }
  return -1;
}

const ITEM_FIX_DATA* findItemFixData(const ITEM_FIX_DATA* records, int32_t itemNumber, int32_t count) {
  if (records == nullptr || count <= 0 || itemNumber < records[0].number || itemNumber > records[count - 1].number)
    return nullptr;
  int32_t low = 0;
  int32_t high = count - 1;
  while (low <= high) {
    const int32_t middle = (low + high) / 2;
    const int32_t at = records[middle].number;
    if (at == itemNumber)
      return &records[middle];
    if (at < itemNumber)
      low = middle + 1;
    else
      high = middle - 1;
  }
  return nullptr;
}

const ITEM_FIX_DATA* getItemFixDataById(int32_t category, int32_t itemNumber) {
  const int32_t index = findItemCategory(category);
  if (index < 0)
    return nullptr;
  const ITEM_CATEGORY_INDEX& entry = g_registry.categories[index];
  if (g_registry.numbers == nullptr)
    return findItemFixData(entry.first, itemNumber, entry.count);
  // The same answer as findItemFixData: numbers are unique within a run.
  const uint16_t* numbers = g_registry.numbers + (entry.first - g_registry.fixData);
  int32_t count = entry.count;
  if (count <= 0 || itemNumber < numbers[0] || itemNumber > numbers[count - 1])
    return nullptr;
  const uint16_t* base = numbers;
  while (count > 1) {
    const int32_t half = count / 2;
    base = base[half] <= itemNumber ? base + half : base;
    count -= half;
  }
  return *base == itemNumber ? entry.first + (base - numbers) : nullptr;
}

const ITEM_FIX_DATA* getItemFixData(const ITEM_DATA* item) {
  return item != nullptr ? getItemFixDataById(item->category, item->number) : nullptr;
}

namespace {

// Fills the known-item bits from the lookups themselves, so both answer alike
// even for tables whose runs are split or out of order.
void buildKnownBits() {
  Registry& r = g_registry;
  ItemKnownTable::bits = nullptr;
  for (const uint8_t*& row : ItemKnownTable::rowBits)
    row = nullptr;
  if (r.knownBits != nullptr)
    sysMemFree(r.knownBits);
  r.knownBits = nullptr;
  for (int32_t c = 0; c < 256; ++c) {
    const int32_t index = findItemCategory(c);
    r.categoryRow[c] = index >= 0 ? static_cast<uint8_t>(index) : kNoRow;
  }
  if (r.categoryCount == 0)
    return;
  const size_t bytes = static_cast<size_t>(r.categoryCount) * kKnownRowBytes;
  r.knownBits = static_cast<uint8_t*>(sysMemAlloc(bytes, 16, 0, -1));
  if (r.knownBits == nullptr)
    return;
  std::memset(r.knownBits, 0, bytes);
  for (int32_t c = 0; c < 256; ++c) {
    if (r.categoryRow[c] == kNoRow)
      continue;
    const ITEM_CATEGORY_INDEX& entry = r.categories[r.categoryRow[c]];
    uint8_t* row = r.knownBits + static_cast<size_t>(r.categoryRow[c]) * kKnownRowBytes;
    for (int32_t i = 0; i < entry.count; ++i) {
      const int32_t number = entry.first[i].number;
      if (number < kKnownNumbers && findItemFixData(entry.first, number, entry.count) != nullptr)
        row[number / 8] = static_cast<uint8_t>(row[number / 8] | (1u << (number % 8)));
    }
  }
  ItemKnownTable::bits = r.knownBits;
  for (int32_t c = 0; c < 256; ++c) {
    ItemKnownTable::rowBits[c] = r.categoryRow[c] == kNoRow
                                     ? kNoKnownNumbers
                                     : r.knownBits + static_cast<size_t>(r.categoryRow[c]) * kKnownRowBytes;
  }
}

} // namespace

bool isItemUnknown(int32_t category, int32_t itemNumber) {
  if (g_registry.knownBits == nullptr || category < 0 || category > 255 || itemNumber >= kKnownNumbers)
    return getItemFixDataById(category, itemNumber) == nullptr;
  return !isItemKnown(category, itemNumber);
}

bool isItemDataInvalid(const ITEM_DATA* item) { return item == nullptr || !isItemKnown(item->category, item->number); }

const ITEM_CATEGORY_DATA* getItemCategoryData(const ITEM_DATA* item) {
  const Registry& r = g_registry;
  if (item == nullptr || findItemCategory(item->category) < 0 || r.categoryData == nullptr)
    return nullptr;
  int32_t low = 0;
  int32_t high = r.categoryDataCount - 1;
  while (low <= high) {
    const int32_t middle = (low + high) / 2;
    const int32_t at = r.categoryData[middle].category;
    if (at == item->category)
      return &r.categoryData[middle];
    if (at < item->category)
      low = middle + 1;
    else
      high = middle - 1;
  }
  return nullptr;
}

bool isEquipmentCategory(int32_t category) {
  return isEquipmentCategoryNumber(category) && findItemCategory(category) >= 0;
}

bool isWeaponCategory(int32_t category) { return isWeaponCategoryNumber(category) && findItemCategory(category) >= 0; }

bool isOtherEquipmentCategory(int32_t category) {
  const bool group = category == 51 || category == 53 || category == 54 || (category >= 56 && category <= 60);
  return group && findItemCategory(category) >= 0;
}

bool isStackableItem(int32_t category, int32_t itemNumber) {
  const ITEM_FIX_DATA* record = getItemFixDataById(category, itemNumber);
  if (record == nullptr || isEquipmentCategoryNumber(category))
    return false;
  switch (category) {
  case 116:
  case 121:
  case 150:
  case 151:
  case 152:
    return false;
  default:
    return (record->flags & kItemFlagStackable) != 0;
  }
}

bool getItemFlagBit0(const ITEM_DATA* item) {
  const ITEM_FIX_DATA* record = getItemFixData(item);
  return record != nullptr && (record->flags & kItemFlagMaterialA) != 0;
}

bool getItemFlagBit1(const ITEM_DATA* item) {
  const ITEM_FIX_DATA* record = getItemFixData(item);
  return record != nullptr && (record->flags & kItemFlagMaterialB) != 0;
}

bool isExclusiveEquipment(const ITEM_DATA* item) {
  const ITEM_FIX_DATA* record = getItemFixData(item);
  return record != nullptr && isEquipmentCategoryNumber(item->category) && (record->flags2 & kItemFlag2Exclusive) != 0;
}

const char* getItemNameById(int32_t category, int32_t itemNumber) {
  const ITEM_FIX_DATA* record = getItemFixDataById(category, itemNumber);
  return record != nullptr ? getMessageText(static_cast<int32_t>(record->nameId)) : "";
}

const char* getItemDescriptionById(int32_t category, int32_t itemNumber) {
  const ITEM_FIX_DATA* record = getItemFixDataById(category, itemNumber);
  const char* text = record != nullptr ? getMessageText(static_cast<int32_t>(record->descriptionId)) : nullptr;
  return text != nullptr ? text : "";
}

void getItemDisplayName(char* buffer, int32_t size, const ITEM_DATA* item) {
  if (buffer == nullptr || size <= 0)
    return;
  buffer[0] = '\0';
  const ITEM_FIX_DATA* record = getItemFixData(item);
  if (record == nullptr) {
    const bool uniqueUnknown = item != nullptr && findItemCategory(item->category) >= 0 && item->number >= 7000 &&
                               item->number <= 7999 && item->uniqueNumber != 0;
    std::snprintf(buffer, static_cast<size_t>(size), "%s",
                  getMessageText(uniqueUnknown ? kMessageUnknownUniqueItem : kMessageInvalidItem));
  } else {
    const char* name = getMessageText(static_cast<int32_t>(record->nameId));
    const int32_t plus = item->plus;
    const bool basePlusCategory = isWeaponCategory(item->category) || item->category == 45 || item->category == 52;
    const int32_t basePlus = basePlusCategory ? item->number / 1000 : -1;
    if (plus != 0)
      std::snprintf(buffer, static_cast<size_t>(size), "%s+%d", name, plus);
    else if (basePlus >= 1 && basePlus <= 5)
      std::snprintf(buffer, static_cast<size_t>(size), "%s+%d", name, basePlus);
    else
      std::snprintf(buffer, static_cast<size_t>(size), "%s", name);
  }
  for (char* c = buffer; *c != '\0'; ++c)
    if (*c == '\n')
      *c = ' ';
}

uint32_t getItemPrice(const ITEM_DATA* item) {
  const ITEM_FIX_DATA* record = getItemFixData(item);
  return record != nullptr ? record->price : 0;
}

uint32_t getItemValue(const ITEM_DATA* item, bool withBonuses) {
  const ITEM_FIX_DATA* record = getItemFixData(item);
  if (record == nullptr)
    return 0;
  if (!withBonuses || !isEquipmentCategory(item->category))
    return record->baseValue;
  // 32-bit arithmetic throughout, wrapping as the stored values do.
  uint32_t value = 2u * record->baseValue;
  for (uint16_t slot : item->abilitySlot)
    if (slot != 0)
      value += 8000u;
  int32_t effects[kItemEffectValueCount] = {};
  itemLinks().evaluateItemEffects(item, effects);
  effects[29] /= 200;
  for (int32_t n = 0; n < kItemEffectValueCount; ++n) {
    if (effects[n] == 0 || n == 32)
      continue;
    const uint32_t weight = n >= 20 && n <= 28 ? 30u : 200u;
    value += static_cast<uint32_t>(effects[n]) * weight;
  }
  return value;
}

int32_t getItemPriceAtMap(const ITEM_DATA* item, bool withBonuses) {
  const int32_t value = static_cast<int32_t>(getItemValue(item, withBonuses));
  return itemLinks().applyAreaDiscount(itemLinks().currentMapId(), value, 0);
}

bool meetsItemLevel(const ITEM_DATA* item, int32_t charaId) {
  const ITEM_FIX_DATA* record = getItemFixData(item);
  if (record == nullptr || record->requiredLevel <= 49)
    return true;
  const CHR_PROGRESS_DATA* progress = itemLinks().getChrProgressData(charaId);
  const int32_t level = progress != nullptr ? progress->tracks[0].level : 1;
  return level >= record->requiredLevel;
}

int32_t normaliseWeaponKind(int32_t kind) {
  const bool known = (kind >= 1 && kind <= 6) || (kind >= 10 && kind <= 14) || (kind >= 16 && kind <= 18);
  return known ? kind : 0;
}
