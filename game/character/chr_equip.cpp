// Equipment part entries, palette gear sets, their wire messages and the two
// item-use operations.
#include "game/character/chr_equip.h"

#include <cstring>

#include "game/battle/skill_lists.h"
#include "game/character/chr_base.h"
#include "game/character/chr_part_entry_record.h"
#include "game/character/chr_records.h"
#include "game/data/info_message.h"
#include "game/data/item_registry.h"
#include "game/data/owned_items.h"
#include "game/online/game_server.h"

namespace {

ChrEquipmentLoader g_equipmentLoader = nullptr;

bool loadOwnedEquipment(const ChrEquipmentLoadArgs& args, ITEM_DATA* out) {
  bool any = false;
  for (int32_t slot = 0; slot < CChrBase::kEquipSlots; ++slot) {
    initItemRecord(&out[slot]);
    const uint32_t uid = args.uniqueNumbers != nullptr ? args.uniqueNumbers[slot] : 0;
    if (uid == 0)
      continue;
    if (const ITEM_DATA* owned = findOwnedItem(uid, kFindEquipment, false)) {
      out[slot] = *owned;
      any = true;
    }
  }
  return any;
}

// Slots 2-6 wear the palette gear set.
constexpr int32_t kGearFirstSlot = 2, kGearSlotCount = 5;
// Skill ids that stand for the palette's item slots.
constexpr uint32_t kPaletteItemSkillFirst = 50000, kPaletteItemSkillLast = 50023;
// Equip status state of a pending equipment change.
constexpr uint8_t kEquipChangeState = 4;
// Paid items: numbers 7000-7999 of a category with a category record.
constexpr int32_t kPaidItemFirst = 7000, kPaidItemLast = 7999;
constexpr int32_t kItemUseMotion = 19000;
constexpr uint8_t kItemUseState = 11, kItemUseSubState = 1;
constexpr int32_t kInfoItemUsed = 1015, kInfoItemUsedBy = 11000;
// Skill flag: the item's skill applies a buff record.
constexpr uint32_t kSkillFlagBuffItem = 0x2000u;
constexpr uint8_t kBuffKindProgressBlocked = 9, kBuffKindGlobalBlocked = 10;
constexpr uint16_t kBuffTypeNeverBlocked = 137;
constexpr int32_t kActionKindItem = 12;

// The skill of an item: record bytes 70-71.
uint16_t itemSkillId(const ITEM_DATA& item) { return item.abilitySlot[0]; }

} // namespace

void setChrEquipmentLoader(ChrEquipmentLoader loader) { g_equipmentLoader = loader; }

bool loadChrEquipment(const ChrEquipmentLoadArgs& args, ITEM_DATA* out) {
  return (g_equipmentLoader != nullptr ? g_equipmentLoader : loadOwnedEquipment)(args, out);
}

ChrItemUseBlocks& chrItemUseBlocks() {
  static ChrItemUseBlocks blocks;
  return blocks;
}

int32_t paletteSlotCodeOfInput(int32_t inputCode) {
  if (inputCode >= 112 && inputCode <= 115)
    return 48 + (inputCode - 112);
  if (inputCode < 61 || inputCode > 88)
    return -1;
  // Four rows of eight codes; the first four codes of each row name slots.
  const int32_t column = (inputCode - 61) % 8;
  constexpr int32_t kCodes[4] = {45, 47, 44, 46};
  return column < 4 ? kCodes[column] : -1;
}

// ---- Part entries

bool CChrBase::setPartEntry(int32_t slot, const ITEM_DATA* item) {
  modelRefreshDeferred = 1;
  if (slot < 0 || slot >= kEquipSlots)
    return false;
  ITEM_DATA& entry = equipItems[slot];
  const bool valid = !isItemDataInvalid(item);
  if (valid)
    entry = *item;
  else
    initItemRecord(&entry);
  equipSlots[slot] = valid ? &entry : nullptr;
  equipDirty = true;
  skillRefreshFlags = static_cast<uint8_t>(skillRefreshFlags | 0x08u);
  return true;
}

