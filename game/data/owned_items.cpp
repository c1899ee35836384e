#include "game/data/owned_items.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "game/character/chr_progress_data.h"
#include "game/data/item_data.h"
#include "game/data/item_links.h"
#include "game/data/item_registry.h"
#include "game/data/limited_value.h"
#include "system/memory/heap.h"

uint8_t itemChangeFrames = 0;
uint8_t moneyChangeFrames = 0;

namespace {

constexpr uint8_t kChangeMarkFrames = 3;
constexpr int32_t kTrophyEquipmentRecord = 36;
constexpr int32_t kTrophyMoney = 37;
constexpr int32_t kMoneyTrophyThreshold = 999999;
constexpr int32_t kMaxCharaId = 59999;
constexpr int32_t kMaxProficiency = 10000;

// This module's own stores, used until the progress block binds its own.
struct OwnStores {
  ITEM_DATA mainBag[kMainBagSlots];
  ITEM_DATA store1[kStore1Slots];
  ITEM_DATA overflow[kOverflowSlots];
  ITEM_DATA specialOffers[kSpecialOfferSlots];
  int32_t money = kMoneyAfterReset;
  uint8_t keyBits[kKeyItemBytes] = {};
  uint32_t uidCounter = 0;
  uint8_t onlineItemCounters[kOnlineItemCounterCount * 8] = {};
};

struct ItemList {
  ITEM_DATA* items = nullptr;
  int32_t count = 0;
};

struct State {
  OwnStores own;
  OwnedItemStores stores;
  ItemList lists[3]; // kinds 5, 6, 7
};

State& state() {
  static State* s = [] {
    State* made = new State;
    for (ITEM_DATA& item : made->own.mainBag) initItemRecord(&item);
    for (ITEM_DATA& item : made->own.store1) initItemRecord(&item);
    for (ITEM_DATA& item : made->own.overflow) initItemRecord(&item);
    for (ITEM_DATA& item : made->own.specialOffers) initItemRecord(&item);
    made->stores = OwnedItemStores{made->own.mainBag, made->own.store1, made->own.overflow, made->own.specialOffers,
                                   &made->own.money, made->own.keyBits, &made->own.uidCounter,
                                   made->own.onlineItemCounters};
    return made;
  }();
  return *s;
}

const OwnedItemStores& stores() { return state().stores; }

ItemList* listOf(int32_t kind) { return kind >= 5 && kind <= 7 ? &state().lists[kind - 5] : nullptr; }

bool known(const ITEM_DATA& item) { return isItemKnown(item.category, item.number); }
// isSameItemData for two instances known to be valid.
bool sameKnownItem(const ITEM_DATA& a, const ITEM_DATA& b, bool compareParameters, bool compareIdentity);
// sameKnownItem with its first test (the categories) in line, so a scan past
// other categories makes no call.
inline bool sameKnownItemQuick(const ITEM_DATA& a, const ITEM_DATA& b, bool compareParameters, bool compareIdentity) {
  return a.category == b.category && sameKnownItem(a, b, compareParameters, compareIdentity);
}

// One pass over a packed array: the first slot equal to item (skipping worn
// slots when asked; -1 none), the end of the packed run and how many items
// take room (all of them, or with onlyBagOccupying those that occupy the bag).
struct ArrayScan {
  int32_t match = -1;
  int32_t end = 0;
  int32_t occupying = 0;
};
ArrayScan scanArray(const ITEM_DATA* array, int32_t count, const ITEM_DATA* item, bool compareParameters,
                    bool compareIdentity, bool skipEquipped, bool onlyBagOccupying) {
  ArrayScan scan;
  int32_t i = 0;
  for (; i < count; ++i) {
    const ITEM_DATA& slot = array[i];
    if (!known(slot))
      break;
    if (!onlyBagOccupying || (slot.equippedBy < 2 && !isExclusiveEquipment(&slot)))
      ++scan.occupying;
    if (item != nullptr && scan.match < 0 && !(skipEquipped && slot.equippedBy != 0) &&
        sameKnownItemQuick(slot, *item, compareParameters, compareIdentity))
      scan.match = i;
  }
  scan.end = i;
  return scan;
}
bool equipment(const ITEM_DATA& item) { return isEquipmentCategory(item.category); }
bool isKeyItem(const ITEM_DATA& item) {
  return (item.category == 112 || item.category == 113) && findItemCategory(item.category) >= 0;
}
bool paidWithUid(const ITEM_DATA& item) {
  return item.number >= 7000 && item.number <= 7999 && item.uniqueNumber != 0;
}

// Index of the known instance with that unique number, -1 when none.
int32_t findUid(const ITEM_DATA* array, int32_t count, uint32_t uid, bool paidOnly) {
  if (array == nullptr || uid == 0)
    return -1;
  for (int32_t i = 0; i < count; ++i) {
    if (!known(array[i]))
      break;
    if (array[i].uniqueNumber == uid && (!paidOnly || paidWithUid(array[i])))
      return i;
  }
  return -1;
}

bool anySlotHasUid(const ITEM_DATA* array, int32_t count, uint32_t uid) {
  if (array == nullptr)
    return false;
  for (int32_t i = 0; i < count; ++i)
    if (array[i].uniqueNumber == uid)
      return true;
  return false;
}

// Clears equipped-by, the spare word and the proficiency of an instance entering a store.
void clearCarriedState(ITEM_DATA& item) {
  item.equippedBy = 0;
  item.spare78 = 0;
  item.proficiency = 0;
}

void markItemsChanged() { itemChangeFrames = kChangeMarkFrames; }

void unlockWeaponCostume(const ITEM_DATA& item) {
  const ITEM_FIX_DATA* record = getItemFixData(&item);
  if (record != nullptr && isWeaponCategory(item.category))
    itemLinks().unlockCostume(0, record->costumeId, 3, item.category, record->appearanceId);
}

int32_t ownedCountAfterRemoval(const ITEM_DATA& item) {
  if (equipment(item))
    return collectItemUids(nullptr, 0, item.category, item.number, false);
  return getOwnedItemCount(item.category, item.number);
}

constexpr int32_t kItemNumberLimit = 10000;

// removeFromArray of a stackable item on the main bag, and through owned the
// count ownedCountAfterRemoval then gives, in one pass: the slots before the
// stack are known and did not match, and removing the stack moves none of
// them, so the count's search picks up where the removal found the stack.
int32_t removeStackFromBag(ITEM_DATA* bag, const ITEM_DATA* item, int32_t n, int32_t* owned) {
  const int32_t stack = findItemDataInArray(bag, kMainBagSlots, item, false, false, false);
  if (stack < 0 || n <= 0) {
    *owned = stack >= 0 ? getItemDataCount(&bag[stack]) : 0;
    return n;
  }
  const int32_t had = getItemDataCount(&bag[stack]);
  if (had - n > 0) {
    setItemDataCount(&bag[stack], had - n);
    *owned = getItemDataCount(&bag[stack]);
    return 0;
  }
  removeItemAt(bag, kMainBagSlots, stack, true, true);
  const int32_t next = findItemDataInArray(bag + stack, kMainBagSlots - stack, item, false, false, false);
  *owned = next >= 0 ? getItemDataCount(&bag[stack + next]) : 0;
  return n - had;
}

// removeFromArray of an equipment item on the main bag, and through owned
// the count collectItemUids then gives, in one pass: the removal's scan
// counts the instances it passes, which no later removal moves; the slots
// from where it stopped are counted after it. Removing a worn item runs the
// equipment-change callbacks, which may touch the bag: then the whole bag is
// counted again.
int32_t removeEquipmentFromBag(ITEM_DATA* bag, const ITEM_DATA* item, int32_t n, bool requireIdentity,
                               int32_t* owned) {
  const int32_t category = item->category;
  const int32_t number = item->number;
  int32_t remaining = n;
  int32_t counted = 0;
  bool ranCallbacks = false;
  int32_t i = 0;
  while (remaining > 0 && i < kMainBagSlots) {
    ITEM_DATA& slot = bag[i];
    if (!known(slot))
      break;
    const bool match = item->uniqueNumber != 0 ? slot.uniqueNumber == item->uniqueNumber
                                               : sameKnownItemQuick(slot, *item, !requireIdentity, true);
    if (match) {
      ranCallbacks = ranCallbacks || slot.equippedBy != 0;
      removeItemAt(bag, kMainBagSlots, i, true, true); // the next slot moves to i
      --remaining;
    } else {
      counted += slot.category == category && slot.number == number ? 1 : 0;
      ++i;
    }
  }
  if (ranCallbacks) {
    *owned = collectItemUids(nullptr, 0, category, number, false);
    return remaining;
  }
  for (; i < kMainBagSlots; ++i) {
    const ITEM_DATA& slot = bag[i];
    if (slot.category == category && slot.number == number && known(slot))
      ++counted;
  }
  *owned = counted;
  return remaining;
}

} // namespace

