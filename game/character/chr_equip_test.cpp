// Equipment part entries: storing and loading entries, the owned items of
// the slots, the wire messages peers exchange (checked with a reader written
// from the byte table), palette gear sets, the snapshot sent to peers and
// the two item-use operations.
#include "game/character/chr_equip.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <type_traits>
#include <vector>

#include "game/battle/testsupport/skill_list_fixture.h"
#include "game/battle/testsupport/skill_record.h"
#include "game/character/chr_base.h"
#include "game/character/chr_part_entry_record.h"
#include "game/character/testsupport/chr_tables.h"
#include "game/character/testsupport/part_entry_wire.h"
#include "game/character/testsupport/test_chr.h"
#include "game/data/item_data.h"
#include "game/data/item_registry.h"
#include "game/data/owned_items.h"
#include "game/online/game_server.h"
#include "game/ui/main_msg_window.h"
#include "system/testsupport/offs3_builder.h"

namespace {

constexpr uint16_t kChara = 5;
constexpr uint16_t kProgressSlot = 3;
constexpr uint8_t kWeapon = 3, kArmour = 51, kPaid = 105;

// A character that records what it "sends" (the networked classes send the
// messages their writers build) and the calls item use makes.
class EquipChr final : public CSelfHeldTestChr {
public:
  explicit EquipChr(uint16_t charaId = kChara) : CSelfHeldTestChr(charaId) {}
  int32_t writePartEntries(uint8_t* buffer, uint32_t mask) const override {
    const int32_t n = CChrBase::writePartEntries(buffer, mask);
    sent.push_back({3, std::vector<uint8_t>(buffer, buffer + n)});
    return n;
  }
  int32_t writePartEntriesOnly(uint8_t* buffer, uint32_t mask) const override {
    const int32_t n = CChrBase::writePartEntriesOnly(buffer, mask);
    sent.push_back({1, std::vector<uint8_t>(buffer, buffer + n)});
    return n;
  }
  int32_t writeGraphicOverrides(uint8_t* buffer, uint32_t mask) const override {
    const int32_t n = CChrBase::writeGraphicOverrides(buffer, mask);
    sent.push_back({2, std::vector<uint8_t>(buffer, buffer + n)});
    return n;
  }
  bool requestMainStatus(uint8_t state, uint8_t subState) override {
    mainRequests.push_back(state * 100 + subState);
    return mainAccepted;
  }
  bool useSkill(uint16_t skillId, uint8_t*, int32_t, int32_t, uint8_t, uint16_t, int32_t) override {
    usedSkills.push_back(skillId);
    return skillAccepted;
  }
  bool checkSkillUse(int32_t kind, const uint16_t* skillNo, bool, uint8_t*, bool) const override {
    checkedKinds.push_back(kind * 100000 + (skillNo != nullptr ? *skillNo : 0));
    return skillUsable;
  }

