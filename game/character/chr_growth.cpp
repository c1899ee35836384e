#include "game/character/chr_growth.h"

#include <algorithm>
#include <cstring>

#include "game/character/chr_appearance.h"
#include "game/character/chr_data_set.h"
#include "game/character/chr_equip_rules.h"
#include "game/character/chr_party.h"
#include "game/character/chr_records.h"
#include "game/character/chr_save_dummy.h"
#include "game/character/chr_vitals.h"
#include "game/data/item_create.h"
#include "game/data/item_data.h"
#include "game/data/item_links.h"
#include "game/data/item_registry.h"
#include "game/data/owned_items.h"
#include "game/data/sys_tables.h"
#include "game/event/event_condition.h"
#include "game/event/script_globals.h"
#include "game/online/coop_host_copy.h"
#include "system/time/sys_rand.h"

namespace {

ChrGrowthLinks g_links;

bool knownCategory(int32_t category) { return findItemCategory(category) >= 0; }

int32_t progressLevel(uint16_t charaId, bool skipDummy) {
  const CHR_PROGRESS_DATA* r = getChrProgressData(charaId, skipDummy);
  return r != nullptr ? r->tracks[0].level : 1;
}

// Marks the entry's equipment as applied: in the host's copy during a
// session, else in the local flags (both atomic: character jobs read them).
void setGrowthFlag(int32_t flag) {
  CoopHostCopy* host = coopSessionState().hostCopy;
  if (NetMatching::isInSession() && host != nullptr && flag >= 0 && flag < CoopHostCopy::kScriptFlagCount)
    setBitAtomic(host->scriptFlags, flag, true);
  else
    setScriptFlag(flag, true);
}

// The range of the character's own key, else of its generic key.
int32_t findChrRange(const CHR_GROWTH_DATA* table, int32_t count, uint16_t charaId, bool fallback, bool skipDummy,
                     int32_t* rangeCount) {
  const int32_t first = findGrowthRange(table, static_cast<uint32_t>(charaId) << 16, count, rangeCount);
  if (first >= 0)
    return first;
  return findGrowthRange(table, getChrGrowthKey(charaId, fallback, skipDummy), count, rangeCount);
}

// Item k of an entry as a data item of count 1.
void buildGrowthItem(ITEM_DATA* out, const CHR_GROWTH_ITEM& source) {
  initItemRecord(out);
  out->category = static_cast<uint8_t>(source.category);
  out->number = static_cast<int16_t>(std::min<int32_t>(source.number, 10000));
  setItemDataCount(out, 1);
}

bool passesMode(const CHR_GROWTH_DATA& e, int32_t mode, int32_t itemCount) {
  switch (mode) {
  case 0:
    return e.type != 2 && e.type != 3 && e.level >= 0;
  case 1:
    return e.type != 2 && e.type != 3 && e.modeOneValue != 0;
  case 2:
    return e.type != 1 && !(e.appearanceC == -1 && e.appearanceA == -1 && e.appearanceB == -1);
  case 3: {
    if (e.type == 2)
      return false;
    const int32_t n = std::clamp(itemCount, 0, CHR_GROWTH_DATA::kItemCount);
    for (int32_t k = 0; k < n; ++k)
      if (e.items[k].category != -1 && knownCategory(e.items[k].category))
        return true;
    return false;
  }
  case 4: {
    if (e.type == 0 || e.type == 1)
      return false;
    const int32_t n = std::clamp(itemCount, 0, 2);
    for (int32_t k = 0; k < n; ++k)
      if (knownCategory(e.items[k].category))
        return true;
    return false;
  }
  default:
    return false;
  }
}

ITEM_DATA* equippedItem(const CHR_PROGRESS_DATA* record, int32_t slot) {
  return record->equipment[slot] != 0 ? findOwnedItem(record->equipment[slot], kFindEquipment, false) : nullptr;
}

bool isOwnCompanion(uint16_t charaId) {
  const CHR_PERSONAL_EX_DATA* ex = getChrPersonalExData(charaId);
  return ex != nullptr && ex->userId() == 0;
}

bool sameItem(const ITEM_DATA* item, const CHR_GROWTH_ITEM& data) {
  return item != nullptr && data.category >= 0 && item->category == static_cast<uint8_t>(data.category) &&
         static_cast<uint16_t>(item->number) == data.number;
}

// A fresh instance of the item's record (level rule 3) into out.
bool createFromRecord(ITEM_DATA* out, const ITEM_DATA& item) {
  return createItemDataFromFix(out, CRandRef{}, item.category, item.number, kItemCreateMiddle, 0, 0, nullptr, 1,
                               nullptr);
}

// The first main-bag instance matching item: an unworn one of the same
// parameters, or any one of the same item when loose.
ITEM_DATA* findInBag(const ITEM_DATA& item, bool loose) {
  return getMainBagItem(findItemDataInArray(ownedItemStores().mainBag, kMainBagSlots, &item, !loose, false, !loose));
}

// The first unworn main-bag instance of an entry's item, or null.
ITEM_DATA* findUnequippedInBag(const CHR_GROWTH_ITEM& data) {
  if (data.category < 0)
    return nullptr;
  ITEM_DATA probe;
  buildGrowthItem(&probe, data);
  return getMainBagItem(findItemDataInArray(ownedItemStores().mainBag, kMainBagSlots, &probe, false, false, true));
}

// Slot 1's source item: its unique number (0 when neither the held item nor
// an unequipped bag item is it); with a material named, one unequipped
// material moves from the second store into the main bag.
uint32_t takeSourceItem(const CHR_GROWTH_DATA& entry, const ITEM_DATA* held) {
  if (entry.sourceItem.category < 0)
    return 0;
  const ITEM_DATA* source = sameItem(held, entry.sourceItem) ? held : findUnequippedInBag(entry.sourceItem);
  if (source == nullptr)
    return 0;
  if (entry.materialItem.category != 0) {
    for (int32_t i = 0; i < kOverflowSlots; ++i) {
      ITEM_DATA* material = getOverflowItem(i);
      if (material == nullptr)
        break;
      if (material->equippedBy != 0 || !sameItem(material, entry.materialItem))
        continue;
      ITEM_DATA one = *material;
      setItemDataCount(&one, 1);
      if (addOwnedItem(&one, 1, false, false, nullptr, false) == 0)
        removeFromOverflow(material, 1);
      break;
    }
  }
  return source->uniqueNumber;
}

// The bag-search slot kinds: weapons for slots 0 and 1, categories 45 and 52
// for slot 2, the other equipment for the rest.
ITEM_DATA* findBagItemForSlot(uint16_t charaId, int32_t slot) {
  return findFirstUsableItem(charaId, slot <= 1, slot == 2, nullptr, true);
}

// The bag takes item back (the bag-room query).
bool bagHasRoomFor(const ITEM_DATA& item) { return canAddOwnedItem(&item, 1) == kCanAddOk; }

// Slot s of a character without a dummy copy: an identical bag item, else a
// loose match (the main character takes it from whoever wears it), else N
// created into the bag or the dummy's extra buffer.
bool equipFromBagOrCreate(CHR_PROGRESS_DATA* record, uint16_t charaId, int32_t slot, const ITEM_DATA& wanted,
                          const CHR_GROWTH_DATA& entry, bool dummyActive) {
  if (!dummyActive) {
    if (ITEM_DATA* same = findInBag(wanted, false)) {
      equipItem(same, slot, charaId);
      return true;
    }
    if (!isExclusiveEquipment(&wanted)) {
      if (ITEM_DATA* loose = findInBag(wanted, true)) {
        if (charaId != 1)
          return false;
        if (loose->equippedBy != 0 && loose->equippedBy != 1)
          unequipItem(loose, loose->equippedBy, false);
        equipItem(loose, slot, charaId);
        return true;
      }
    }
  }
  ITEM_DATA created;
  if (!createFromRecord(&created, wanted))
    return false;
  bool changed = false;
  if (dummyActive) {
    ChrSaveDummyItems& extra = chrSaveDummyItems();
    if (record->equipment[slot] != 0 || extra.items == nullptr)
      return false;
    for (int32_t i = 0; i < extra.count; ++i) {
      if (!isItemDataInvalid(&extra.items[i]))
        continue;
      extra.items[i] = created;
      equipItem(&extra.items[i], slot, charaId);
      changed = true;
      break;
    }
  } else {
    int32_t index = -1;
    if (addOwnedItem(&created, 1, false, false, &index, false) != 0)
      return false;
    equipItem(getMainBagItem(index), slot, charaId);
    changed = true;
  }
  if (changed && slot == 1 && bagHasRoomFor(created)) {
    ITEM_DATA* held = equippedItem(record, 1);
    if (held != nullptr && entry.materialItem.category != 0 && sameItem(held, entry.materialItem)) {
      const ITEM_DATA copy = *held;
      unequipItem(held, charaId, false);
      changeOwnedItemCount(&copy, 1, false);
      removeOwnedItemByUid(copy.uniqueNumber, 1);
    }
  }
  return changed;
}

// Puts N's data into the owned item in place (its unique number kept) and
// equips it in slot.
bool replaceInPlace(ITEM_DATA* owned, const ITEM_DATA& wanted, int32_t slot, uint16_t charaId) {
  ITEM_DATA created;
  if (!createFromRecord(&created, wanted) || !replaceOwnedItem(owned->uniqueNumber, &created))
    return false;
  equipItem(owned, slot, charaId);
  return true;
}

// One slot of updateChrEquipmentFromGrowth; true when it changed.
bool updateSlot(CHR_PROGRESS_DATA* record, uint16_t charaId, int32_t slot, const ITEM_DATA& wanted,
                const CHR_GROWTH_DATA& entry, bool dummyActive) {
  ITEM_DATA* held = equippedItem(record, slot);
  if (isSameItemData(&wanted, held, true, false, false))
    return false;
  if (wanted.category == 255) {
    if (isItemDataInvalid(held))
      return false;
    unequipItem(held, charaId, true);
    return true;
  }
  if (isItemDataInvalid(&wanted))
    return false;
  if (charaId >= 2 && charaId <= 99) {
    if (!isItemExclusiveToChr(&wanted, charaId))
      return false;
    if (held != nullptr && isItemExclusiveToChr(held, charaId))
      return replaceInPlace(held, wanted, slot, charaId);
    ITEM_DATA* found = findBagItemForSlot(charaId, slot);
    if (found == nullptr)
      return false;
    const bool wasWanted = isSameItemData(found, &wanted, false, false, false);
    ITEM_DATA created;
    if (!createFromRecord(&created, wanted) || !replaceOwnedItem(found->uniqueNumber, &created))
      return false;
    if (!wasWanted && entry.type != 1)
      equipItem(found, slot, charaId);
    return true;
  }
  if (isOwnCompanion(charaId) && !dummyActive && held != nullptr)
    return replaceInPlace(held, wanted, slot, charaId);
  return equipFromBagOrCreate(record, charaId, slot, wanted, entry, dummyActive);
}

} // namespace