// ---------------------------------------------------------------- binding

void bindOwnedItemStores(const OwnedItemStores& given) {
  State& s = state();
  const OwnedItemStores own{s.own.mainBag, s.own.store1,       s.own.overflow,   s.own.specialOffers,
                            &s.own.money,  s.own.keyBits,      &s.own.uidCounter, s.own.onlineItemCounters};
  OwnedItemStores& b = s.stores;
  b.mainBag = given.mainBag != nullptr ? given.mainBag : own.mainBag;
  b.store1 = given.store1 != nullptr ? given.store1 : own.store1;
  b.overflow = given.overflow != nullptr ? given.overflow : own.overflow;
  b.specialOffers = given.specialOffers != nullptr ? given.specialOffers : own.specialOffers;
  b.money = given.money != nullptr ? given.money : own.money;
  b.keyBits = given.keyBits != nullptr ? given.keyBits : own.keyBits;
  b.uidCounter = given.uidCounter != nullptr ? given.uidCounter : own.uidCounter;
  b.onlineItemCounters = given.onlineItemCounters != nullptr ? given.onlineItemCounters : own.onlineItemCounters;
}

const OwnedItemStores& ownedItemStores() { return stores(); }

// ---------------------------------------------------------------- instances

void initItemRecord(ITEM_DATA* item) {
  if (item == nullptr)
    return;
  std::memset(static_cast<void*>(item), 0, sizeof(ITEM_DATA));
  item->appearanceId = 0xFFFF;
  item->sockets[0] = -1;
  item->sockets[1] = -1;
}

void initItemDataAs(ITEM_DATA* item, int32_t category, int32_t number, int32_t count, bool withUid) {
  if (item == nullptr)
    return;
  initItemRecord(item);
  setLimitedByte255(&item->category, static_cast<uint32_t>(category));
  setLimitedItemCount(&item->number, number);
  setItemDataCount(item, count);
  if (withUid) {
    item->uniqueNumber = newItemUid();
    item->flags |= kItemDataHasUid;
  }
}

void copyItemData(ITEM_DATA* dst, const ITEM_DATA* src, bool clearWhenInvalid) {
  if (dst == nullptr)
    return;
  if (!isItemDataInvalid(src))
    std::memcpy(static_cast<void*>(dst), src, sizeof(ITEM_DATA));
  else if (clearWhenInvalid)
    initItemRecord(dst);
}

int32_t getItemDataCount(const ITEM_DATA* item) {
  if (isItemDataInvalid(item))
    return 0;
  return equipment(*item) ? 1 : item->count;
}

void setItemDataCount(ITEM_DATA* item, int32_t count) {
  if (item == nullptr)
    return;
  if (isEquipmentCategory(item->category))
    item->count = 1;
  else
    setLimitedShort(&item->count, count, 9999, 0, 9999, 0);
}

int32_t getItemMaxCount(int32_t category, int32_t number, bool force9999) {
  if (isEquipmentCategory(category) || !isStackableItem(category, number))
    return 1;
  if (force9999)
    return 9999;
  if (category >= 103 && category <= 110)
    return 999;
  if (category == 100 || category == 101)
    return number >= 7000 && number <= 7999 ? 999 : 9;
  return 9999;
}