  struct Sent {
    int32_t subKind;
    std::vector<uint8_t> bytes;
  };
  mutable std::vector<Sent> sent;
  std::vector<int32_t> mainRequests;
  std::vector<int32_t> usedSkills;
  mutable std::vector<int32_t> checkedKinds;
  bool mainAccepted = true;
  bool skillAccepted = true;
  bool skillUsable = true;
};

// An item whose fields mark it: every carried field differs per seed.
ITEM_DATA markedItem(uint8_t category, int16_t number, int32_t seed) {
  ITEM_DATA item;
  initItemRecord(&item);
  item.number = number;
  item.category = category;
  item.flags = static_cast<uint8_t>(0x10 + seed);
  item.abilitySlot[0] = static_cast<uint16_t>(0x0100 + seed);
  item.abilitySlot[1] = static_cast<uint16_t>(0xA000 + seed);
  item.appearanceId = static_cast<uint16_t>(0xFF00 + seed);  // negative as i16
  item.plus = static_cast<uint8_t>(seed);
  item.socketCount = static_cast<uint8_t>(0x80 + seed);
  item.sockets[0] = static_cast<int16_t>(-2 - seed);
  item.sockets[1] = static_cast<int16_t>(0x1200 + seed);
  item.count = 1;
  return item;
}

class EquipTest : public ::testing::Test {
protected:
  void SetUp() override {
    world.install({chrParamRecord(kChara, kProgressSlot)});
    std::vector<LeRecord> fixes;
    for (int16_t n = 1; n <= 8; ++n)
      fixes.push_back(fixRecord(kWeapon, static_cast<uint16_t>(n)));
    for (int16_t n = 10; n <= 14; ++n)
      fixes.push_back(fixRecord(kArmour, static_cast<uint16_t>(n)));
    fixes.push_back(fixRecord(kPaid, 100));
    fixes.push_back(fixRecord(kPaid, 7001));
    world.tables().set(9, Offs3Builder(kOffs3Plain, false)
                              .add(leConcat(fixes))
                              .add(leConcat({LeRecord(132).u16(0, kPaid)}))
                              .add({})
                              .build());
    buildItemCategoryRegistry();
    bindOwnedItemStores(OwnedItemStores{});
    resetOwnedItems();
    progress().charaId = kChara;
    chr = std::make_unique<EquipChr>();
  }
  void TearDown() override {
    chr.reset();
    resetOwnedItems();
    GameServer::setPaidItemUseAnswer(4);
    GameServer::resetPendingItemUse();
    clearMainMessageTexts();
    chrItemUseBlocks() = ChrItemUseBlocks{};
    setChrEquipmentLoader(nullptr);
  }
  CHR_PROGRESS_DATA& progress() { return world.section().progress[kProgressSlot]; }
  // Puts item into the main bag; the owned instance (with its unique number).
  ITEM_DATA* own(const ITEM_DATA& item) {
    ITEM_DATA with = item;
    if (with.uniqueNumber == 0)
      with.uniqueNumber = newItemUid();
    int32_t index = -1;
    EXPECT_EQ(addOwnedItem(&with, 1, false, false, &index, false), 0);
    return getMainBagItem(index);
  }
  // Owns item and lists it in the progress record's slot.
  ITEM_DATA* equipOwned(int32_t slot, const ITEM_DATA& item) {
    ITEM_DATA with = item;
    with.uniqueNumber = 0;
    ITEM_DATA* owned = own(with);
    progress().equipment[slot] = owned != nullptr ? owned->uniqueNumber : 0;
    return owned;
  }

