#include "game/character/chr_equip_rules.h"

#include <cstring>
#include <string>

#include "game/character/chr_appearance.h"
#include "game/character/chr_data_set.h"
#include "game/character/chr_growth.h"
#include "game/character/chr_manager_services.h"
#include "game/character/chr_party.h"
#include "game/character/chr_records.h"
#include "game/data/item_create.h"
#include "game/data/item_data.h"
#include "game/data/item_links.h"
#include "game/data/item_registry.h"
#include "game/data/message_table.h"
#include "game/data/owned_items.h"
#include "game/data/sys_tables.h"
#include "system/mt/mt.h"
#include "system/time/sys_rand.h"
#include "system/ui/general_window.h"

namespace {

struct EquipBit {
  uint16_t charaId;
  uint32_t bit;
};
constexpr EquipBit kWord1Bits[] = {
    {1, 0x20},          {2, 0x40},         {3, 0x80},         {4, 0x100},        {5, 0x200},
    {6, 0x400},         {7, 0x800},        {8, 0x4000000},    {10, 0x8000000},   {11, 0x1000},
    {12, 0x2000},       {13, 0x4000},      {14, 0x8000},      {15, 0x10000},     {16, 0x20000},
    {17, 0x40000},      {20, 0x80000},     {40, 0x10000000},  {50, 0x100000},    {51, 0x200000},
    {52, 0x400000},     {53, 0x800000},    {54, 0x1000000},   {55, 0x2000000},   {60, 0x20000000},
    {61, 0x40000000},   {62, 0x80000000u},
};
constexpr EquipBit kWord2Bits[] = {{63, 0x1}, {64, 0x2}, {65, 0x4}, {66, 0x8}, {67, 0x10}, {80, 0x20}};
// The low five bits of mask word 1 are item flags, not characters.
constexpr uint32_t kWord1FlagBits = 0x1F;

bool knownCategory(int32_t category) { return findItemCategory(category) >= 0; }
bool isValidItem(const ITEM_DATA* item) { return !isItemDataInvalid(item); }

ITEM_DATA* equippedItem(const CHR_PROGRESS_DATA* record, int32_t slot, uint32_t storeMask) {
  return record->equipment[slot] != 0 ? findOwnedItem(record->equipment[slot], storeMask, false) : nullptr;
}

bool createFromRecord(ITEM_DATA* out, const CRandRef& random, int32_t category, int32_t number) {
  return createItemDataFromFix(out, random, category, number, kItemCreateMiddle, 0, 0, nullptr, 1, nullptr);
}

// Unarmed permission: character types 1, 3 and 6, and party members.
bool mayFightUnarmed(uint16_t charaId, const CHR_PARAM_SETTING* param) {
  if (param != nullptr) {
    const uint8_t type = param->chrType();
    if (type == 1 || type == 3 || type == 6)
      return true;
  }
  return isPartyMember(charaId);
}

// The text of message id with "{0}" replaced by value (appended after a
// blank when the text has no place for it).
std::string insertText(int32_t messageId, const std::string& value) {
  std::string text = getMessageText(messageId);
  const size_t at = text.find("{0}");
  if (at != std::string::npos)
    return text.replace(at, 3, value);
  return text.empty() ? value : text + " " + value;
}

// Shows a notice in a new general window and waits until it closes.
void showNoticeAndWait(const std::string& text) {
  CGeneralWindow* window = createGeneralWindow(0, kGeneralWindowLayer);
  if (window == nullptr)
    return;
  showGeneralWindow(window, kReturnNoticeTitle, text);
  while (!isGeneralWindowClosed(window))
    MtWait(1);
  destroyGeneralWindow(window);
}

// The first unequipped main-bag item exclusive to the character that its
// slot kind takes: weapons (slot 0), categories 45 and 52 (slot 2).
ITEM_DATA* findOwnBagItem(uint16_t charaId, bool weapons) {
  for (int32_t i = 0; i < kMainBagSlots; ++i) {
    ITEM_DATA* item = getMainBagItem(i);
    if (item == nullptr)
      return nullptr;
    const bool kind = weapons ? isWeaponCategory(item->category) : item->category == 45 || item->category == 52;
    if (kind && item->equippedBy == 0 && isExclusiveEquipment(item) && isItemExclusiveToChr(item, charaId))
      return item;
  }
  return nullptr;
}

// One costume.dat record.
struct CostumeEntry {
  uint16_t charaId;
  uint16_t unlockFlag;
  uint16_t number;
  uint8_t weaponStyle;
  uint8_t kind;
  uint8_t bodyType;
};
CostumeEntry costumeAt(const uint8_t* record) {
  CostumeEntry e;
  std::memcpy(&e.charaId, record + 0, 2);
  std::memcpy(&e.unlockFlag, record + 6, 2);
  std::memcpy(&e.number, record + 8, 2);
  e.weaponStyle = record[10];
  e.kind = record[11];
  e.bodyType = record[17];
  return e;
}

bool isCostumeUnlockFlag(uint16_t flag) { return (flag >= 1100 && flag <= 1399) || flag > 2149; }

// The first entry matching a selection; weaponStyle -1: any style.
const uint8_t* findCostumeEntry(uint16_t charaId, int32_t number, int32_t kind, int32_t bodyType, int32_t weaponStyle) {
  const uint8_t* table = getSysTable(kCostumeTable);
  if (table == nullptr)
    return nullptr;
  const int32_t count = sysTableSize[kCostumeTable] / kCostumeRecordSize;
  for (int32_t i = 0; i < count; ++i) {
    const uint8_t* record = table + static_cast<size_t>(i) * kCostumeRecordSize;
    const CostumeEntry e = costumeAt(record);
    if ((e.charaId == 0 || e.charaId == charaId) && e.number == number && e.kind == kind &&
        (e.bodyType == 0 || e.bodyType == bodyType) && isCostumeUnlockFlag(e.unlockFlag) &&
        (weaponStyle < 0 || e.weaponStyle == weaponStyle))
      return record;
  }
  return nullptr;
}

// Whether a costume's unlock flag (0-2303; higher flags count as unset) is set.
bool isCostumeUnlocked(uint16_t flag) { return flag < 2304 && readScriptFlagShared(flag); }

} // namespace