bool isSameItemData(const ITEM_DATA* a, const ITEM_DATA* b, bool bothInvalidMatch, bool compareParameters,
                    bool compareIdentity) {
  const bool aInvalid = isItemDataInvalid(a);
  const bool bInvalid = isItemDataInvalid(b);
  if (aInvalid || bInvalid)
    return aInvalid && bInvalid && bothInvalidMatch;
  return sameKnownItem(*a, *b, compareParameters, compareIdentity);
}

namespace {

bool sameKnownItem(const ITEM_DATA& x, const ITEM_DATA& y, bool compareParameters, bool compareIdentity) {
  const ITEM_DATA* a = &x;
  const ITEM_DATA* b = &y;
  if (a->category != b->category)
    return false;
  if (compareParameters && isEquipmentCategory(a->category)) {
    const bool same = a->number == b->number && a->flags == b->flags && a->abilitySlot[0] == b->abilitySlot[0] &&
                      a->abilitySlot[1] == b->abilitySlot[1] &&
                      std::memcmp(a->values8, b->values8, 30) == 0 && // parameter bytes and the spare byte
                      a->level == b->level && std::memcmp(a->values16, b->values16, sizeof a->values16) == 0;
    if (!same)
      return false;
    return !compareIdentity || (a->uniqueNumber == b->uniqueNumber && a->equippedBy == b->equippedBy);
  }
  return a->number == b->number;
}

} // namespace

int32_t getItemEquippedBy(const ITEM_DATA* item) { return isItemDataInvalid(item) ? 0 : item->equippedBy; }

int32_t getItemPlusValue(const ITEM_DATA* item) {
  if (item == nullptr)
    return 0;
  const bool carries = isWeaponCategory(item->category) || item->category == 45 || item->category == 52;
  return carries ? item->plus : 0;
}

void setItemSocketCount(ITEM_DATA* item, int32_t count) {
  if (item == nullptr || item->category != 52)
    return;
  item->socketCount = static_cast<uint8_t>(count < 0 ? 0 : count > 2 ? 2 : count);
}

int32_t getItemSocketCount(const ITEM_DATA* item) {
  return item != nullptr && item->category == 52 ? item->socketCount : 0;
}

void ITEM_DATA::clearSocket(int32_t slot) {
  if (slot != 0 && slot != 1)
    return;
  sockets[slot] = -1;
  setSocketState(slot, 0);
}

void ITEM_DATA::refreshFrom(const ITEM_DATA& src) {
  if (category != src.category) {
    const uint32_t uid = uniqueNumber;
    std::memcpy(static_cast<void*>(this), &src, sizeof(ITEM_DATA));
    uniqueNumber = uid;
    return;
  }
  number = src.number;
  category = src.category;
  std::memcpy(values8, src.values8, 30);
  level = src.level;
  std::memcpy(values16, src.values16, sizeof values16);
  abilitySlot[0] = src.abilitySlot[0];
  abilitySlot[1] = src.abilitySlot[1];
  if (category == 52)
    socketCount = src.socketCount > 2 ? 2 : src.socketCount;
}

void ITEM_DATA::addProficiency(int32_t value, int32_t charaId) {
  if (charaId != owner)
    return;
  int32_t next = static_cast<int32_t>(proficiency) + value;
  next = next < 0 ? 0 : next > kMaxProficiency ? kMaxProficiency : next;
  setLimitedShort(&proficiency, next, kMaxProficiency, 0, kMaxProficiency, 0);
}

void setItemProficiencyOwner(ITEM_DATA* item, int32_t charaId) {
  if (item == nullptr || !isWeaponCategory(item->category))
    return;
  if (item->owner != charaId)
    item->proficiency = 0;
  setLimitedU16Max59999(&item->owner, charaId);
}

bool itemHasFirstAbilityWord(const ITEM_DATA* item) {
  return item != nullptr && item->category >= 100 && item->category <= 102 && item->abilitySlot[0] != 0;
}

// ---------------------------------------------------------------- arrays

int32_t findItemDataInArray(const ITEM_DATA* array, int32_t count, const ITEM_DATA* item, bool compareParameters,
                            bool compareIdentity, bool skipEquipped) {
  if (array == nullptr || isItemDataInvalid(item))
    return -1;
  for (int32_t i = 0; i < count; ++i) {
    if (!known(array[i]))
      break;
    if (skipEquipped && array[i].equippedBy != 0)
      continue;
    if (sameKnownItemQuick(array[i], *item, compareParameters, compareIdentity))
      return i;
  }
  return -1;
}

int32_t countItemsInArray(const ITEM_DATA* array, int32_t count, bool onlyBagOccupying) {
  if (array == nullptr)
    return 0;
  int32_t n = 0;
  for (int32_t i = 0; i < count; ++i) {
    if (!known(array[i]))
      break;
    if (onlyBagOccupying && (array[i].equippedBy >= 2 || isExclusiveEquipment(&array[i])))
      continue;
    ++n;
  }
  return n;
}

int32_t canAddItem(const ITEM_DATA* array, int32_t count, const ITEM_DATA* item, int32_t n, int32_t capacity) {
  if (array == nullptr || isItemDataInvalid(item))
    return kCanAddInvalid;
  if (isKeyItem(*item))
    return kCanAddOk;
  const int32_t cap = capacity <= 0 ? kMainBagSlots : capacity;
  const bool isEquipment = equipment(*item);
  const ArrayScan scan = scanArray(array, count, isEquipment ? nullptr : item, false, false, false, true);
  const int32_t occupying = scan.occupying;
  if (isEquipment)
    return occupying >= cap || cap < n + occupying ? kCanAddNoRoom : kCanAddOk;
  const int32_t max = getItemMaxCount(item->category, item->number, false);
  if (n > max)
    return kCanAddOverMaximum;
  const int32_t stack = scan.match;
  if (stack >= 0)
    return n > max - getItemDataCount(&array[stack]) ? kCanAddOverMaximum : kCanAddOk;
  return occupying >= cap ? kCanAddNoRoom : kCanAddOk;
}