  ChrWorldScope world;
  std::unique_ptr<EquipChr> chr;
};

// ---- The wire messages, read back from the byte table

void expectRecordOf(const PartEntryWire::Record& r, const ITEM_DATA& item, int32_t slot) {
  EXPECT_EQ(r.number, static_cast<uint16_t>(item.number));
  EXPECT_EQ(r.category, item.category);
  EXPECT_EQ(r.flags, item.flags);
  EXPECT_EQ(r.bytes70to73, item.abilitySlot[0] | uint32_t{item.abilitySlot[1]} << 16);
  EXPECT_EQ(r.bytes76to77, static_cast<int16_t>(item.appearanceId));
  EXPECT_EQ(r.plus, item.plus);
  EXPECT_EQ(r.byte81, item.socketCount);
  EXPECT_EQ(r.bytes82to85, static_cast<int32_t>(static_cast<uint16_t>(item.sockets[0]) |
                                                uint32_t{static_cast<uint16_t>(item.sockets[1])} << 16));
  EXPECT_EQ(r.slot, slot);
}

TEST_F(EquipTest, MessagesCarryTheSelectedSlotsInSlotOrder) {
  for (int32_t slot = 0; slot < 8; ++slot) {
    const ITEM_DATA item = markedItem(kWeapon, static_cast<int16_t>(1 + slot), slot);
    ASSERT_TRUE(chr->setPartEntry(slot, &item));
  }
  chr->appearance.selection = 0x5A;
  for (int32_t i = 0; i < 8; ++i)
    chr->graphicOverride.fields[i] = static_cast<int16_t>(i == 3 ? -300 : 1000 + i);

  struct Case {
    const char* what;
    uint32_t mask;
    bool header;
    int32_t length;
    std::vector<int32_t> slots;
  };
  const Case cases[] = {
      {"mask 0: the header alone", 0, true, 20, {}},
      {"every slot", 0xFF, true, 180, {0, 1, 2, 3, 4, 5, 6, 7}},
      {"slots 2 and 4", 0x14, true, 60, {2, 4}},
      {"bits above 7 select nothing", 0x100, true, 20, {}},
      {"parts only, every slot", 0xFF, false, 160, {0, 1, 2, 3, 4, 5, 6, 7}},
      {"parts only, slot 7", 0x80, false, 20, {7}},
      {"parts only, mask 0", 0, false, 0, {}},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> buffer(200, 0xEE);
    const int32_t n = c.header ? chr->writePartEntries(buffer.data(), c.mask)
                               : chr->writePartEntriesOnly(buffer.data(), c.mask);
    ASSERT_EQ(n, c.length) << c.what;
    EXPECT_EQ(buffer[n], 0xEE) << c.what << ": nothing written past the message";
    std::vector<PartEntryWire::Record> records;
    if (c.header) {
      const PartEntryWire::Message m = PartEntryWire::readPartsMessage(buffer.data(), n);
      EXPECT_EQ(m.selection, 0x5A) << c.what;
      for (int32_t i = 0; i < 8; ++i)
        EXPECT_EQ(m.overrides[i], chr->graphicOverride.fields[i]) << c.what << " field " << i;
      EXPECT_EQ(buffer[1], 0xEE) << c.what << ": header bytes 1-3 are not written";
      EXPECT_EQ(buffer[3], 0xEE) << c.what;
      records = m.records;
    } else {
      records = PartEntryWire::readRecords(buffer.data(), n, 0);
    }
    ASSERT_EQ(records.size(), c.slots.size()) << c.what;
    for (size_t i = 0; i < records.size(); ++i) {
      expectRecordOf(records[i], chr->equipItems[c.slots[i]], c.slots[i]);
      EXPECT_EQ(records[i].reserved[0], 0xEE) << c.what << ": reserved bytes stay as prepared";
    }
  }
}

// The record writer reads the carried fields as whole words on this host;
// the field-by-field form is the plain one. Random items (every byte,
// padding included) must give the same 20 bytes from both, as the byte table
// reads them, with the reserved bytes untouched.
TEST(PartEntryRecordTest, WordAndFieldFormsWriteTheSameBytes) {
  static_assert(std::is_trivially_copyable_v<ITEM_DATA>);
  for (uint32_t seed = 1; seed <= 2000; ++seed) {
    std::mt19937 random(seed);
    uint8_t raw[sizeof(ITEM_DATA)];
    for (uint8_t& b : raw)
      b = static_cast<uint8_t>(random());
    ITEM_DATA item;
    std::memcpy(static_cast<void*>(&item), raw, sizeof raw);
    const uint8_t slot = static_cast<uint8_t>(random() % 8);
    uint8_t fast[24], plain[24];
    std::memset(fast, 0xC3, sizeof fast);
    std::memset(plain, 0xC3, sizeof plain);
    writePartEntryRecord(fast, item, slot);
    writePartEntryRecordByFields(plain, item, slot);
    ASSERT_EQ(0, std::memcmp(fast, plain, sizeof fast)) << "seed " << seed;
    const PartEntryWire::Record r = PartEntryWire::readRecord(fast);
    ASSERT_EQ(r.number, PartEntryWire::le(raw + 0, 2)) << "seed " << seed;
    ASSERT_EQ(r.category, raw[2]);
    ASSERT_EQ(r.flags, raw[3]);
    ASSERT_EQ(r.bytes70to73, PartEntryWire::le(raw + 70, 4));
    ASSERT_EQ(static_cast<uint16_t>(r.bytes76to77), PartEntryWire::le(raw + 76, 2));
    ASSERT_EQ(r.plus, raw[80]);
    ASSERT_EQ(r.byte81, raw[81]);
    ASSERT_EQ(static_cast<uint32_t>(r.bytes82to85), PartEntryWire::le(raw + 82, 4));
    ASSERT_EQ(r.slot, slot);
    for (int32_t i = 17; i < 24; ++i)
      ASSERT_EQ(fast[i], 0xC3) << "byte " << i << " is not the record's to write";
  }
}

TEST_F(EquipTest, PreparedRecordAndU16AreLittleEndian) {
  uint8_t record[20];
  std::memset(record, 0xAB, sizeof record);
  preparePartEntryRecord(record);
  const PartEntryWire::Record r = PartEntryWire::readRecord(record);
  EXPECT_EQ(r.number, 0);
  EXPECT_EQ(r.category, 0);
  EXPECT_EQ(r.bytes70to73, 0u);
  EXPECT_EQ(r.bytes76to77, -1);
  EXPECT_EQ(r.plus, 0);
  EXPECT_EQ(r.bytes82to85, -1);
  EXPECT_EQ(r.slot, 0);
  EXPECT_EQ(r.reserved[0] | r.reserved[1] | r.reserved[2], 0);

  uint8_t two[3] = {0, 0, 0x77};
  EXPECT_EQ(chr->writeU16(two, 0xBEEF), 2);
  EXPECT_EQ(two[0], 0xEF);
  EXPECT_EQ(two[1], 0xBE);
  EXPECT_EQ(two[2], 0x77);
}

// A receiver reads whole records inside the length, at most 8, and stores
// each into the slot it names.
TEST_F(EquipTest, ReceiversReadAtMostEightWholeRecords) {
  EquipChr from(kChara);
  for (int32_t slot = 0; slot < 8; ++slot) {
    const ITEM_DATA item = markedItem(kWeapon, static_cast<int16_t>(8 - slot), 3 * slot);
    from.setPartEntry(slot, &item);
  }
  std::vector<uint8_t> image(CChrBase::kAppearanceImageSize + 40, 0);
  ASSERT_EQ(from.writeAppearance(image.data()), 204);
  struct Case {
    const char* what;
    int32_t length;
    int32_t header;
    int32_t read;
  };
  const Case cases[] = {
      {"204-byte appearance image", 204, 44, 8},
      {"a ninth record past the image is ignored", 224, 44, 8},
      {"a record cut short is not read", 203, 44, 7},
      {"length below the header", 40, 44, 0},
      {"parts message of 20 + 20 x 3", 80, 20, 3},
  };
  for (const Case& c : cases) {
    EquipChr to(kChara + 1);
    EXPECT_EQ(receivePartEntryRecords(to, image.data(), c.length, c.header), c.read) << c.what;
  }
  EquipChr to(kChara + 1);
  ASSERT_EQ(receivePartEntryRecords(to, image.data(), 204, 44), 8);
  for (int32_t slot = 0; slot < 8; ++slot) {
    const ITEM_DATA& got = to.equipItems[slot];
    const ITEM_DATA& want = from.equipItems[slot];
    EXPECT_EQ(got.number, want.number) << slot;
    EXPECT_EQ(got.category, want.category) << slot;
    EXPECT_EQ(std::memcmp(got.abilitySlot, want.abilitySlot, sizeof want.abilitySlot), 0) << slot;
    EXPECT_EQ(got.appearanceId, want.appearanceId) << slot;
    EXPECT_EQ(got.plus, want.plus) << slot;
    EXPECT_EQ(got.socketCount, want.socketCount) << slot;
    EXPECT_EQ(got.sockets[0], want.sockets[0]) << slot;
    EXPECT_EQ(got.sockets[1], want.sockets[1]) << slot;
    EXPECT_EQ(got.count, 1) << slot;
  }
}

// ---- Entries and the owned items of the slots

TEST_F(EquipTest, SetPartEntryStoresValidRecordsAndEmptiesTheRest) {
  const ITEM_DATA sword = markedItem(kWeapon, 2, 1);
  const ITEM_DATA unknown = markedItem(kWeapon, 99, 2);
  struct Case {
    const char* what;
    int32_t slot;
    const ITEM_DATA* item;
    bool result;
    int16_t number;  // entry's number after (slot 1 when the slot is out of range)
  };
  const Case cases[] = {
      {"valid record copied", 1, &sword, true, 2},
      {"unknown item number empties", 1, &unknown, true, 0},
      {"no record empties", 1, nullptr, true, 0},
      {"slot 8 refused", 8, &sword, false, 7},
      {"negative slot refused", -1, &sword, false, 7},
  };
  for (const Case& c : cases) {
    const ITEM_DATA before = markedItem(kWeapon, 7, 9);
    chr->setPartEntry(1, &before);
    chr->skillRefreshFlags = 0;
    chr->modelRefreshDeferred = 0;
    EXPECT_EQ(chr->setPartEntry(c.slot, c.item), c.result) << c.what;
    EXPECT_EQ(chr->equipItems[1].number, c.number) << c.what;
    EXPECT_EQ(chr->modelRefreshDeferred, 1) << c.what << ": the model refresh is marked first";
    EXPECT_EQ((chr->skillRefreshFlags & 0x08) != 0, c.result) << c.what;
  }
  chr->setPartEntry(1, &sword);
  EXPECT_EQ(std::memcmp(&chr->equipItems[1], &sword, sizeof sword), 0) << "copied whole";
  chr->setPartEntry(1, nullptr);
  EXPECT_EQ(chr->equipItems[1].sockets[0], -1) << "the empty item";
  EXPECT_EQ(chr->equipItems[1].uniqueNumber, 0u);
}

TEST_F(EquipTest, EquippedItemComesFromTheProgressRecordAndIsCached) {
  ITEM_DATA* owned = equipOwned(0, markedItem(kWeapon, 1, 1));
  ASSERT_NE(owned, nullptr);
  EXPECT_EQ(chr->getEquippedItem(0), owned);
  EXPECT_EQ(chr->equippedItemCache[0], owned);
  EXPECT_EQ(chr->getEquippedItem(1), nullptr) << "slot holds 0";
  EXPECT_EQ(chr->getEquippedItem(8), nullptr);
  EXPECT_EQ(chr->getEquippedItem(-1), nullptr);

  // Another item in the slot: the cache follows the unique number.
  ITEM_DATA* other = equipOwned(0, markedItem(kWeapon, 2, 2));
  EXPECT_EQ(chr->getEquippedItem(0), other);
  progress().equipment[0] = 0xFFFFFu;
  EXPECT_EQ(chr->getEquippedItem(0), nullptr) << "an owned item that no longer exists";

  chr->remote = true;
  progress().equipment[0] = other->uniqueNumber;
  EXPECT_EQ(chr->getEquippedItem(0), nullptr) << "a peer-driven character reads no local equipment";
}

TEST_F(EquipTest, ReloadAndLoadFillEveryEntryFromTheOwnedItems) {
  equipOwned(0, markedItem(kWeapon, 3, 1));
  equipOwned(5, markedItem(kArmour, 12, 2));
  for (int32_t slot = 0; slot < 8; ++slot) {
    const ITEM_DATA stale = markedItem(kWeapon, 8, 5);
    chr->setPartEntry(slot, &stale);
  }
  chr->reloadPartEntries();
  for (int32_t slot = 0; slot < 8; ++slot) {
    const int16_t want = slot == 0 ? 3 : slot == 5 ? 12 : 0;
    EXPECT_EQ(chr->equipItems[slot].number, want) << slot;
  }

  for (int32_t slot = 0; slot < 8; ++slot)
    chr->setPartEntry(slot, nullptr);
  EXPECT_TRUE(chr->loadPartEntries(false));
  EXPECT_EQ(chr->equipItems[0].number, 3);
  EXPECT_EQ(chr->equipItems[5].number, 12);

  // The loader is handed the progress record's numbers and the caller's flag.
  static ChrEquipmentLoadArgs seen;
  setChrEquipmentLoader([](const ChrEquipmentLoadArgs& args, ITEM_DATA* out) {
    seen = args;
    for (int32_t i = 0; i < 8; ++i)
      initItemRecord(&out[i]);
    return false;
  });
  EXPECT_FALSE(chr->loadPartEntries(true));
  EXPECT_TRUE(seen.flag);
  EXPECT_EQ(seen.charaId, kChara);
  EXPECT_EQ(seen.uniqueNumbers, progress().equipment);
  EXPECT_EQ(chr->equipItems[0].number, 0) << "every entry comes from the loader";

  chr->remote = true;
  chr->setPartEntry(0, nullptr);
  chr->reloadPartEntries();
  EXPECT_EQ(chr->equipItems[0].number, 0) << "no reload for a peer-driven character";
}

TEST_F(EquipTest, PartBoundValueCountsOnlyForItsOwner) {
  struct Case {
    const char* what;
    int32_t slot;
    int16_t number;
    uint16_t owner;
    uint16_t want;
  };
  const Case cases[] = {
      {"owned by this character", 2, 4, kChara, 321},
      {"no owner", 2, 4, 0, 0},
      {"another character", 2, 4, kChara + 1, 0},
      {"invalid item", 2, 99, kChara, 0},
      {"slot 8", 8, 4, kChara, 0},
  };
  for (const Case& c : cases) {
    ITEM_DATA item = markedItem(kWeapon, c.number, 0);
    item.proficiency = 321;
    item.owner = c.owner;
    std::memcpy(&chr->equipItems[2], &item, sizeof item);  // as a peer's entry would hold it
    EXPECT_EQ(chr->getPartBoundValue(c.slot), c.want) << c.what;
  }
}

// ---- What peers are sent after a change

TEST_F(EquipTest, SyncSendsWhatChangedSinceTheSnapshot) {
  equipOwned(0, markedItem(kWeapon, 1, 1));
  equipOwned(3, markedItem(kArmour, 11, 2));
  chr->reloadPartEntries();
  struct Case {
    const char* what;
    bool partChange;
    bool graphicChange;
    int32_t subKind;  // of the one message sent, 0 none
    int32_t length;
  };
  const Case cases[] = {
      {"parts and overrides: the appearance-and-parts message of the changed slot", true, true, 3, 40},
      {"parts only: every equipped slot after the snapshot is cleared", true, false, 1, 40},
      {"overrides only: the changed fields", false, true, 2, 4},
      {"nothing changed", false, false, 0, 0},
  };
  for (const Case& c : cases) {
    chr->snapshotEquippedIds();
    chr->appliedGraphicOverride = chr->graphicOverride;
    EXPECT_EQ(chr->diffEquippedIds(), 0u) << c.what;
    if (c.partChange)
      equipOwned(3, markedItem(kArmour, 13, 3));
    if (c.graphicChange)
      ++chr->graphicOverride.fields[kAppearanceValueField[2]];
    chr->sent.clear();
    EXPECT_EQ(chr->syncEquipmentToPeers(), c.length) << c.what;
    ASSERT_EQ(chr->sent.size(), c.subKind != 0 ? 1u : 0u) << c.what;
    if (c.subKind != 0) {
      EXPECT_EQ(chr->sent[0].subKind, c.subKind) << c.what;
      EXPECT_EQ(static_cast<int32_t>(chr->sent[0].bytes.size()), c.length) << c.what;
    }
    if (c.graphicChange && !c.partChange) {
      EXPECT_EQ(chr->getGraphicChangeMask(), 0u) << c.what << ": the applied copy takes the overrides";
    }
  }
  // Parts only: a fresh diff against the cleared snapshot names every equipped slot.
  chr->snapshotEquippedIds();
  progress().equipment[0] = 0;
  chr->sent.clear();
  EXPECT_EQ(chr->syncEquipmentToPeers(), 20);
  ASSERT_EQ(chr->sent.size(), 1u);
  const std::vector<PartEntryWire::Record> records = PartEntryWire::readRecords(chr->sent[0].bytes.data(), 20, 0);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].slot, 3);
  EXPECT_EQ(chr->diffEquippedIds(), 0x08u) << "the snapshot stays cleared";
}