void setChrGrowthLinks(const ChrGrowthLinks& links) { g_links = links; }
const ChrGrowthLinks& chrGrowthLinks() { return g_links; }

const CHR_GROWTH_DATA* growthTable(int32_t* count) {
  *count = 0;
  const uint8_t* bytes = getSysTable(kGrowthTable);
  if (bytes == nullptr || sysTableSize[kGrowthTable] < static_cast<int32_t>(sizeof(CHR_GROWTH_DATA)))
    return nullptr;
  *count = sysTableSize[kGrowthTable] / static_cast<int32_t>(sizeof(CHR_GROWTH_DATA));
  return reinterpret_cast<const CHR_GROWTH_DATA*>(bytes);
}

int32_t findGrowthRange(const CHR_GROWTH_DATA* table, uint32_t key, int32_t count, int32_t* outCount) {
  if (outCount != nullptr)
    *outCount = 0;
  if (table == nullptr || count <= 0 || key < table[0].key || key > table[count - 1].key)
    return -1;
  // Half-open bounds: the first entry whose key is not below key.
  int32_t low = 0;
  int32_t high = count;
  while (low < high) {
    const int32_t mid = low + (high - low) / 2;
    if (table[mid].key < key)
      low = mid + 1;
    else
      high = mid;
  }
  if (low >= count || table[low].key != key)
    return -1;
  int32_t end = low;
  while (end < count && table[end].key == key)
    ++end;
  if (outCount != nullptr)
    *outCount = end - low;
  return low;
}