const ITEM_DATA* CChrBase::getEquippedItem(int32_t slot) const {
  if (slot < 0 || slot >= kEquipSlots || isRemote())
    return nullptr;
  const CHR_PROGRESS_DATA* progress = getChrProgressData(getCharaId());
  if (progress == nullptr)
    return equipSlots[slot];
  const uint32_t uid = progress->equipment[slot];
  if (uid == 0)
    return nullptr;
  const ITEM_DATA* cached = equippedItemCache[slot];
  if (cached != nullptr && cached->uniqueNumber == uid)
    return cached;
  cached = findOwnedItem(uid, kFindEquipment, false);
  equippedItemCache[slot] = cached;
  return cached;
}

bool CChrBase::loadPartEntries(bool flag) {
  const uint16_t charaId = getCharaId();
  const CHR_PROGRESS_DATA* progress = getChrProgressData(charaId);
  ChrEquipmentLoadArgs args;
  args.chr = this;
  args.charaId = charaId;
  args.uniqueNumbers = progress != nullptr && !isChrSaveDummyActive(charaId) ? progress->equipment : nullptr;
  args.humanoidKind1 = isHumanModel() && setting != nullptr && setting->kind() == 1;
  args.alwaysActive = isAlwaysActive();
  args.flag = flag;
  ITEM_DATA items[kEquipSlots];
  const bool loaded = loadChrEquipment(args, items);
  for (int32_t slot = 0; slot < kEquipSlots; ++slot)
    setPartEntry(slot, &items[slot]);
  return loaded;
}

int32_t CChrBase::writeU16(uint8_t* buffer, uint16_t value) const {
  buffer[0] = static_cast<uint8_t>(value);
  buffer[1] = static_cast<uint8_t>(value >> 8);
  return 2;
}

int32_t CChrBase::writePartEntriesOnly(uint8_t* buffer, uint32_t mask) const {
  uint8_t* p = buffer;
  for (int32_t slot = 0; slot < kEquipSlots; ++slot) {
    if ((mask & (1u << slot)) == 0)
      continue;
    writePartEntryRecord(p, equipItems[slot], static_cast<uint8_t>(slot));
    p += kPartEntryRecordSize;
  }
  return static_cast<int32_t>(p - buffer);
}

static_assert(CHR_GRAPHIC_OVERRIDE::kFieldCount == 8, "the header holds eight override fields");

int32_t CChrBase::writePartEntries(uint8_t* buffer, uint32_t mask) const {
  buffer[0] = static_cast<uint8_t>(appearance.selection);
  // The eight override fields as two little-endian words of four.
  const int16_t* f = graphicOverride.fields;
  for (int32_t half = 0; half < 2; ++half, f += 4)
    storePartEntryWord(buffer + 4 + 8 * half,
                       uint64_t{static_cast<uint16_t>(f[0])} | uint64_t{static_cast<uint16_t>(f[1])} << 16 |
                           uint64_t{static_cast<uint16_t>(f[2])} << 32 | uint64_t{static_cast<uint16_t>(f[3])} << 48);
  return kPartEntryHeaderSize + CChrBase::writePartEntriesOnly(buffer + kPartEntryHeaderSize, mask);
}

void CChrBase::reloadPartEntries() {
  if (isRemote())
    return;
  for (int32_t slot = 0; slot < kEquipSlots; ++slot)
    setPartEntry(slot, getEquippedItem(slot));
  markBuffsDirty(0, true);
  updateWeaponLoopEffects();
}

uint16_t CChrBase::getPartBoundValue(int32_t slot) const {
  if (slot < 0 || slot >= kEquipSlots)
    return 0;
  const ITEM_DATA& entry = equipItems[slot];
  if (isItemDataInvalid(&entry))
    return 0;
  return entry.owner != 0 && entry.owner == getCharaId() ? entry.proficiency : 0;
}