// ---- Palette gear sets

TEST_F(EquipTest, InputCodesNamePaletteSlots) {
  const int32_t table[][2] = {{61, 45}, {69, 45}, {77, 45}, {85, 45}, {62, 47}, {70, 47}, {78, 47}, {86, 47},
                              {63, 44}, {71, 44}, {79, 44}, {87, 44}, {64, 46}, {72, 46}, {80, 46}, {88, 46},
                              {112, 48}, {113, 49}, {114, 50}, {115, 51}, {60, -1}, {65, -1}, {68, -1},
                              {89, -1}, {111, -1}, {116, -1}, {0, -1}};
  for (const auto& row : table)
    EXPECT_EQ(paletteSlotCodeOfInput(row[0]), row[1]) << row[0];
}

class PaletteGearTest : public EquipTest {
protected:
  void SetUp() override {
    EquipTest::SetUp();
    chr->weaponStyle = kStyle;
    for (int32_t slot = 0; slot < 8; ++slot)
      normal[slot] = equipOwned(slot, markedItem(slot < 2 ? kWeapon : kArmour, static_cast<int16_t>(slot < 2 ? 1 + slot : 10 + slot % 5), slot));
    chr->reloadPartEntries();
  }
  // Gear cell j of the palette slot with slot index `index`.
  void gear(int32_t index, int32_t j, uint32_t word) { lists.paletteGearCell(kChara, kStyle, -1, index, j, word); }
  static uint32_t ownedCell(const ITEM_DATA* item) { return (item->uniqueNumber & 0xFFFFFFu) | 1u << 24; }
  static uint32_t numberCell(uint8_t category, uint16_t number) { return number | uint32_t{category} << 16; }