uint32_t getChrGrowthKey(uint16_t charaId, bool unarmedFallback, bool skipDummy) {
  const CHR_PARAM_SETTING* param = findChrParamSetting(charaId);
  if (param == nullptr)
    return 0;
  if (param->kind() != 1)
    return static_cast<uint32_t>(param->kind()) << 8;
  int32_t style = 0;
  const bool hasProgress = getChrProgressData(charaId, skipDummy) != nullptr;
  if (hasProgress) {
    style = getChrWeaponStyle(charaId, skipDummy);
    if (style != 20 || !unarmedFallback)
      return static_cast<uint32_t>(style);
  }
  const CChrDataSet* set = worldChrDataSet();
  const CHR_GRAPHIC_SETTING* graphic = set != nullptr ? set->findGraphicSetting(charaId) : nullptr;
  if (graphic == nullptr)
    return static_cast<uint32_t>(style);
  const uint8_t type = param->chrType();
  return static_cast<uint32_t>(
      getWeaponStyle(graphic->mainWeaponType(), graphic->offWeaponType(), type == 1 || type == 3 || type == 6));
}

bool isChrGrowthEntryMet(const CHR_GROWTH_DATA* entry, uint16_t charaId, int32_t level, bool skipDummy) {
  if (entry == nullptr)
    return false;
  if (entry->type == 0)
    return true;
  if ((entry->flags & kGrowthFlagNever20) != 0)
    return false;
  if ((entry->flags & kGrowthFlagLevelCheck) != 0 && level < entry->minimumLevel)
    return false;
  for (int32_t i = 0; i < CHR_GROWTH_DATA::kVarCount; ++i) {
    const int32_t value = readSharedScriptGlobal(kGrowthVars[i]);
    const CHR_GROWTH_RANGE& range = entry->vars[i];
    if ((range.minimum >= 0 && range.minimum > value) || (range.maximum >= 0 && range.maximum < value))
      return false;
  }
  if (!checkEventCondition(entry->condition))
    return false;
  if ((entry->flags & kGrowthFlagNever) != 0)
    return false;
  const CHR_PARTY_DATA* party = getReadPartyData();
  const bool sameSide = getChrSide(charaId, nullptr, skipDummy) == (party != nullptr ? party->side : 0);
  if ((entry->flags & kGrowthFlagPartySide) != 0 && !sameSide)
    return false;
  if ((entry->flags & kGrowthFlagOtherSide) != 0 && sameSide)
    return false;
  return true;
}