// ---- Palette gear sets

void CChrBase::restorePaletteGear() {
  if (isRemote() || paletteGearSlot < 0)
    return;
  for (int32_t slot = kGearFirstSlot; slot < kGearFirstSlot + kGearSlotCount; ++slot)
    setPartEntry(slot, getEquippedItem(slot));
  markBuffsDirty(0, true);
  paletteGearSlot = -1;
}

void CChrBase::applyPaletteGear(int32_t paletteCode) {
  if (isRemote())
    return;
  const int32_t slotCode = paletteSlotCodeOfInput(paletteCode);
  if (slotCode < 0)
    return;
  const uint16_t charaId = getCharaId();
  const uint32_t skill = getChrSlotSkill(charaId, slotCode, weaponStyle);
  const bool changing = equipStatus.current.state == kEquipChangeState || equipStatus.reserved.state == kEquipChangeState;
  if ((skill >= kPaletteItemSkillFirst && skill <= kPaletteItemSkillLast) || changing || paletteGearSlot == slotCode)
    return;
  restorePaletteGear();

  ITEM_DATA built[kGearSlotCount];
  bool filled[kGearSlotCount] = {};
  for (ITEM_DATA& item : built)
    initItemRecord(&item);
  const CHR_PERSONAL_EX_DATA* personal = getChrPersonalExData(charaId);
  static constexpr uint8_t kZero[8] = {};
  const bool noPersonalData = personal == nullptr || std::memcmp(personal, kZero, sizeof kZero) == 0;
  const int32_t index = paletteSlotIndex(slotCode);
  const CHR_PALETTE_DATA* palette = index >= 0 && index < CHR_PALETTE_DATA::kSlotCount
                                        ? findChrPalette(charaId, weaponStyle, -1)
                                        : nullptr;
  if (palette != nullptr) {
    for (int32_t j = 0; j < kGearSlotCount; ++j) {
      const uint32_t cell = palette->gearCell(index, j);
      if (cell != 0 && (cell & CHR_PALETTE_DATA::kGearCellSkipped) == 0)
        filled[j] = buildPaletteGearItem(&built[j], cell, noPersonalData);
    }
  }
  // The same item is never worn twice: a gear item already worn elsewhere
  // in the set leaves that slot first.
  for (int32_t j = 0; j < kGearSlotCount; ++j) {
    if (!filled[j] || isItemDataInvalid(&built[j]))
      continue;
    for (int32_t k = kGearFirstSlot; k < kGearFirstSlot + kGearSlotCount; ++k)
      if (built[j].uniqueNumber != 0 && equipItems[k].uniqueNumber == built[j].uniqueNumber)
        setPartEntry(k, nullptr);
  }
  bool any = false;
  for (int32_t j = 0; j < kGearSlotCount; ++j) {
    if (!filled[j] || !isItemKnown(built[j].category, built[j].number))
      continue;
    setPartEntry(kGearFirstSlot + j, &built[j]);
    any = true;
  }
  if (any) {
    markBuffsDirty(0, true);
    paletteGearSlot = slotCode;
  }
}

// ---- Snapshot, diff and peers

void CChrBase::snapshotEquippedIds() {
  std::memset(equipSnapshot, 0, sizeof equipSnapshot);
  if (const CHR_PROGRESS_DATA* progress = getChrProgressData(getCharaId()))
    std::memcpy(equipSnapshot, progress->equipment, sizeof equipSnapshot);
}

uint32_t CChrBase::diffEquippedIds() const {
  const CHR_PROGRESS_DATA* progress = getChrProgressData(getCharaId());
  uint32_t mask = 0;
  for (int32_t slot = 0; slot < kEquipSlots; ++slot) {
    const uint32_t now = progress != nullptr ? progress->equipment[slot] : 0;
    if (now != equipSnapshot[slot])
      mask |= 1u << slot;
  }
  return mask;
}