int32_t addItemToArray(ITEM_DATA* array, int32_t count, const ITEM_DATA* item, int32_t n, int32_t* outIndex,
                       bool onlyBagOccupying, int32_t capacity) {
  if (outIndex != nullptr)
    *outIndex = -1;
  if (array == nullptr || n == 0 || isItemDataInvalid(item) || item->uniqueNumber == 0)
    return n;
  const int32_t cap = capacity <= 0 ? kMainBagSlots : capacity;
  const bool isEquipment = equipment(*item);
  const ArrayScan scan =
      scanArray(array, count, isEquipment ? nullptr : item, false, false, false, onlyBagOccupying);
  if (!isEquipment) {
    const int32_t max = getItemMaxCount(item->category, item->number, false);
    const int32_t stack = scan.match;
    if (stack >= 0) {
      const int32_t total = n + getItemDataCount(&array[stack]);
      const int32_t kept = total < max ? total : max;
      setItemDataCount(&array[stack], kept);
      if (outIndex != nullptr)
        *outIndex = stack;
      return total - kept;
    }
    const int32_t slot = scan.end;
    if (scan.occupying >= cap || slot >= count)
      return n;
    ITEM_DATA& copy = array[slot];
    std::memcpy(static_cast<void*>(&copy), item, sizeof(ITEM_DATA));
    const int32_t taken = n < max ? n : max;
    setItemDataCount(&copy, taken);
    copy.equippedBy = 0;
    copy.spare78 = 0;
    copy.owner = 0;
    copy.proficiency = 0;
    if (outIndex != nullptr)
      *outIndex = slot;
    return n - taken;
  }
  const int32_t room = cap - scan.occupying;
  int32_t added = 0;
  for (int32_t slot = scan.end; added < n && added < room && slot < count; ++slot) {
    std::memcpy(static_cast<void*>(&array[slot]), item, sizeof(ITEM_DATA));
    clearCarriedState(array[slot]);
    if (outIndex != nullptr && added == 0)
      *outIndex = slot;
    ++added;
  }
  return n - added;
}

void compactItems(ITEM_DATA* array, int32_t count, int32_t index) {
  if (array == nullptr || count <= 0 || index >= count)
    return;
  if (index >= 0) {
    std::memmove(static_cast<void*>(&array[index]), &array[index + 1],
                 sizeof(ITEM_DATA) * static_cast<size_t>(count - index - 1));
    initItemRecord(&array[count - 1]);
    return;
  }
  int32_t kept = 0;
  for (int32_t i = 0; i < count; ++i) {
    if (!known(array[i]))
      continue;
    if (kept != i)
      std::memcpy(static_cast<void*>(&array[kept]), &array[i], sizeof(ITEM_DATA));
    ++kept;
  }
  for (int32_t i = kept; i < count; ++i)
    initItemRecord(&array[i]);
}

void removeItemAt(ITEM_DATA* array, int32_t count, int32_t index, bool clearPalette, bool notifyRemoval) {
  if (array == nullptr || index < 0 || index >= count)
    return;
  ITEM_DATA& item = array[index];
  if (known(item) && equipment(item)) {
    if (item.equippedBy != 0)
      unequipItem(&item, item.equippedBy, false);
    if (clearPalette)
      itemLinks().setPaletteSkillFlag(item.uniqueNumber, item.category, 1);
    if (notifyRemoval)
      itemLinks().updatePaletteItemRefs(item.uniqueNumber, item.category, item.number, 0);
  }
  compactItems(array, count, index);
}

int32_t removeFromArray(ITEM_DATA* array, int32_t count, const ITEM_DATA* item, int32_t n, bool clearPalette,
                        bool notifyRemoval, bool requireIdentity) {
  if (array == nullptr || isItemDataInvalid(item) || n <= 0)
    return n;
  if (!equipment(*item)) {
    const int32_t stack = findItemDataInArray(array, count, item, false, false, false);
    if (stack < 0)
      return n;
    const int32_t had = getItemDataCount(&array[stack]);
    if (had - n > 0) {
      setItemDataCount(&array[stack], had - n);
      return 0;
    }
    removeItemAt(array, count, stack, clearPalette, notifyRemoval);
    return n - had;
  }
  int32_t remaining = n;
  for (int32_t i = 0; remaining > 0 && i < count;) {
    if (!known(array[i]))
      break;
    const bool match = item->uniqueNumber != 0 ? array[i].uniqueNumber == item->uniqueNumber
                                               : sameKnownItemQuick(array[i], *item, !requireIdentity, true);
    if (match) {
      removeItemAt(array, count, i, clearPalette, notifyRemoval); // the next slot moves to i
      --remaining;
    } else {
      ++i;
    }
  }
  return remaining;
}

int32_t removeFromArrayByUid(ITEM_DATA* array, int32_t count, uint32_t uid, int32_t n, bool clearPalette,
                             bool notifyRemoval) {
  const int32_t index = findUid(array, count, uid, false);
  if (index < 0)
    return n;
  if (!equipment(array[index])) {
    const int32_t had = getItemDataCount(&array[index]);
    if (had - n > 0) {
      setItemDataCount(&array[index], had - n);
      return 0;
    }
    removeItemAt(array, count, index, clearPalette, notifyRemoval);
    return n - had;
  }
  removeItemAt(array, count, index, clearPalette, notifyRemoval);
  return n - 1;
}

int32_t countInArray(const ITEM_DATA* array, int32_t count, const ITEM_DATA* item) {
  if (array == nullptr || isItemDataInvalid(item))
    return 0;
  if (!equipment(*item)) {
    const int32_t stack = findItemDataInArray(array, count, item, false, false, false);
    return stack >= 0 ? getItemDataCount(&array[stack]) : 0;
  }
  int32_t n = 0;
  for (int32_t i = 0; i < count; ++i) {
    if (!known(array[i]))
      break;
    if (sameKnownItemQuick(array[i], *item, true, true))
      ++n;
  }
  return n;
}