  static constexpr uint32_t kStyle = 4;
  SkillListFixture lists;
  ITEM_DATA* normal[8] = {};
};

TEST_F(PaletteGearTest, GearWornElsewhereLeavesItsSlotFirst) {
  // Slot code 45 (input 61) is slot index 1; its first cell is the item worn in slot 4.
  gear(1, 0, ownedCell(normal[4]));
  gear(1, 2, numberCell(kArmour, 13));
  gear(1, 3, numberCell(kArmour, 14) | CHR_PALETTE_DATA::kGearCellSkipped);
  chr->applyPaletteGear(61);
  EXPECT_EQ(chr->paletteGearSlot, 45);
  EXPECT_EQ(chr->equipItems[2].uniqueNumber, normal[4]->uniqueNumber) << "gear position 0 is slot 2";
  EXPECT_EQ(chr->equipItems[4].number, 13) << "slot 4 was emptied, then took gear position 2";
  EXPECT_EQ(chr->equipItems[5].number, normal[5]->number) << "a skipped cell leaves its slot";
  EXPECT_EQ(chr->equipItems[0].number, normal[0]->number) << "the weapon hands are not gear";

  int32_t sameUid = 0;
  for (int32_t slot = 2; slot <= 6; ++slot)
    sameUid += chr->equipItems[slot].uniqueNumber == normal[4]->uniqueNumber ? 1 : 0;
  EXPECT_EQ(sameUid, 1) << "the same item is never worn twice";

  // The same palette slot again does nothing; the normal equipment comes back on restore.
  chr->setPartEntry(3, nullptr);
  chr->applyPaletteGear(69);
  EXPECT_EQ(chr->equipItems[3].number, 0) << "the second use changed nothing";
  chr->restorePaletteGear();
  EXPECT_EQ(chr->paletteGearSlot, -1);
  for (int32_t slot = 2; slot <= 6; ++slot)
    EXPECT_EQ(chr->equipItems[slot].uniqueNumber, normal[slot]->uniqueNumber) << slot;
}