uint32_t getChrEquipBit(bool* isWord2, int32_t charaIdMinus1) {
  if (isWord2 != nullptr)
    *isWord2 = false;
  const int32_t id = charaIdMinus1 + 1;
  for (const EquipBit& b : kWord1Bits)
    if (b.charaId == id)
      return b.bit;
  for (const EquipBit& b : kWord2Bits)
    if (b.charaId == id) {
      if (isWord2 != nullptr)
        *isWord2 = true;
      return b.bit;
    }
  return 0;
}

bool canChrEquipItem(uint16_t charaId, int32_t category, int32_t number) {
  if (!knownCategory(category) || category < 1 || category > 60)
    return false;
  const ITEM_FIX_DATA* record = getItemFixDataById(category, number);
  if (record == nullptr)
    return false;
  bool word2 = false;
  const uint32_t bit = getChrEquipBit(&word2, charaId - 1);
  return bit != 0 && ((word2 ? record->flags2 : record->flags) & bit) != 0;
}

bool isFixDataExclusiveToChr(int32_t charaId, const ITEM_FIX_DATA* record) {
  if (record == nullptr)
    return false;
  bool word2 = false;
  const uint32_t bit = getChrEquipBit(&word2, charaId - 1);
  const uint32_t word1Part = word2 ? 0 : bit;
  const uint32_t word2Part = word2 ? bit : 0;
  return (record->flags & ~kWord1FlagBits) == word1Part && (record->flags2 & 0xFFu) == word2Part;
}

bool isItemExclusiveToChr(const ITEM_DATA* item, int32_t charaId) {
  if (item == nullptr || !isEquipmentCategory(item->category))
    return false;
  return isFixDataExclusiveToChr(charaId, getItemFixData(item));
}

int32_t getChrWeaponStyle(uint16_t charaId, bool skipDummy) {
  const CHR_PROGRESS_DATA* record = getChrProgressData(charaId, skipDummy);
  const CHR_PARAM_SETTING* param = findChrParamSetting(charaId);
  const bool unarmed = mayFightUnarmed(charaId, param);
  if (record != nullptr) {
    const ITEM_DATA* main = equippedItem(record, 0, kFindEverywhere);
    const ITEM_DATA* off = equippedItem(record, 1, kFindEverywhere);
    const int32_t m = main != nullptr ? main->category : 0;
    const int32_t o = off != nullptr ? off->category : 0;
    if (!knownCategory(m) && !knownCategory(o) && param != nullptr && param->kind() != 1) {
      const CChrDataSet* set = worldChrDataSet();
      const CHR_GRAPHIC_SETTING* graphic = set != nullptr ? set->findGraphicSetting(charaId) : nullptr;
      if (graphic != nullptr && graphic->allowsStyle40())
        return 40;
    }
    return getWeaponStyle(m, o, unarmed);
  }
  ITEM_DATA items[2];
  if (getChrGrowthItems(items, 2, charaId, 1, nullptr, false, skipDummy) == 0)
    return 0;
  return getWeaponStyle(items[0].category, items[1].category, unarmed);
}

