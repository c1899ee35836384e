#include "game/data/item_shop.h"

#include <cstring>
#include <vector>

#include "game/data/item_create.h"
#include "game/data/item_data.h"
#include "game/data/item_links.h"
#include "game/data/item_registry.h"
#include "game/data/owned_items.h"
#include "game/data/sys_tables.h"
#include "game/event/script_globals.h"
#include "system/memory/heap.h"
#include "system/time/sys_rand.h"

uint8_t shopRefreshSuppressed = 0;

namespace {

// The rows of table 109 (null and 0 without the sys tables).
const SHOP_ITEM_ROW* shopRows(int32_t* count) {
  const uint8_t* table = getSysTable(kShopTable);
  if (table == nullptr || sysTableSize[kShopTable] < kShopRowSize) {
    *count = 0;
    return nullptr;
  }
  *count = sysTableSize[kShopTable] / kShopRowSize;
  return reinterpret_cast<const SHOP_ITEM_ROW*>(table);
}

bool conditionHolds(uint8_t area, uint16_t index, int32_t minimum, int32_t maximum) {
  if ((index & kShopConditionNone) != 0 || area > 5)
    return true;
  const int32_t value = readShopConditionValue(area, index);
  return value < 0 || (value >= minimum && value <= maximum);
}

bool isSpecialRow(const SHOP_ITEM_ROW& row) { return row.specialSlot != -1; }

bool slotHoldsOffer(int32_t slot) {
  const ITEM_DATA* offer = shopSpecialSlot(slot);
  return offer != nullptr && !isItemDataInvalid(offer);
}

void emptySlot(int32_t slot) {
  if (ITEM_DATA* offer = shopSpecialSlot(slot))
    initItemRecord(offer);
}

} // namespace

int32_t readShopConditionValue(int32_t area, int32_t index) {
  switch (area) {
  case 0: return getScriptWorkByte(index);
  case 1: return getScriptFlag(index) ? 1 : 0;
  case 2: return getScriptVar(index);
  case 3: return getScriptByteVar(index);
  case 4: return getProgressBit(index) ? 1 : 0;
  case 5: return getScriptSysVar(index);
  default: return 0;
  }
}

bool checkShopRowConditions(const SHOP_ITEM_ROW* row) {
  if (!conditionHolds(row->area1, row->index1, row->min1, row->max1))
    return false;
  if (!conditionHolds(row->area2, row->index2, row->min2, row->max2))
    return false;
  return row->questId < 0 || itemLinks().isQuestProgressFlagged(row->questId);
}

ITEM_DATA* shopSpecialSlot(int32_t slot) {
  if (slot < 0 || slot >= kShopSpecialSlotCount)
    return nullptr;
  return &ownedItemStores().specialOffers[slot];
}

void buildShopItemList(CShopItemList* list, int32_t shopId) {
  freeShopItemList(list);
  int32_t rowCount = 0;
  const SHOP_ITEM_ROW* rows = shopRows(&rowCount);
  list->table = rows;
  list->rowCount = rowCount;
  list->itemCount = 0;
  list->listType = 0;

  // First pass: count the regular stock and find the first special row whose
  // slot holds an offer. The qualifying rows are kept so the conditions are
  // read once.
  std::vector<const SHOP_ITEM_ROW*> regular;
  int32_t special = -1;
  for (int32_t i = 0; i < rowCount; ++i) {
    const SHOP_ITEM_ROW& row = rows[i];
    if (row.shopId != shopId || !checkShopRowConditions(&row))
      continue;
    if (!isSpecialRow(row)) {
      regular.push_back(&row);
    } else if (special < 0 && slotHoldsOffer(row.specialSlot)) {
      special = row.specialSlot;
    } else {
      continue;
    }
    if (list->listType == 0)
      list->listType = row.listType;
  }

  const int32_t total = static_cast<int32_t>(regular.size()) + (special >= 0 ? 1 : 0);
  if (total == 0)
    return;
  list->items = static_cast<ITEM_DATA*>(sysMemAlloc(sizeof(ITEM_DATA) * static_cast<size_t>(total), 16, 0, -1));
  if (list->items == nullptr)
    return;
  for (int32_t i = 0; i < total; ++i)
    initItemRecord(&list->items[i]);

  const CRandRef zeroed{};
  for (const SHOP_ITEM_ROW* row : regular) {
    createItemDataFromFix(&list->items[list->itemCount], zeroed, row->category, row->number, kItemCreateMiddle, 0, 0,
                          nullptr, 1, nullptr);
    ++list->itemCount;
  }
  if (special >= 0) {
    list->items[list->itemCount] = *shopSpecialSlot(special);
    ++list->itemCount;
  }
}