const CHR_GROWTH_DATA* findChrGrowthEntry(uint16_t charaId, int32_t mode, int32_t level, int32_t itemCount,
                                          bool activeOnly, bool skipDummy) {
  int32_t count = 0;
  const CHR_GROWTH_DATA* table = growthTable(&count);
  if (table == nullptr || mode < 0 || mode > 4)
    return nullptr;
  int32_t n = 0;
  const int32_t first = findChrRange(table, count, charaId, mode == 3, skipDummy, &n);
  if (first < 0)
    return nullptr;
  if (level < 0)
    level = progressLevel(charaId, skipDummy);
  for (int32_t i = first + n - 1; i >= first; --i) {
    const CHR_GROWTH_DATA& e = table[i];
    if ((activeOnly && e.type == 0) || !passesMode(e, mode, itemCount))
      continue;
    if (isChrGrowthEntryMet(&e, charaId, level, skipDummy))
      return &e;
  }
  return nullptr;
}

int32_t getChrGrowthItems(ITEM_DATA* out, int32_t count, uint16_t charaId, int32_t level,
                          const CHR_GROWTH_DATA** outEntry, bool activeOnly, bool skipDummy) {
  const CHR_GROWTH_DATA* entry = findChrGrowthEntry(charaId, 3, level, count, activeOnly, skipDummy);
  if (outEntry != nullptr)
    *outEntry = entry;
  if (entry == nullptr || out == nullptr)
    return 0;
  const int32_t n = std::clamp(count, 0, CHR_GROWTH_DATA::kItemCount);
  for (int32_t k = 0; k < n; ++k)
    buildGrowthItem(&out[k], entry->items[k]);
  return n;
}

int32_t getChrGrowthWeapons(ITEM_DATA* out, uint16_t charaId, int32_t level) {
  int32_t count = 0;
  const CHR_GROWTH_DATA* table = growthTable(&count);
  if (table == nullptr || out == nullptr)
    return 0;
  int32_t n = 0;
  const int32_t first = findChrRange(table, count, charaId, false, false, &n);
  if (first < 0)
    return 0;
  if (level < 0)
    level = progressLevel(charaId, false);
  for (int32_t i = first + n - 1; i >= first; --i) {
    const CHR_GROWTH_DATA& e = table[i];
    if (e.type < 2 || (!knownCategory(e.items[0].category) && !knownCategory(e.items[1].category)))
      continue;
    if (!isChrGrowthEntryMet(&e, charaId, level, false))
      continue;
    buildGrowthItem(&out[0], e.items[0]);
    buildGrowthItem(&out[1], e.items[1]);
    return 2;
  }
  return 0;
}

