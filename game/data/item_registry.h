// Item records by (category, item number) and the rules of categories.
//
// The registry is built from sys table 9 once the sys tables are ready (and
// again after server tuning has restored and replaced that table). It points
// into the table: up to 48 categories, each a run of master records sorted by
// item number, found by binary search; and an index of up to 1000 back-end
// item ids. Built and read on the game-main thread; readers on other threads
// only between builds.
#pragma once

#include <cstddef>
#include <cstdint>

struct ITEM_FIX_DATA;
struct ITEM_CATEGORY_DATA;
struct ITEM_DATA;

constexpr int32_t kItemCategoryCapacity = 48;
constexpr int32_t kItemBackendIndexCapacity = 1000;
constexpr int32_t kEnhanceLimitRecordSize = 12;

// One registered category: a run of master records in table order.
struct ITEM_CATEGORY_INDEX {
  uint16_t category;
  uint16_t count;
  const ITEM_FIX_DATA* first;
};

// One back-end id of the index.
struct ITEM_BACKEND_ID {
  int32_t backendId;
  uint16_t category;
  uint16_t number;
};

// (Re)builds the registry from sys table 9 (no table unless the sys tables
// are ready: then everything is empty). A 49th category is not entered (its
// records are unknown to every lookup) and the first one dropped is reported
// on the console once per build. False when no usable table was found.
bool buildItemCategoryRegistry();

// The registry as built.
int32_t itemCategoryCount();
const ITEM_CATEGORY_INDEX* itemCategoryIndex(int32_t index); // null outside
int32_t itemFixDataCount();
const ITEM_FIX_DATA* itemFixDataArray();
int32_t itemCategoryDataCount();
const ITEM_CATEGORY_DATA* itemCategoryDataArray();
// Entry 2 of table 9: a list of 32-bit values, kept with its count, unused.
int32_t itemValueListCount();
const uint32_t* itemValueList();
// The back-end id index, in table order (online services search it both ways).
int32_t itemBackendIdCount();
const ITEM_BACKEND_ID* itemBackendIds();
// Sys table 114 ("enhance_limit_over.dat") and its 12-byte record count.
const uint8_t* enhanceLimitTable();
int32_t enhanceLimitCount();

// Registry index of the category, or -1.
int32_t findItemCategory(int32_t category);
// Binary search of one category's records by item number; null for a null
// array, a count of 0 or less or a number outside the run.
const ITEM_FIX_DATA* findItemFixData(const ITEM_FIX_DATA* records, int32_t itemNumber, int32_t count);
const ITEM_FIX_DATA* getItemFixDataById(int32_t category, int32_t itemNumber);
const ITEM_FIX_DATA* getItemFixData(const ITEM_DATA* item); // null for null
bool isItemUnknown(int32_t category, int32_t itemNumber);
// isItemUnknown's negation, inline for loops over stores: a bit test while the
// registry's known-item table exists (numbers below 16384, categories 0-255).
namespace ItemKnownTable {
constexpr int32_t kNumbers = 16384;
constexpr int32_t kRowBytes = kNumbers / 8;
constexpr uint8_t kNoRow = 0xFF;
extern const uint8_t* bits;    // one row per registry entry; null: not built
extern const uint8_t* rows;    // 256 entries: the row of a category or kNoRow
// 256 entries: the bits of a category's numbers (an all-zero row for a
// category the registry lacks); every entry null while the table is not built.
extern const uint8_t* rowBits[256];
} // namespace ItemKnownTable
inline bool isItemKnown(int32_t category, int32_t itemNumber) {
  using namespace ItemKnownTable;
  // The common case in two dependent loads: the category's row, then its byte.
  if (static_cast<uint32_t>(category) <= 255 && static_cast<uint32_t>(itemNumber) < static_cast<uint32_t>(kNumbers)) {
    if (const uint8_t* rowOfBits = rowBits[category])
      return ((rowOfBits[itemNumber >> 3] >> (itemNumber & 7)) & 1) != 0;
  }
  if (bits == nullptr || static_cast<uint32_t>(category) > 255 || itemNumber >= kNumbers)
    return !isItemUnknown(category, itemNumber);
  const uint8_t row = rows[category];
  if (row == kNoRow || itemNumber < 0)
    return false;
  return ((bits[std::size_t(row) * kRowBytes + std::size_t(itemNumber) / 8] >> (itemNumber % 8)) & 1) != 0;
}
// True for null and for an item whose record is unknown.
bool isItemDataInvalid(const ITEM_DATA* item);
const ITEM_CATEGORY_DATA* getItemCategoryData(const ITEM_DATA* item);

// Category rules; each is false for a category the registry does not know.
bool isEquipmentCategory(int32_t category);      // 1-60: one item per instance
bool isWeaponCategory(int32_t category);         // 1-17
bool isOtherEquipmentCategory(int32_t category); // 51, 53, 54, 56-60
bool isStackableItem(int32_t category, int32_t itemNumber);
bool getItemFlagBit0(const ITEM_DATA* item);
bool getItemFlagBit1(const ITEM_DATA* item);
bool isExclusiveEquipment(const ITEM_DATA* item);

// Texts of the record's name and description; "" for an unknown item.
const char* getItemNameById(int32_t category, int32_t itemNumber);
const char* getItemDescriptionById(int32_t category, int32_t itemNumber);
// The name as shown ("name+7"), never more than size - 1 bytes, line feeds
// turned into blanks; invalid items show message 520401 (504102 for an unknown
// number 7000-7999 of a known category that has a unique number).
void getItemDisplayName(char* buffer, int32_t size, const ITEM_DATA* item);

uint32_t getItemPrice(const ITEM_DATA* item);
uint32_t getItemValue(const ITEM_DATA* item, bool withBonuses);
int32_t getItemPriceAtMap(const ITEM_DATA* item, bool withBonuses);
// True when the item needs no level or the level in the character's progress
// record (1 without one) reaches it.
bool meetsItemLevel(const ITEM_DATA* item, int32_t charaId);
// The kind for 1-6, 10-14 and 16-18, else 0.
int32_t normaliseWeaponKind(int32_t kind);