TEST_F(PaletteGearTest, GearIsNotWornWhenTheSlotSaysSo) {
  struct Case {
    const char* what;
    int32_t inputCode;
    uint16_t slotSkill;  // skill set in palette slot code 45 (slot word 1)
    bool remote;
    uint8_t equipState;
  };
  const Case cases[] = {
      {"an item slot skill (50000)", 61, 50000, false, 0},
      {"an item slot skill (50023)", 61, 50023, false, 0},
      {"a peer-driven character", 61, 0, true, 0},
      {"an equipment change pending", 61, 0, false, 4},
      {"an input code without a slot", 65, 0, false, 0},
  };
  for (const Case& c : cases) {
    lists.paletteSlot(kChara, kStyle, 0, 1, c.slotSkill, 0);
    gear(1, 0, numberCell(kArmour, 14));
    chr->remote = c.remote;
    chr->equipStatus.current.state = c.equipState;
    chr->paletteGearSlot = -1;
    chr->applyPaletteGear(c.inputCode);
    EXPECT_EQ(chr->paletteGearSlot, -1) << c.what;
    EXPECT_EQ(chr->equipItems[2].number, normal[2]->number) << c.what;
  }
  chr->remote = false;
  chr->equipStatus.current.state = 0;
  lists.paletteSlot(kChara, kStyle, 0, 1, 1200, 0);
  chr->applyPaletteGear(61);
  EXPECT_EQ(chr->equipItems[2].number, 14) << "an ordinary skill wears the gear";
}