// ---------------------------------------------------------------- the party

bool isUidInUse(uint32_t uid) {
  const OwnedItemStores& s = stores();
  if (anySlotHasUid(s.mainBag, kMainBagSlots, uid) || anySlotHasUid(s.store1, kStore1Slots, uid) ||
      anySlotHasUid(s.overflow, kOverflowSlots, uid) || anySlotHasUid(s.specialOffers, kSpecialOfferSlots, uid))
    return true;
  for (int32_t kind : {5, 6}) {
    const ItemList* list = listOf(kind);
    if (anySlotHasUid(list->items, list->count, uid))
      return true;
  }
  return false;
}

uint32_t newItemUid() {
  uint32_t& counter = *stores().uidCounter;
  do {
    counter = counter < kItemUidMax ? counter + 1 : 1;
  } while (isUidInUse(counter));
  return counter;
}

void resetOwnedItems() {
  const OwnedItemStores& s = stores();
  for (int32_t i = 0; i < kMainBagSlots; ++i)
    initItemRecord(&s.mainBag[i]);
  for (int32_t i = 0; i < kOverflowSlots; ++i)
    initItemRecord(&s.overflow[i]);
  for (int32_t i = 0; i < kSpecialOfferSlots; ++i)
    initItemRecord(&s.specialOffers[i]);
  for (int32_t i = 0; i < kStore1Slots; ++i)
    initItemRecord(&s.store1[i]);
  *s.money = kMoneyAfterReset;
  std::memset(s.keyBits, 0, kKeyItemBytes);
  freeItemList(5);
  std::memset(s.onlineItemCounters, 0, 8 * kOnlineItemCounterCount);
}

int32_t addOwnedItem(const ITEM_DATA* item, int32_t n, bool carriedMode, bool checkTrophy, int32_t* outIndex,
                     bool withCostume) {
  markItemsChanged();
  if (outIndex != nullptr)
    *outIndex = -1;
  if (isItemDataInvalid(item))
    return n;
  if (isKeyItem(*item))
    return setKeyItemBit(item->category, item->number, true) ? 0 : n;
  const ITEM_FIX_DATA* record = getItemFixData(item);
  if (checkTrophy && equipment(*item) && record->trophyOnObtain != 0)
    itemLinks().requestTrophyUnlock(kTrophyEquipmentRecord);
  const int32_t left = addItemToArray(stores().mainBag, kMainBagSlots, item, n, outIndex, carriedMode,
                                      carriedMode ? kCarriedCapacity : kMainBagCapacity);
  if (left == 0) {
    itemLinks().setPaletteSkillFlag(item->uniqueNumber, item->category, 0);
    if (withCostume)
      unlockWeaponCostume(*item);
  }
  return left;
}

int32_t removeOwnedItem(const ITEM_DATA* item, int32_t n, bool requireIdentity) {
  markItemsChanged();
  if (isItemDataInvalid(item))
    return n;
  int32_t left = n;
  int32_t owned = 0;
  ITEM_DATA* bag = stores().mainBag;
  if (isKeyItem(*item)) {
    left = setKeyItemBit(item->category, item->number, false) ? 0 : n;
    owned = ownedCountAfterRemoval(*item);
  } else if (item->number < 0 || item->number > kItemNumberLimit) {
    // The count's probe would name another item (its number clamped).
    left = removeFromArray(bag, kMainBagSlots, item, n, true, true, requireIdentity);
    owned = ownedCountAfterRemoval(*item);
  } else if (!equipment(*item)) {
    left = removeStackFromBag(bag, item, n, &owned);
  } else {
    left = removeEquipmentFromBag(bag, item, n, requireIdentity, &owned);
  }
  itemLinks().postQuestEvent(kQuestEventItemLost, item->category, item->number, owned);
  return left;
}

int32_t removeOwnedItemById(int32_t category, int32_t number, int32_t n) {
  ITEM_DATA probe;
  initItemDataAs(&probe, category, number, n, false);
  return removeOwnedItem(&probe, n, true);
}

int32_t removeOwnedItemByUid(uint32_t uid, int32_t n) {
  markItemsChanged();
  return removeFromArrayByUid(stores().mainBag, kMainBagSlots, uid, n, true, true);
}

int32_t changeOwnedItemCount(const ITEM_DATA* item, int32_t delta, bool carriedMode) {
  if (delta == 0 || isItemDataInvalid(item))
    return kChangeCountInvalid;
  if (delta < 0) {
    const int32_t shortfall = removeOwnedItem(item, -delta, false);
    if (shortfall <= 0)
      return kChangeCountDone;
    removeFromOverflow(item, shortfall);
    return kChangeCountOverflow;
  }
  const int32_t surplus = addOwnedItem(item, delta, carriedMode, true, nullptr, true);
  itemLinks().postQuestEvent(kQuestEventItemGained, item->category, item->number, delta - surplus);
  if (surplus <= 0)
    return kChangeCountDone;
  addToOverflow(item, surplus);
  return kChangeCountOverflow;
}

int32_t canAddOwnedItem(const ITEM_DATA* item, int32_t n) {
  if (item != nullptr && isKeyItem(*item))
    return kCanAddOk;
  return canAddItem(stores().mainBag, kMainBagSlots, item, n, kCarriedCapacity);
}

int32_t getOwnedItemCount(int32_t category, int32_t number) {
  ITEM_DATA probe;
  initItemDataAs(&probe, category, number, 0, false);
  return getOwnedCountOfItem(&probe);
}

int32_t getOwnedCountOfItem(const ITEM_DATA* item) {
  if (isItemDataInvalid(item))
    return 0;
  if (isKeyItem(*item))
    return getKeyItemBit(item->category, item->number) ? 1 : 0;
  return countInArray(stores().mainBag, kMainBagSlots, item);
}

int32_t getStore1CountOfItem(int32_t category, int32_t number) {
  ITEM_DATA probe;
  initItemDataAs(&probe, category, number, 0, true);
  return countInArray(stores().store1, kStore1Slots, &probe);
}