int32_t CChrBase::syncEquipmentToPeers() {
  uint8_t buffer[kPartEntryHeaderSize + kEquipSlots * kPartEntryRecordSize];
  std::memset(buffer, 0, kPartEntryHeaderSize);
  std::memset(buffer + 4, 0xFF, kPartEntryHeaderSize - 4);
  for (int32_t slot = 0; slot < kEquipSlots; ++slot)
    preparePartEntryRecord(buffer + kPartEntryHeaderSize + slot * kPartEntryRecordSize);
  const uint32_t parts = diffEquippedIds();
  const uint32_t graphic = getGraphicChangeMask();
  if (parts != 0 && graphic != 0)
    return writePartEntries(buffer, parts);
  if (parts != 0) {
    std::memset(equipSnapshot, 0, sizeof equipSnapshot);
    return writePartEntriesOnly(buffer, diffEquippedIds());
  }
  if (graphic != 0) {
    appliedGraphicOverride = graphicOverride;
    return writeGraphicOverrides(buffer, graphic);
  }
  return 0;
}

void CChrBase::requestEquipStatus(uint16_t code) {
  equipRequest.pending = 0;
  if (!isStatusRefused(equipStatus.requestStatus(StatusSet::fromWord(code), *this)))
    equipStatus.update(*this);
  equippedWeaponStyle = static_cast<int16_t>(getChrWeaponStyle(getCharaId()));
}

// ---- Item use

bool CChrBase::isItemUsable(const ITEM_DATA* item, uint8_t* blocked) {
  if (isItemDataInvalid(item))
    return false;
  uint16_t skillId = itemSkillId(*item);
  const SKILL_DATA* skill = findSkillData(skillId);
  if (skill == nullptr)
    return false;
  if ((skill->flags() & kSkillFlagBuffItem) != 0) {
    if (const BUFF_DATA* buffRecord = findBuffData(skill->effectId(0))) {
      const ChrItemUseBlocks& blocks = chrItemUseBlocks();
      if (buffRecord->kind == kBuffKindProgressBlocked && blocks.progressBlocking != 0 &&
          buffRecord->type != kBuffTypeNeverBlocked)
        return false;
      if (buffRecord->kind == kBuffKindGlobalBlocked && blocks.globalItemBlock != 0) {
        if (blocked != nullptr)
          *blocked = 1;
        return false;
      }
    }
  }
  if (coolList.checkBlocked(&skillId, false, this))
    return false;
  return checkSkillUse(kActionKindItem, &skillId, false, nullptr, true);
}

bool CChrBase::useItem(const ITEM_DATA* item) {
  if (isItemDataInvalid(item) || itemSkillId(*item) == 0)
    return false;
  const bool paid = getItemCategoryData(item) != nullptr && item->number >= kPaidItemFirst &&
                    item->number <= kPaidItemLast;
  if (!paid) {
    uint8_t flags = kUseCostBits;
    if (!useSkill(itemSkillId(*item), &flags, 0, -1, 255, 0, 0))
      return false;
    postInfoMessage(nullptr, kInfoItemUsed, this, item->category, item->number, -1, -1, -1, -1);
    postInfoMessage(nullptr, kInfoItemUsedBy, this, static_cast<int32_t>(getKey()), item->category, item->number, -1,
                    -1, -1);
    return true;
  }
  if (!requestMainStatus(kItemUseState, kItemUseSubState))
    return false;
  // 0: the back end took the request; the item-use state waits for its
  // answer. Any other code refused it: the state leaves at once.
  if (GameServer::requestPaidItemUse(item, 0) == 0) {
    buildMotionRequestOnChannel(kItemUseMotion, 1.0f, -2.0f, -1.0f, 0, -1, 0);
    return true;
  }
  showItemUseFailure(item->category, item->number);
  return false;
}