void freeShopItemList(CShopItemList* list) {
  if (list->items != nullptr)
    sysMemFree(list->items);
  list->items = nullptr;
  list->itemCount = 0;
}

void refreshShopSpecialOffers() {
  if (shopRefreshSuppressed != 0)
    return;
  int32_t rowCount = 0;
  const SHOP_ITEM_ROW* rows = shopRows(&rowCount);
  if (rows == nullptr)
    return;
  std::vector<const SHOP_ITEM_ROW*> collected;
  for (int32_t i = 0; i < rowCount; ++i) {
    if (i > 0 && rows[i].shopId == rows[i - 1].shopId)
      continue;
    const int16_t shopId = rows[i].shopId;
    collected.clear();
    for (int32_t j = 0; j < rowCount; ++j)
      if (rows[j].shopId == shopId && isSpecialRow(rows[j]) && checkShopRowConditions(&rows[j]))
        collected.push_back(&rows[j]);
    if (collected.empty())
      continue;
    bool offered = false;
    for (const SHOP_ITEM_ROW* row : collected)
      offered = offered || slotHoldsOffer(row->specialSlot);
    if (offered) {
      clearShopSpecialSlots(collected.data(), static_cast<int32_t>(collected.size()));
      continue;
    }
    CRandMT* generator = CRandMT::registered(0);
    const int32_t pick = generator != nullptr ? generator->getInt(0, static_cast<int32_t>(collected.size()) - 1) : 0;
    if (pick < 0 || pick >= static_cast<int32_t>(collected.size()))
      continue;
    const SHOP_ITEM_ROW* row = collected[static_cast<size_t>(pick)];
    ITEM_DATA item;
    initItemRecord(&item);
    createItemDataFromFix(&item, CRandRef{}, row->category, row->number, kItemCreateRandom, 0, 0, nullptr, 1,
                          nullptr);
    if (row->specialSlot >= 0)
      setShopSpecialSlot(&item, row->specialSlot);
  }
}

void clearShopSpecialOffers(int32_t shopId) {
  int32_t rowCount = 0;
  const SHOP_ITEM_ROW* rows = shopRows(&rowCount);
  for (int32_t i = 0; i < rowCount; ++i)
    if (rows[i].shopId == shopId)
      emptySlot(rows[i].specialSlot);
}

void setShopSpecialSlot(const ITEM_DATA* item, int32_t slot) {
  ITEM_DATA* target = shopSpecialSlot(slot);
  if (target == nullptr)
    return;
  if (isItemDataInvalid(item))
    initItemRecord(target);
  else
    *target = *item;
}

bool isShopSpecialItem(int32_t category, int32_t itemNumber) {
  for (int32_t slot = 0; slot < kShopSpecialSlotCount; ++slot) {
    const ITEM_DATA* offer = shopSpecialSlot(slot);
    if (offer->category == category && offer->number == itemNumber && !isItemDataInvalid(offer))
      return true;
  }
  return false;
}

void clearShopSpecialSlots(const SHOP_ITEM_ROW* const* rows, int32_t count) {
  for (int32_t i = 0; i < count; ++i)
    emptySlot(rows[i]->specialSlot);
}