bool applyChrGrowthAppearance(uint16_t charaId, bool force) {
  int32_t count = 0;
  const CHR_GROWTH_DATA* table = growthTable(&count);
  if (charaId >= 10000 || table == nullptr)
    return false;
  int32_t n = 0;
  const int32_t first = findChrRange(table, count, charaId, false, false, &n);
  if (first < 0)
    return false;
  const int32_t level = progressLevel(charaId, false);
  const CHR_GROWTH_DATA* entry = nullptr;
  for (int32_t i = first + n - 1; i >= first && entry == nullptr; --i) {
    const CHR_GROWTH_DATA& e = table[i];
    if (e.type == 1 || (e.appearanceC == -1 && e.appearanceA == -1 && e.appearanceB == -1))
      continue;
    if (isChrGrowthEntryMet(&e, charaId, level, false))
      entry = &e;
  }
  if (entry == nullptr || (!force && entry->type == 0))
    return false;
  const CHR_PROGRESS_DATA* r = getChrProgressData(charaId);
  const int32_t old228 = r != nullptr ? r->costumeKind0 : -1;
  const int32_t old224 = r != nullptr ? r->appearanceA : -1;
  const int32_t old226 = r != nullptr ? r->appearanceB : -1;
  const int32_t c = entry->appearanceC == -2 || entry->appearanceC == -3 ? -1 : entry->appearanceC;
  const int32_t a = entry->appearanceA == -2 ? -1 : entry->appearanceA;
  const int32_t b = entry->appearanceB == -2 ? -1 : entry->appearanceB;
  auto unlock = [&](int32_t value, int32_t kind) {
    itemLinks().unlockCostume(charaId, static_cast<uint32_t>(value), kind, 0, 0);
  };
  if (entry->appearanceC != -1) {
    setChrAppearanceValue(charaId, 230, c);
    unlock(c, 0);
  }
  if (entry->appearanceA != -1) {
    setChrAppearanceValue(charaId, 224, a);
    unlock(a, 1);
  }
  if (entry->appearanceB != -1) {
    setChrAppearanceValue(charaId, 226, b);
    unlock(b, 2);
  }
  return old228 != c || old224 != a || old226 != b;
}

bool updateChrEquipmentFromGrowth(uint16_t charaId) {
  CHR_PROGRESS_DATA* record = getChrProgressData(charaId);
  if (record == nullptr || (charaId >= 100 && !isOwnCompanion(charaId)))
    return false;
  const CHR_GROWTH_DATA* entry = findChrGrowthEntry(charaId, 3, record->tracks[0].level, 5, true, false);
  if (entry == nullptr)
    return false;
  ITEM_DATA wanted[CHR_GROWTH_DATA::kItemCount];
  for (int32_t k = 0; k < CHR_GROWTH_DATA::kItemCount; ++k)
    buildGrowthItem(&wanted[k], entry->items[k]);
  const int32_t oldStyle = getChrWeaponStyle(charaId, false);
  if (entry->progressFlag >= 1 && readScriptFlagShared(entry->progressFlag))
    return false;
  const bool dummyActive = isChrSaveDummyActive(charaId);
  bool changed = false;
  for (int32_t slot = 0; slot < CHR_GROWTH_DATA::kItemCount; ++slot) {
    const uint32_t source = slot == 1 ? takeSourceItem(*entry, equippedItem(record, 1)) : 0;
    changed = updateSlot(record, charaId, slot, wanted[slot], *entry, dummyActive) || changed;
    if (source != 0)
      removeOwnedItemByUid(source, 1);
  }
  if (entry->progressFlag >= 1)
    setGrowthFlag(entry->progressFlag);
  if (changed && getChrWeaponStyle(charaId, false) != oldStyle && g_links.onWeaponStyleChanged != nullptr)
    g_links.onWeaponStyleChanged(charaId);
  return changed;
}

namespace {
// Runs step on the chara id of every record of the NPC parameter table.
template <class Step>
void forEachNpcChr(Step step) {
  const CChrDataSet* set = worldChrDataSet();
  if (set == nullptr)
    return;
  const CChrParamData& params = set->paramData(0);
  for (uint32_t i = 0; i < params.count(); ++i)
    step(params.records()[i].charaId());
}
} // namespace

void applyGrowthToAllChrs() {
  forEachNpcChr([](uint16_t id) {
    const CHR_GROWTH_DATA* entry = findChrGrowthEntry(id, 0, -1, 0, true, false);
    if (entry != nullptr) {
      if (CHR_PROGRESS_DATA* r = getChrProgressData(id))
        r->raiseLevel(entry->level, (entry->flags & kGrowthFlagForceLevel) != 0);
    }
    updateChrEquipmentFromGrowth(id);
  });
}

void applyGrowthAppearanceToAllChrs() {
  forEachNpcChr([](uint16_t id) {
    if (applyChrGrowthAppearance(id, false) && g_links.isFieldPlay != nullptr && g_links.isFieldPlay() &&
        g_links.refreshSpawnedAppearance != nullptr)
      g_links.refreshSpawnedAppearance(id);
  });
}