// ---- Item use

TEST_F(EquipTest, PaidItemUseFollowsTheBackEndAnswer) {
  ITEM_DATA paid;
  initItemDataAs(&paid, kPaid, 7001, 1, false);
  paid.abilitySlot[0] = 900;
  struct Case {
    const char* what;
    int32_t answer;
    bool result;
  };
  // 0: the request was sent; 1-4: refused (post failed, no slot, not usable, no session).
  const Case cases[] = {
      {"sent", 0, true},
      {"post failed", 1, false},
      {"no session or a use pending", 4, false},
  };
  for (const Case& c : cases) {
    GameServer::setPaidItemUseAnswer(c.answer);
    clearMainMessageTexts();
    chr->mainRequests.clear();
    chr->motionChannels[0] = CChrMotionRequest{};
    EXPECT_EQ(chr->useItem(&paid), c.result) << c.what;
    EXPECT_EQ(chr->mainRequests, std::vector<int32_t>{1101}) << c.what << ": item-use state (11, 1) first";
    EXPECT_EQ(GameServer::paidItemUseRequests(), 1) << c.what;
    EXPECT_EQ(chr->motionChannels[0].motionId, c.result ? 19000 : -1) << c.what;
    EXPECT_EQ(shownMainMessageTexts().size(), c.result ? 0u : 1u) << c.what << ": the failure text";
    EXPECT_TRUE(chr->usedSkills.empty()) << c.what;
  }
  // A refused item-use state asks the back end nothing.
  GameServer::setPaidItemUseAnswer(0);
  chr->mainAccepted = false;
  EXPECT_FALSE(chr->useItem(&paid));
  EXPECT_EQ(GameServer::paidItemUseRequests(), 0);
}