bool setChrEquipSlotItem(ITEM_DATA* slots, int32_t n, const ITEM_DATA* item) {
  if (slots == nullptr || n < 0 || n >= kEquipSlotCount)
    return false;
  if (isValidItem(item))
    std::memcpy(static_cast<void*>(&slots[n]), item, sizeof(ITEM_DATA));
  else
    initItemRecord(&slots[n]);
  return true;
}

bool setChrEquipWeaponPair(ITEM_DATA* slots, const uint8_t* pairs, const CRandRef& random) {
  if (slots == nullptr || pairs == nullptr)
    return false;
  bool stored = false;
  for (int32_t p = 0; p < 2; ++p) {
    const int32_t category = pairs[8 * p];
    int16_t number = 0;
    std::memcpy(&number, pairs + 8 * p + 2, 2);
    if (!knownCategory(category) || category < 1 || category > 17 || number < 0)
      continue;
    ITEM_DATA item;
    if (createFromRecord(&item, random, category, number)) {
      slots[p] = item;
      stored = true;
    }
  }
  return stored;
}

bool buildChrEquipment(ITEM_DATA* out, const uint32_t* uids, int32_t uidCount, uint16_t charaId, int32_t level,
                       bool checkStyle, bool unarmed, const CRandRef& random, bool usePair, const uint8_t* pairs) {
  if (out == nullptr)
    return false;
  ITEM_DATA slots[kEquipSlotCount];
  initItemArray8(slots);
  bool fromList = false;
  if (uids != nullptr && uidCount >= kEquipSlotCount) {
    bool found = false;
    for (int32_t i = 0; i < kEquipSlotCount; ++i) {
      const ITEM_DATA* item = uids[i] != 0 ? findOwnedItem(uids[i], kFindEquipment, false) : nullptr;
      if (isValidItem(item)) {
        slots[i] = *item;
        found = true;
      }
    }
    if (!found)
      getChrGrowthItems(slots, kEquipSlotCount, charaId, level, nullptr, false, false);
    const int32_t m = isValidItem(&slots[0]) ? slots[0].category : 0;
    const int32_t o = isValidItem(&slots[1]) ? slots[1].category : 0;
    fromList = !checkStyle || getWeaponStyle(m, o, unarmed) != 0;
  }
  if (!fromList) {
    initItemArray8(slots);
    if (getChrGrowthItems(slots, kEquipSlotCount, charaId, level, nullptr, false, false) == 0 && usePair) {
      initItemArray8(out);
      setChrEquipWeaponPair(out, pairs, random);
      return true;
    }
  }
  for (ITEM_DATA& item : slots)
    if (isValidItem(&item) && item.uniqueNumber == 0)
      createFromRecord(&item, random, item.category, item.number);
  for (int32_t i = 0; i < kEquipSlotCount; ++i)
    setChrEquipSlotItem(out, i, &slots[i]);
  return true;
}

bool equipChrInitialItems(CHR_PROGRESS_DATA* record) {
  if (record == nullptr)
    return false;
  ITEM_DATA list[kEquipSlotCount];
  initItemArray8(list);
  if (getChrGrowthItems(list, kEquipSlotCount, record->charaId, record->tracks[0].level, nullptr, false, false) == 0)
    return false;
  ITEM_DATA* bag = ownedItemStores().mainBag;
  for (int32_t slot = 0; slot < kEquipSlotCount; ++slot) {
    const ITEM_DATA* held = equippedItem(record, slot, kFindEquipment);
    if (isValidItem(held)) {
      list[slot] = *held;
      continue;
    }
    ITEM_DATA created;
    if (!isValidItem(&list[slot]) || !createFromRecord(&created, CRandRef{}, list[slot].category, list[slot].number))
      continue;
    const int32_t category = created.category;
    if (category == 112 || category == 113) {
      const int32_t bit = getKeyItemBitIndex(category, created.number);
      if (bit >= 0 && bit < 152)
        setKeyItemBit(category, created.number, true);
      continue;
    }
    if (category > 60) {
      const int32_t at = findInMainBag(&created, false);
      if (ITEM_DATA* stack = getMainBagItem(at)) {
        const int32_t count = getItemDataCount(stack);
        if (count < getItemMaxCount(category, created.number, false))
          setItemDataCount(stack, count + 1);
        continue;
      }
    }
    // The bag is kept packed: its first free slot follows the valid items.
    const int32_t valid = countItemsInArray(bag, kMainBagSlots, false);
    if (valid >= kMainBagCapacity)
      continue;
    ITEM_DATA* placed = &bag[valid];
    *placed = created;
    setItemDataCount(placed, 1);
    itemChangeFrames = 3;
    itemLinks().setPaletteSkillFlag(placed->uniqueNumber, category, 0);
    if (record->charaId == 1 && isWeaponCategory(category)) {
      const ITEM_FIX_DATA* fix = getItemFixData(placed);
      if (fix != nullptr)
        itemLinks().unlockCostume(0, fix->costumeId, 3, category, fix->appearanceId);
    }
    equipItemToSlot(record, slot, placed, record->charaId);
  }
  return true;
}

