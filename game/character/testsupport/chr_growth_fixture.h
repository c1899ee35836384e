// A small world for the growth and equipment rules: five characters with
// records, an item table of weapons, gear, a stackable and a key item, the
// party's stores, the item links that reach the records, and writers for
// "growth.dat" entries and "costume.dat" records at their documented offsets.
//
//   GrowthWorld w;                       // in a test fixture
//   w.setGrowth({growthEntry(5 << 16).level(12)});
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "game/character/chr_data_set.h"
#include "game/character/chr_equip_rules.h"
#include "game/character/chr_growth.h"
#include "game/character/chr_records.h"
#include "game/character/testsupport/chr_tables.h"
#include "game/data/item_data.h"
#include "game/data/item_links.h"
#include "game/data/item_registry.h"
#include "game/data/owned_items.h"
#include "game/event/event_condition.h"
#include "game/event/script_globals.h"
#include "system/ui/general_window.h"

// A growth entry: no variable bounds, no items, appearance values -1,
// level 1, no source item, no material.
class GrowthEntry {
public:
  explicit GrowthEntry(uint32_t key, uint8_t type = 1) : m_record(136) {
    m_record.u32(0, key).u8(10, type).i16(88, 1).i16(92, -1).i16(94, -1).i16(96, -1).i16(120, -1);
    for (int32_t i = 0; i < 6; ++i)
      m_record.i32(12 + 8 * i, -1).i32(16 + 8 * i, -1);
    for (int32_t k = 0; k < 5; ++k)
      m_record.i16(100 + 4 * k, -1);
  }
  GrowthEntry& minimumLevel(uint16_t v) { return set16(4, v); }
  GrowthEntry& var(int32_t i, int32_t minimum, int32_t maximum) {
    m_record.i32(12 + 8 * i, minimum).i32(16 + 8 * i, maximum);
    return *this;
  }
  GrowthEntry& condition(uint8_t byte0) {
    m_record.u8(60, byte0);
    return *this;
  }
  GrowthEntry& level(int16_t v) { return set16(88, static_cast<uint16_t>(v)); }
  GrowthEntry& modeOne(int16_t v) { return set16(90, static_cast<uint16_t>(v)); }
  GrowthEntry& appearance(int16_t c, int16_t a, int16_t b) {
    m_record.i16(92, c).i16(94, a).i16(96, b);
    return *this;
  }
  GrowthEntry& progressFlag(int16_t v) { return set16(98, static_cast<uint16_t>(v)); }
  GrowthEntry& item(int32_t k, int16_t category, uint16_t number) {
    m_record.i16(100 + 4 * k, category).u16(102 + 4 * k, number);
    return *this;
  }
  GrowthEntry& source(int16_t category, uint16_t number) {
    m_record.i16(120, category).u16(122, number);
    return *this;
  }
  GrowthEntry& material(int16_t category, uint16_t number) {
    m_record.i16(124, category).u16(126, number);
    return *this;
  }
  GrowthEntry& flags(uint32_t v) {
    m_record.u32(132, v);
    return *this;
  }
  uint32_t key() const {
    const std::vector<uint8_t>& b = m_record.bytes();
    return b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24;
  }
  const LeRecord& record() const { return m_record; }

private:
  GrowthEntry& set16(size_t offset, uint16_t v) {
    m_record.u16(offset, v);
    return *this;
  }
  LeRecord m_record;
};

// A "costume.dat" record.
inline LeRecord costumeRecord(uint16_t charaId, uint16_t unlockFlag, uint16_t number, uint8_t style, uint8_t kind,
                              uint8_t bodyType = 0) {
  return LeRecord(24).u16(0, charaId).u16(6, unlockFlag).u16(8, number).u8(10, style).u8(11, kind).u8(17, bodyType);
}

class GrowthWorld {
public:
  // Characters: 1 the main character (type 1: may fight unarmed), 5 and 9
  // party-range characters, 30 of kind 3 whose graphic record allows style
  // 40, 120 a companion, 2002 a guest without records.
  static constexpr uint16_t kHero = 1, kFriend = 5, kNoBit = 9, kBeast = 30, kCompanion = 120, kGuest = 2002;
  // Items: swords (category 1) 1 plain, 2 and 3 exclusive to chara 5, 4
  // plain; axes (2) 1; gear (45) 1, 2 exclusive to chara 5; rings (51) 1,
  // 2; potions (100) 5 stack to 9; key item (112) 3.
  static constexpr uint8_t kSword = 1, kAxe = 2, kGear = 45, kRing = 51, kPotion = 100, kKey = 112;
  static constexpr uint32_t kFriendBit = 0x200;

