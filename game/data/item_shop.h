// Shops and their special offers. The stock lists come from sys table 109
// ("item_shop_data.dat"): 40-byte rows grouped by shop id, each naming an item
// and up to two script-state conditions and a quest whose progress must be
// flagged. A row is regular stock (slot -1) or a candidate of one of the 300
// special-offer slots that the progress block keeps; the daily refresh fills
// or empties those slots (refreshShopSpecialOffers).
//
// Everything here runs on the game-main thread; the condition reads go
// through the script-global getters, which read words atomically.
#pragma once

#include <cstddef>
#include <cstdint>

struct ITEM_DATA;

constexpr int32_t kShopTable = 109;
constexpr int32_t kShopRowSize = 40;
constexpr int32_t kShopSpecialSlotCount = 300;
constexpr uint16_t kShopConditionNone = 0x8000;

// One row of table 109 as stored.
struct SHOP_ITEM_ROW {
  int16_t shopId;           // 0
  uint8_t listType;         // 2: the list keeps the first qualifying row's value
  uint8_t category;         // 3
  int16_t number;           // 4
  uint16_t spare6;          // 6
  int32_t questId;          // 8: negative: none
  uint8_t area1;            // 12: 0-5, see checkShopRowConditions
  uint8_t spare13;          // 13
  uint16_t index1;          // 14: bit 15: no condition
  int32_t min1;             // 16
  int32_t max1;             // 20
  uint8_t spare24;          // 24
  uint8_t area2;            // 25
  uint16_t index2;          // 26
  int32_t min2;             // 28
  int32_t max2;             // 32
  int16_t specialSlot;      // 36: -1 regular stock, 0-299 a candidate of that slot
  uint16_t spare38;         // 38
};
static_assert(sizeof(SHOP_ITEM_ROW) == kShopRowSize);
static_assert(offsetof(SHOP_ITEM_ROW, questId) == 8 && offsetof(SHOP_ITEM_ROW, index1) == 14 &&
              offsetof(SHOP_ITEM_ROW, min1) == 16 && offsetof(SHOP_ITEM_ROW, area2) == 25 &&
              offsetof(SHOP_ITEM_ROW, index2) == 26 && offsetof(SHOP_ITEM_ROW, min2) == 28 &&
              offsetof(SHOP_ITEM_ROW, specialSlot) == 36);

// A shop's built stock, owned by the shop screen (freeShopItemList).
struct CShopItemList {
  const SHOP_ITEM_ROW* table = nullptr; // all rows of table 109
  ITEM_DATA* items = nullptr;           // from the system allocator, alignment 16
  int32_t rowCount = 0;
  int32_t itemCount = 0;
  uint8_t listType = 0;
};

// While set, refreshShopSpecialOffers does nothing (event commands set it
// around a change of time).
extern uint8_t shopRefreshSuppressed;

// Reads one condition value: area 0 work bytes, 1 script flags, 2 integer
// variables, 3 byte variables, 4 progress bits, 5 system variables; an index
// beyond its area, or an area above 5, reads 0.
int32_t readShopConditionValue(int32_t area, int32_t index);
// Condition 1 and condition 2 each hold when the index has bit 15 set, the
// area is above 5, or the value read is negative or within [minimum, maximum];
// then a quest id of 0 or more needs its progress flagged.
bool checkShopRowConditions(const SHOP_ITEM_ROW* row);

// Fills list with the stock of shopId: each qualifying regular row built in
// the middle of its ranges (no random draw), then a copy of the first
// qualifying special row's offer when its slot holds one. Frees what list held.
// Without the sys tables the shop has no rows.
void buildShopItemList(CShopItemList* list, int32_t shopId);
// Frees the built items.
void freeShopItemList(CShopItemList* list);

// The day's refresh: each shop whose offer slots hold an item has them
// emptied; any other shop with qualifying special rows gets one of them drawn
// (generator 0 of the shared table) into its slot.
void refreshShopSpecialOffers();
// Empties the special-offer slots named by every row of shopId.
void clearShopSpecialOffers(int32_t shopId);
// Copies item into slot (below 300), or empties the slot when item is invalid.
void setShopSpecialSlot(const ITEM_DATA* item, int32_t slot);
// Whether one of the 300 slots holds a valid item of that category and number.
bool isShopSpecialItem(int32_t category, int32_t itemNumber);
// Empties the slots of count collected rows.
void clearShopSpecialSlots(const SHOP_ITEM_ROW* const* rows, int32_t count);
// The offer in slot (0-299), or null.
ITEM_DATA* shopSpecialSlot(int32_t slot);