int32_t getOverflowCountOfItem(const ITEM_DATA* item) { return countInArray(stores().overflow, kOverflowSlots, item); }

int32_t countPaidItemsInStore1() {
  const ITEM_DATA* store = stores().store1;
  int32_t n = 0;
  for (int32_t i = 0; i < kStore1Slots && known(store[i]); ++i)
    n += paidWithUid(store[i]) ? 1 : 0;
  return n;
}

int32_t countOverflowItems() { return countItemsInArray(stores().overflow, kOverflowSlots, false); }

int32_t findInMainBag(const ITEM_DATA* item, bool skipEquipped) {
  return findItemDataInArray(stores().mainBag, kMainBagSlots, item, false, false, skipEquipped);
}

ITEM_DATA* getMainBagItem(int32_t index) {
  if (index < 0 || index >= kMainBagSlots || !known(stores().mainBag[index]))
    return nullptr;
  return &stores().mainBag[index];
}

ITEM_DATA* getOverflowItem(int32_t index) {
  if (index < 0 || index >= kOverflowSlots || !known(stores().overflow[index]))
    return nullptr;
  return &stores().overflow[index];
}

ITEM_DATA* findOwnedItem(uint32_t uid, uint32_t storeMask, bool strict) {
  if (uid == 0)
    return nullptr;
  const OwnedItemStores& s = stores();
  struct Place {
    uint32_t bit;
    ITEM_DATA* array;
    int32_t count;
    bool paidOnly;
  };
  const ItemList* l5 = listOf(5);
  const ItemList* l6 = listOf(6);
  const ItemList* l7 = listOf(7);
  const Place places[] = {
      {1u << 0, s.mainBag, kMainBagSlots, false}, {1u << 1, s.store1, kStore1Slots, !strict},
      {1u << 2, s.overflow, kOverflowSlots, false}, {1u << 5, l5->items, l5->count, false},
      {1u << 6, l6->items, l6->count, false},       {1u << 7, l7->items, l7->count, false},
  };
  for (const Place& place : places) {
    if ((storeMask & place.bit) == 0)
      continue;
    const int32_t index = findUid(place.array, place.count, uid, place.paidOnly);
    if (index >= 0)
      return &place.array[index];
  }
  return nullptr;
}

ITEM_DATA* findFirstUsableItem(int32_t charaId, bool weaponsOnly, bool group45And52, int32_t* outIndex,
                               bool skipEquipped) {
  if (outIndex != nullptr)
    *outIndex = -1;
  const OwnedItemStores& s = stores();
  const struct {
    ITEM_DATA* array;
    int32_t count;
  } places[] = {{s.mainBag, kMainBagSlots}, {s.store1, kStore1Slots}, {s.overflow, kOverflowSlots}};
  for (const auto& place : places) {
    for (int32_t i = 0; i < place.count; ++i) {
      ITEM_DATA& item = place.array[i];
      if (!known(item))
        break;
      const bool passes = weaponsOnly     ? isWeaponCategory(item.category)
                          : group45And52  ? item.category == 45 || item.category == 52
                                          : isOtherEquipmentCategory(item.category);
      if (!passes || (skipEquipped && item.equippedBy != 0))
        continue;
      if (isExclusiveEquipment(&item) && !itemLinks().isExclusiveEquipmentOf(charaId, getItemFixData(&item)))
        continue;
      if (outIndex != nullptr)
        *outIndex = i;
      return &item;
    }
  }
  return nullptr;
}

int32_t collectItemUids(uint32_t* out, int32_t max, int32_t category, int32_t number, bool unwornOnly) {
  if (!isEquipmentCategory(category))
    return 0;
  const ITEM_DATA* bag = stores().mainBag;
  int32_t n = 0;
  for (int32_t i = 0; i < kMainBagSlots; ++i) {
    const ITEM_DATA& item = bag[i];
    if (item.category != category || item.number != number || !known(item) || (unwornOnly && item.equippedBy != 0))
      continue;
    if (out != nullptr && n < max)
      out[n] = item.uniqueNumber;
    ++n;
  }
  return n;
}

bool replaceOwnedItem(uint32_t uid, const ITEM_DATA* src) {
  ITEM_DATA* target = findOwnedItem(uid, kFindEverywhere, true);
  if (target == nullptr || src == nullptr)
    return false;
  const uint16_t equippedBy = target->equippedBy;
  const uint16_t owner = target->owner;
  std::memcpy(static_cast<void*>(target), src, sizeof(ITEM_DATA));
  target->uniqueNumber = uid;
  setLimitedU16Max59999(&target->equippedBy, equippedBy);
  setLimitedU16Max59999(&target->owner, owner);
  return true;
}

bool addToOverflow(const ITEM_DATA* item, int32_t n) {
  if (isItemDataInvalid(item) || isKeyItem(*item))
    return false;
  unlockWeaponCostume(*item);
  ITEM_DATA* overflow = stores().overflow;
  if (!equipment(*item)) {
    const int32_t stack = findItemDataInArray(overflow, kOverflowSlots, item, false, false, false);
    if (stack >= 0) {
      const int32_t limit = isStackableItem(item->category, item->number) ? 9999 : 1;
      const int32_t total = n + getItemDataCount(&overflow[stack]);
      setItemDataCount(&overflow[stack], total < limit ? total : limit);
      return true;
    }
  }
  ITEM_DATA& oldest = overflow[kOverflowSlots - 1];
  if (known(oldest))
    itemLinks().updatePaletteItemRefs(oldest.uniqueNumber, oldest.category, oldest.number, 0);
  std::memmove(static_cast<void*>(&overflow[1]), &overflow[0], sizeof(ITEM_DATA) * (kOverflowSlots - 1));
  std::memcpy(static_cast<void*>(&overflow[0]), item, sizeof(ITEM_DATA));
  setItemDataCount(&overflow[0], n);
  return true;
}

int32_t removeFromOverflow(const ITEM_DATA* item, int32_t n) {
  if (isItemDataInvalid(item) || isKeyItem(*item))
    return n;
  return removeFromArray(stores().overflow, kOverflowSlots, item, n, false, false, false);
}