  GrowthWorld() {
    CHR_GRAPHIC_SETTING beast;
    beast.setGraphicId(kBeast);
    beast.bytes[29] = 1;
    world.install(
        {
            chrParamRecord(kHero, 0, 0).u8(14, 1).u8(20, 1),
            chrParamRecord(kFriend, 4, 3).u8(20, 1),
            chrParamRecord(kNoBit, 9, 9).u8(20, 1),
            chrParamRecord(kBeast, 30, 30).u8(20, 3),
            chrParamRecord(kCompanion, 120, 120).u8(20, 3),
            chrParamRecord(kGuest).u8(20, 1),
        },
        {beast});
    world.tables().setItems({
        fixRecord(kSword, 1, 0xFFFFFFE0u),
        fixRecord(kSword, 2, kFriendBit).u32(208, kItemFlag2Exclusive),
        fixRecord(kSword, 3, kFriendBit).u32(208, kItemFlag2Exclusive),
        fixRecord(kSword, 4, 0xFFFFFFE0u),
        fixRecord(kAxe, 1, 0xFFFFFFE0u),
        fixRecord(kGear, 1, 0xFFFFFFE0u),
        fixRecord(kGear, 2, kFriendBit).u32(208, kItemFlag2Exclusive),
        fixRecord(kRing, 1, 0xFFFFFFE0u),
        fixRecord(kRing, 2, 0xFFFFFFE0u),
        fixRecord(kPotion, 5, kItemFlagStackable),
        fixRecord(kKey, 3),
    });
    bindOwnedItemStores(OwnedItemStores{});
    resetOwnedItems();
    ItemLinks links;
    links.getChrProgressData = getChrProgressDataById;
    links.isExclusiveEquipmentOf = isFixDataExclusiveToChr;
    setItemLinks(links);
    resetChrProgressSection(&world.section());
    clearShownGeneralWindows();
  }
  ~GrowthWorld() {
    resetOwnedItems();
    resetItemLinks();
    resetScriptGlobalsForTest();
    setEventConditionCheck(nullptr);
    setChrGrowthLinks(ChrGrowthLinks{});
    clearShownGeneralWindows();
  }
  GrowthWorld(const GrowthWorld&) = delete;
  GrowthWorld& operator=(const GrowthWorld&) = delete;

  // Installs "growth.dat" (sorted by key, entries of one key kept in order).
  void setGrowth(std::vector<GrowthEntry> entries) {
    std::stable_sort(entries.begin(), entries.end(),
                     [](const GrowthEntry& a, const GrowthEntry& b) { return a.key() < b.key(); });
    std::vector<LeRecord> records;
    for (const GrowthEntry& e : entries)
      records.push_back(e.record());
    world.tables().set(kGrowthTable, leConcat(records));
  }
  void setCostumes(const std::vector<LeRecord>& records) { world.tables().set(kCostumeTable, leConcat(records)); }

  CHR_PROGRESS_DATA& progress(uint16_t charaId) { return *getChrProgressData(charaId); }
  // Puts a fresh instance of (category, number) into the main bag.
  ITEM_DATA* own(uint8_t category, uint16_t number, int32_t count = 1) {
    ITEM_DATA item;
    initItemDataAs(&item, category, number, count, true);
    int32_t index = -1;
    addOwnedItem(&item, count, false, false, &index, false);
    return getMainBagItem(index);
  }
  // Owns an item and equips it in a character's slot; its unique number.
  uint32_t equipNew(uint16_t charaId, int32_t slot, uint8_t category, uint16_t number) {
    ITEM_DATA* item = own(category, number);
    equipItem(item, slot, charaId);
    return item->uniqueNumber;
  }
  // The item in a character's slot, or null.
  const ITEM_DATA* held(uint16_t charaId, int32_t slot) {
    const uint32_t uid = progress(charaId).equipment[slot];
    return uid != 0 ? findOwnedItem(uid, kFindEverywhere, false) : nullptr;
  }
  // Main-bag instances of (category, number), worn or not, with their counts.
  int32_t bagCount(uint8_t category, uint16_t number) {
    int32_t n = 0;
    for (int32_t i = 0; i < kMainBagSlots; ++i) {
      const ITEM_DATA* item = getMainBagItem(i);
      if (item == nullptr)
        break;
      if (item->category == category && item->number == number)
        n += getItemDataCount(item);
    }
    return n;
  }

  ChrWorldScope world;
};