TEST_F(EquipTest, OtherItemsUseTheirSkill) {
  ITEM_DATA potion;
  initItemDataAs(&potion, kPaid, 100, 1, false);
  potion.abilitySlot[0] = 1500;
  ITEM_DATA noSkill = potion;
  noSkill.abilitySlot[0] = 0;
  ITEM_DATA unknown = potion;
  unknown.number = 101;
  struct Case {
    const char* what;
    const ITEM_DATA* item;
    bool skillAccepted;
    bool result;
    size_t skillsUsed;
  };
  const Case cases[] = {
      {"the skill is used", &potion, true, true, 1},
      {"the skill is refused", &potion, false, false, 1},
      {"skill id 0", &noSkill, true, false, 0},
      {"an invalid item", &unknown, true, false, 0},
      {"no item", nullptr, true, false, 0},
  };
  for (const Case& c : cases) {
    chr->usedSkills.clear();
    chr->skillAccepted = c.skillAccepted;
    EXPECT_EQ(chr->useItem(c.item), c.result) << c.what;
    EXPECT_EQ(chr->usedSkills.size(), c.skillsUsed) << c.what;
    EXPECT_TRUE(chr->mainRequests.empty()) << c.what;
    if (c.skillsUsed != 0) {
      EXPECT_EQ(chr->usedSkills[0], 1500) << c.what;
    }
  }
}

TEST_F(EquipTest, ItemUsableAsksBlocksCoolDownAndPermission) {
  CSkillDataRegistry skills;
  CSkillDataScope scope{&skills};
  const uint16_t kSkill = 1600, kPlainSkill = 1601;
  SkillRecord().id(kSkill).flags(0x2000).effect(0, 77).addTo(skills, kSkill);
  SkillRecord().id(kPlainSkill).effect(0, 77).addTo(skills, kPlainSkill);
  ITEM_DATA item;
  initItemDataAs(&item, kPaid, 100, 1, false);
  struct Case {
    const char* what;
    uint16_t skill;
    uint8_t buffKind;
    uint16_t buffType;
    ChrItemUseBlocks blocks;
    bool usable;
    bool answer;
    uint8_t blocked;
    bool asked;
  };
  const Case cases[] = {
      {"no skill record", 999, 9, 0, {}, true, false, 0, false},
      {"permission asked", kSkill, 9, 0, {}, true, true, 0, true},
      {"permission refused", kSkill, 9, 0, {}, false, false, 0, true},
      {"kind 9 while the progress block holds", kSkill, 9, 12, {1, 0}, true, false, 0, false},
      {"kind 9 type 137 is never held", kSkill, 9, 137, {1, 0}, true, true, 0, true},
      {"kind 10 while items are blocked", kSkill, 10, 0, {0, 1}, true, false, 1, false},
      {"kind 10 without the block", kSkill, 10, 0, {1, 0}, true, true, 0, true},
      {"no buff flag: blocks do not matter", kPlainSkill, 10, 0, {1, 1}, true, true, 0, true},
  };
  for (const Case& c : cases) {
    BUFF_DATA buff;
    buff.id = 77;
    buff.kind = c.buffKind;
    buff.type = c.buffType;
    registerBuffRecord(buff);
    chrItemUseBlocks() = c.blocks;
    item.abilitySlot[0] = c.skill;
    chr->skillUsable = c.usable;
    chr->checkedKinds.clear();
    uint8_t blocked = 0;
    EXPECT_EQ(chr->isItemUsable(&item, &blocked), c.answer) << c.what;
    EXPECT_EQ(blocked, c.blocked) << c.what;
    EXPECT_EQ(chr->checkedKinds.size(), c.asked ? 1u : 0u) << c.what;
    if (c.asked) {
      EXPECT_EQ(chr->checkedKinds[0], 12 * 100000 + c.skill) << c.what << ": action kind 12";
    }
  }
  EXPECT_FALSE(chr->isItemUsable(nullptr, nullptr));
  clearBuffData();
}

} // namespace

namespace {

TEST_F(EquipTest, EquipStatusRequestTakesTheStyleOfTheEquippedWeapons) {
  SkillListFixture lists;
  lists.weaponStyle(kChara, 9);
  chr->equipRequest.pending = 1;
  chr->requestEquipStatus(StatusSet::make(2, 1).word);
  EXPECT_EQ(chr->equipRequest.pending, 0) << "the equip-pending byte is cleared first";
  EXPECT_EQ(chr->equipStatus.current, StatusSet::make(2, 1)) << "the code reaches the equip status";
  EXPECT_EQ(chr->equippedWeaponStyle, 9);
}

} // namespace