int32_t removeFromStore1(const ITEM_DATA* item) {
  if (isItemDataInvalid(item))
    return 1;
  if (isKeyItem(*item))
    return 1;
  const int32_t left = removeFromArray(stores().store1, kStore1Slots, item, 1, false, false, false);
  itemLinks().onStore1ItemRemoved(item);
  return left;
}

int32_t getKeyItemBitIndex(int32_t category, int32_t number) {
  if (category == 112 && number >= 0 && number <= 49)
    return number;
  if (category == 113 && number >= 0 && number <= 99)
    return 50 + number;
  return -1;
}

bool setKeyItemBit(int32_t category, int32_t number, bool owned) {
  const int32_t bit = getKeyItemBitIndex(category, number);
  if (bit < 0)
    return false;
  uint8_t& byte = stores().keyBits[bit / 8];
  const uint8_t mask = static_cast<uint8_t>(1u << (bit % 8));
  byte = owned ? static_cast<uint8_t>(byte | mask) : static_cast<uint8_t>(byte & ~mask);
  return true;
}

bool getKeyItemBit(int32_t category, int32_t number) {
  const int32_t bit = getKeyItemBitIndex(category, number);
  return bit >= 0 && (stores().keyBits[bit / 8] & (1u << (bit % 8))) != 0;
}

bool createItemList(int32_t kind, int32_t count) {
  if (kind != 5 && kind != 6)
    return false;
  freeItemList(kind);
  if (count <= 0)
    return false;
  ItemList* list = listOf(kind);
  list->items = static_cast<ITEM_DATA*>(sysMemAlloc(sizeof(ITEM_DATA) * static_cast<size_t>(count), 16, 0, -1));
  if (list->items == nullptr)
    return false;
  list->count = count;
  for (int32_t i = 0; i < count; ++i)
    initItemRecord(&list->items[i]);
  return true;
}

void freeItemList(int32_t kind) {
  ItemList* list = listOf(kind);
  if (list == nullptr)
    return;
  if (list->items != nullptr)
    sysMemFree(list->items);
  list->items = nullptr;
  list->count = 0;
}

bool copyIntoItemList(const ITEM_DATA* src, int32_t count, int32_t kind) {
  ItemList* list = listOf(kind);
  if (list == nullptr || list->items == nullptr || list->count <= 0)
    return false;
  for (int32_t i = 0; src != nullptr && i < count; ++i) {
    if (isItemDataInvalid(&src[i]))
      continue;
    int32_t slot = 0;
    while (slot < list->count && known(list->items[slot]))
      ++slot;
    if (slot >= list->count)
      return false;
    std::memcpy(static_cast<void*>(&list->items[slot]), &src[i], sizeof(ITEM_DATA));
  }
  return true;
}

int32_t countItemList(int32_t kind) {
  const ItemList* list = listOf(kind);
  if (list == nullptr || list->items == nullptr)
    return 0;
  int32_t n = 0;
  for (int32_t i = 0; i < list->count; ++i)
    n += known(list->items[i]) ? 1 : 0;
  return n;
}

bool createItemList7() {
  freeItemList(7);
  ItemList* list = listOf(7);
  list->items = static_cast<ITEM_DATA*>(sysMemAlloc(sizeof(ITEM_DATA) * kItemList7Slots, 16, 0, -1));
  if (list->items == nullptr)
    return false;
  list->count = kItemList7Slots;
  for (int32_t i = 0; i < kItemList7Slots; ++i)
    initItemRecord(&list->items[i]);
  return true;
}

ITEM_DATA* itemList(int32_t kind) {
  const ItemList* list = listOf(kind);
  return list != nullptr ? list->items : nullptr;
}

int32_t itemListCount(int32_t kind) {
  const ItemList* list = listOf(kind);
  return list != nullptr ? list->count : 0;
}

void addMoney(int32_t delta, bool notify) {
  int32_t* money = stores().money;
  int64_t next = static_cast<int64_t>(*money) + delta;
  next = next < 0 ? 0 : next > kMoneyMax ? kMoneyMax : next;
  setLimitedCount(money, static_cast<int32_t>(next));
  moneyChangeFrames = kChangeMarkFrames;
  if (delta > 0) {
    if (*money > kMoneyTrophyThreshold)
      itemLinks().requestTrophyUnlock(kTrophyMoney);
    if (notify)
      itemLinks().playDataAddCount(delta);
  }
}

int32_t getMoney() { return *stores().money; }

char* formatThousands(char* dst, int32_t size, int32_t value) {
  if (dst == nullptr)
    return nullptr;
  if (size < 16) {
    if (size > 0)
      dst[0] = '\0';
    return nullptr;
  }
  // The magnitude as 64 bits: INT_MIN has no 32-bit absolute value.
  const int64_t wide = value;
  const uint64_t magnitude = static_cast<uint64_t>(wide < 0 ? -wide : wide);
  char digits[24];
  const int length = std::snprintf(digits, sizeof digits, "%" PRIu64, magnitude);
  int32_t at = 0;
  if (value < 0)
    dst[at++] = '-';
  for (int i = 0; i < length; ++i) {
    if (i > 0 && (length - i) % 3 == 0)
      dst[at++] = ',';
    dst[at++] = digits[i];
  }
  dst[at] = '\0';
  return dst;
}

// ---------------------------------------------------------------- equipment

int32_t getEquipSlotsOfCategory(int32_t category, bool secondHand) {
  switch (category) {
  case 1:
    return secondHand ? 0 : 1;
  case 2: case 3: case 4: case 5: case 6: case 10: case 11: case 12: case 13: case 17:
    return 1;
  case 14: case 45:
    return 0;
  case 52:
    return 2;
  case 59:
    return 3;
  case 56:
    return 4;
  case 58:
    return 5;
  case 57:
    return 6;
  case 60:
    return 7;
  default:
    return -1;
  }
}