bool isGeneralWindowClosed(const CGeneralWindow* window) {
  return window == nullptr || window->state < 2 || window->state == CGeneralWindow::kStateClosed;
}

void returnChrItemWithNotice(uint16_t charaId, ITEM_DATA* item, bool unequipFirst) {
  if (!isValidItem(item))
    return;
  if (unequipFirst)
    unequipItem(item, charaId, false);
  char name[128];
  getItemDisplayName(name, sizeof name, item);
  if (canAddOwnedItem(item, 1) == kCanAddOk) {
    unequipItem(item, charaId, false);
    const ITEM_DATA copy = *item;
    removeOwnedItem(item, 1, true);
    changeOwnedItemCount(&copy, 1, false);
  }
  showNoticeAndWait(insertText(kReturnNoticeItem, name));
}

void returnChrItemsOnLeave(uint16_t charaId) {
  if (charaId == 1 || charaId > 99)
    return;
  const CHR_PROGRESS_DATA* record = getChrProgressData(charaId);
  if (record == nullptr)
    return;
  const uint32_t key = static_cast<uint32_t>(charaId) << 16;
  showNoticeAndWait(insertText(kLeaveNotice, getChrNameText(0, &key, false)));
  if (ITEM_DATA* weapon = findOwnBagItem(charaId, true)) {
    const uint32_t weaponUid = weapon->uniqueNumber;
    const int32_t slot = chooseWeaponSlot(equippedItem(record, 0, kFindEquipment),
                                          equippedItem(record, 1, kFindEquipment), 1);
    if (slot < kEquipSlotCount) {
      ITEM_DATA* held = equippedItem(record, slot, kFindEquipment);
      if (held != nullptr && held->uniqueNumber != weaponUid)
        returnChrItemWithNotice(charaId, held, false);
    }
    equipItemByCategory(findOwnedItem(weaponUid, kFindEquipment, false), 0, charaId);
  }
  if (ITEM_DATA* own = findOwnBagItem(charaId, false)) {
    const uint32_t ownUid = own->uniqueNumber;
    ITEM_DATA* held = equippedItem(record, 2, kFindEquipment);
    if (held != nullptr && held->uniqueNumber != ownUid)
      returnChrItemWithNotice(charaId, held, false);
    equipItem(findOwnedItem(ownUid, kFindEquipment, false), 2, charaId);
  }
  for (int32_t slot = 3; slot < kEquipSlotCount; ++slot)
    if (ITEM_DATA* held = equippedItem(record, slot, kFindEquipment))
      returnChrItemWithNotice(charaId, held, true);
}

void validateChrCostumes(uint16_t charaId, bool keepUnlocked) {
  CHR_PROGRESS_DATA* record = getChrProgressData(charaId);
  if (record == nullptr)
    return;
  const CHR_PERSONAL_DATA* personal = getChrPersonalData(charaId);
  int32_t bodyType = 0;
  if (personal != nullptr) {
    bodyType = personal->appearance[5]; // byte 13 of the record
  } else {
    const CChrDataSet* set = worldChrDataSet();
    const CHR_GRAPHIC_SETTING* graphic = set != nullptr ? set->findGraphicSetting(charaId) : nullptr;
    bodyType = graphic != nullptr ? graphic->bodyType() : 0;
  }
  // A selection is cleared when its entry's flag is unset, or always
  // without keepUnlocked; a selection without an entry stays.
  auto mustClear = [&](const uint8_t* entry) {
    return entry != nullptr && (!keepUnlocked || !isCostumeUnlocked(costumeAt(entry).unlockFlag));
  };
  if (mustClear(findCostumeEntry(charaId, record->costumeKind0, 0, bodyType, -1)))
    record->costumeKind0 = -1;
  if (mustClear(findCostumeEntry(charaId, record->costumeKind4, 4, bodyType, -1)))
    record->costumeKind4 = -1;
  int32_t style = getChrWeaponStyle(charaId, false);
  if (style == 35)
    style = 1;
  for (uint16_t* slot : {&record->costumeSlotA, &record->costumeSlotB}) {
    const int32_t bits = *slot & 0x3FF;
    const int32_t number = bits == 0x3FF ? 0xFFFF : bits;
    if (mustClear(findCostumeEntry(charaId, number, 3, bodyType, style)))
      *slot = 0xFFFF;
  }
}