void equipItemToSlot(CHR_PROGRESS_DATA* record, int32_t slot, ITEM_DATA* item, int32_t charaId) {
  if (record == nullptr)
    return;
  if (slot >= kEquipSlotCount || slot < 0)
    slot = 0;
  const bool runHandlers = record->charaId != 0;
  if (!isItemDataInvalid(item) && item->uniqueNumber != 0 && charaId != 0) {
    record->equipment[slot] = item->uniqueNumber;
    itemLinks().updatePaletteItemRefs(item->uniqueNumber, item->category, item->number, 1);
    setLimitedU16Max59999(&item->equippedBy, charaId);
    setItemProficiencyOwner(item, charaId);
    itemLinks().postQuestEvent(kQuestEventItemEquipped, item->category, item->number,
                               static_cast<int32_t>(item->uniqueNumber));
  } else {
    record->equipment[slot] = 0;
    if (item != nullptr)
      item->equippedBy = 0;
  }
  if (runHandlers)
    runEquipmentChangeCallbacks(record->charaId);
}

ITEM_DATA* getEquippedItem(int32_t slot, int32_t charaId) {
  if (slot < 0 || slot >= kEquipSlotCount)
    return nullptr;
  const CHR_PROGRESS_DATA* record = itemLinks().getChrProgressData(charaId);
  return record != nullptr ? findOwnedItem(record->equipment[slot], kFindEquipment, false) : nullptr;
}

void unequipItem(ITEM_DATA* item, int32_t charaId, bool clearPalette) {
  CHR_PROGRESS_DATA* record = itemLinks().getChrProgressData(charaId);
  if (record == nullptr || item == nullptr || item->uniqueNumber == 0)
    return;
  for (int32_t slot = 0; slot < kEquipSlotCount; ++slot) {
    if (record->equipment[slot] != item->uniqueNumber)
      continue;
    if (clearPalette)
      itemLinks().refreshPaletteSlotSkills(charaId, slot, nullptr);
    record->equipment[slot] = 0;
    item->equippedBy = 0;
    if (record->charaId != 0)
      runEquipmentChangeCallbacks(record->charaId);
    return;
  }
}

bool equipItem(ITEM_DATA* item, int32_t slot, int32_t charaId) {
  CHR_PROGRESS_DATA* record = itemLinks().getChrProgressData(charaId);
  if (record == nullptr || slot < 0 || slot >= kEquipSlotCount || isItemDataInvalid(item))
    return false;
  ITEM_DATA* old = getEquippedItem(slot, charaId);
  if (old != nullptr && old != item) {
    itemLinks().refreshPaletteSlotSkills(charaId, slot, item);
    unequipItem(old, charaId, false);
  }
  equipItemToSlot(record, slot, item, charaId);
  if (slot == 1) {
    ITEM_DATA* first = getEquippedItem(0, charaId);
    if (first != nullptr) {
      const bool twoHanded = (item->category >= 10 && item->category <= 13) || item->category == 17;
      if (twoHanded || first->category == 14 || (first->category == 1 && item->category != 1))
        unequipItem(first, charaId, false);
    }
  } else if (slot == 0 && item->category == 14) {
    if (ITEM_DATA* second = getEquippedItem(1, charaId))
      unequipItem(second, charaId, false);
  }
  return true;
}

bool equipItemByCategory(ITEM_DATA* item, int32_t hand, int32_t charaId) {
  if (item == nullptr)
    return false;
  const int32_t slot = getEquipSlotsOfCategory(item->category, hand == 2);
  return slot >= 0 && equipItem(item, slot, charaId);
}

bool equipMainBagItem(int32_t index, int32_t slot, int32_t charaId) {
  ITEM_DATA* item = getMainBagItem(index);
  return item != nullptr && equipItem(item, slot, charaId);
}

int32_t chooseWeaponSlot(const ITEM_DATA* slot0Item, const ITEM_DATA* slot1Item, int32_t kind) {
  const bool slot1Valid = !isItemDataInvalid(slot1Item);
  if (!isItemDataInvalid(slot0Item) && isWeaponCategory(slot0Item->category)) {
    if (slot0Item->category == 1 && kind == 2)
      return 0;
    if (kind == 1)
      return slot1Valid && slot1Item->category == slot0Item->category ? 1 : 0;
  }
  return kind == 1 && slot1Valid ? 1 : kNoWeaponSlot;
}

ITEM_DATA* getEquippedWeaponByKind(int32_t kind, int32_t charaId) {
  ITEM_DATA* slot0 = getEquippedItem(0, charaId);
  ITEM_DATA* slot1 = getEquippedItem(1, charaId);
  const int32_t slot = chooseWeaponSlot(slot0, slot1, kind);
  return slot == 0 ? slot0 : slot == 1 ? slot1 : nullptr;
}

void initItemArray8(ITEM_DATA* array) {
  if (array == nullptr)
    return;
  for (int32_t i = 0; i < 8; ++i)
    initItemRecord(&array[i]);
}

bool replaceStoryWeapon() {
  constexpr int32_t kHero = 1;
  removeOwnedItemById(113, 15, 1);
  bool changed = false;
  ITEM_DATA* slot0 = getEquippedItem(0, kHero);
  ITEM_DATA* slot1 = getEquippedItem(1, kHero);
  auto isStoryWeapon = [](const ITEM_DATA* item) { return item != nullptr && item->category == 1 && item->number == 804; };
  if (isStoryWeapon(slot0)) {
    unequipItem(slot0, kHero, false);
    changed = true;
  } else if (isStoryWeapon(slot1)) {
    for (int32_t number = 801; number <= 6801; number += 1000) {
      ITEM_DATA probe;
      initItemDataAs(&probe, 1, number, 1, false);
      const int32_t index = findInMainBag(&probe, true);
      if (index < 0)
        continue;
      if (slot0 != nullptr && slot0->category == 1 && slot0->number == number)
        unequipItem(slot0, kHero, false);
      equipItem(getMainBagItem(index), 1, kHero);
      changed = true;
      break;
    }
  }
  removeOwnedItemById(1, 804, 1);
  return changed;
}
