#include "game/data/item_registry.h"

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/character/chr_progress_data.h"
#include "game/data/item_data.h"
#include "game/data/item_links.h"
#include "game/data/message_table.h"
#include "game/data/sys_data_loader.h"
#include "game/data/testsupport/game_data_folder.h"
#include "game/data/testsupport/le_record.h"
#include "game/data/testsupport/sys_pack_writer.h"
#include "system/testsupport/offs3_builder.h"
#include "system/testsupport/proc_fixture.h"
#include "game/data/testsupport/message_image.h"

namespace {

// A master record written from the documented offsets.
struct Fix {
  uint16_t category;
  uint16_t number;
  uint32_t nameId = 0;
  uint32_t price = 0;
  uint32_t baseValue = 0;
  uint32_t flags = 0;
  uint32_t flags2 = 0;
  int32_t backendId = -1;
  uint16_t requiredLevel = 0;
};

LeRecord fixRecord(const Fix& f) {
  return LeRecord(212)
      .u16(0, f.number)
      .u16(2, f.category)
      .u32(4, f.nameId)
      .u32(8, f.nameId + 1)
      .u32(24, f.price)
      .u32(28, f.baseValue)
      .u16(34, f.requiredLevel)
      .i32(192, f.backendId)
      .u32(204, f.flags)
      .u32(208, f.flags2);
}

std::vector<uint8_t> fixItemTable(const std::vector<Fix>& fixes, const std::vector<uint16_t>& categories) {
  std::vector<LeRecord> records;
  for (const Fix& f : fixes)
    records.push_back(fixRecord(f));
  std::vector<LeRecord> categoryRecords;
  for (uint16_t c : categories)
    categoryRecords.push_back(LeRecord(132).u16(0, c).u8(2, static_cast<uint8_t>(c)));
  return Offs3Builder(kOffs3Plain, false)
      .add(leConcat(records))
      .add(leConcat(categoryRecords))
      .add(LeRecord(12).u32(0, 7).u32(4, 8).u32(8, 9).bytes())
      .build();
}

std::vector<uint8_t> g_messages;

ITEM_DATA item(int32_t category, int32_t number, uint8_t plus = 0, uint32_t unique = 0) {
  ITEM_DATA d{};
  d.category = static_cast<uint8_t>(category);
  d.number = static_cast<int16_t>(number);
  d.plus = plus;
  d.uniqueNumber = unique;
  return d;
}

std::string displayName(const ITEM_DATA& d, int32_t size = 64) {
  char buffer[64];
  std::memset(buffer, 'x', sizeof buffer);
  getItemDisplayName(buffer, size, &d);
  return buffer;
}

class ItemRegistryTest : public GameDataTest {
protected:
  // isItemUnknown (through its bit table) against the lookups, everywhere.
  void expectKnownAgreesWithLookups() {
    for (int32_t category = -1; category <= 257; ++category)
      for (int32_t number = -2; number < 800; ++number)
        ASSERT_EQ(isItemUnknown(category, number), getItemFixDataById(category, number) == nullptr)
            << category << " " << number;
    ASSERT_EQ(isItemUnknown(5, 20000), true);
  }
  void SetUp() override {
    GameDataTest::SetUp();
    g_messages = messageImage({{100, "Sword"}, {200, "Potion\nof life"}, {520401, "Unknown item"}, {504102, "Lost treasure"}});
    publishMessageTable(g_messages.data(), static_cast<int64_t>(g_messages.size()));
  }
  void TearDown() override {
    publishMessageTable(nullptr, 0);
    resetItemLinks();
    shutdownSysTables();
    buildItemCategoryRegistry(); // empty again
    GameDataTest::TearDown();
  }
  // Loads the sys tables with table 9 (and 114) as given and builds the registry.
  void load(const std::vector<uint8_t>& table9, std::vector<uint8_t> table114 = LeRecord(36).bytes()) {
    ASSERT_TRUE(m_data.write("/sys/sys", SysPackWriter::sysPack().set(9, table9).set(114, table114).build()));
    ASSERT_EQ(loadSysData(), kSysTableReady);
    buildItemCategoryRegistry();
  }
  void loadStandard() {
    load(fixItemTable(
        {
            {3, 804, 100, 500, 1000},
            {3, 1804, 100, 800, 1000, 0, 0, 42},
            {3, 2804, 100, 900, 1000, 0, kItemFlag2Exclusive, -1, 50},
            {52, 4001, 100},
            {100, 1, 200, 10, 5, kItemFlagStackable | kItemFlagMaterialA, 0, 7},
            {100, 2, 200, 10, 5, kItemFlagMaterialB},
            {116, 1, 200, 0, 0, kItemFlagStackable},
            {120, 1, 200, 0, 0, kItemFlagStackable},
        },
        {3, 52, 100, 116}));
  }
};

TEST_F(ItemRegistryTest, BuildsCategoriesAndTheBackendIndexFromTable9) {
  loadStandard();
  ASSERT_EQ(itemCategoryCount(), 5);
  const uint16_t categories[] = {3, 52, 100, 116, 120};
  const uint16_t counts[] = {3, 1, 2, 1, 1};
  for (int32_t i = 0; i < 5; ++i) {
    EXPECT_EQ(itemCategoryIndex(i)->category, categories[i]);
    EXPECT_EQ(itemCategoryIndex(i)->count, counts[i]);
    EXPECT_EQ(findItemCategory(categories[i]), i);
  }
  EXPECT_EQ(findItemCategory(4), -1);
  EXPECT_EQ(findItemCategory(2), -1);
  EXPECT_EQ(findItemCategory(121), -1);
  EXPECT_EQ(itemFixDataCount(), 8);
  EXPECT_EQ(itemCategoryDataCount(), 4);
  EXPECT_EQ(itemValueListCount(), 3);
  EXPECT_EQ(itemValueList()[2], 9u);
  EXPECT_EQ(enhanceLimitCount(), 3);
  ASSERT_EQ(itemBackendIdCount(), 2);
  EXPECT_EQ(itemBackendIds()[0].backendId, 42);
  EXPECT_EQ(itemBackendIds()[0].number, 1804);
  EXPECT_EQ(itemBackendIds()[1].category, 100);

  const ITEM_FIX_DATA* sword = getItemFixDataById(3, 1804);
  ASSERT_NE(sword, nullptr);
  EXPECT_EQ(sword->price, 800u);
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(sword), reinterpret_cast<const uint8_t*>(itemFixDataArray()) + 212);
  EXPECT_EQ(getItemFixDataById(3, 805), nullptr);
  EXPECT_EQ(getItemFixDataById(3, 9999), nullptr);
  const ITEM_DATA potion = item(100, 2);
  ASSERT_NE(getItemCategoryData(&potion), nullptr);
  EXPECT_EQ(getItemCategoryData(&potion)->bounds[0], 100);
  const ITEM_DATA unlisted = item(120, 1); // registered, but without a category record
  EXPECT_EQ(getItemCategoryData(&unlisted), nullptr);
  EXPECT_TRUE(isItemDataInvalid(nullptr));
  EXPECT_EQ(getItemFixData(nullptr), nullptr);
}

TEST_F(ItemRegistryTest, WithoutUsableTableEverythingIsEmpty) {
  // Not ready: no table at all.
  EXPECT_FALSE(buildItemCategoryRegistry());
  EXPECT_EQ(itemCategoryCount(), 0);
  EXPECT_EQ(enhanceLimitTable(), nullptr);
  EXPECT_EQ(findItemCategory(3), -1);
  EXPECT_TRUE(isItemUnknown(3, 804));
  EXPECT_EQ(findItemFixData(nullptr, 1, 1), nullptr);
  // Table 9 that is not a container.
  load(offs3Bytes("junk junk junk"));
  EXPECT_EQ(itemCategoryCount(), 0);
  EXPECT_EQ(itemFixDataCount(), 0);
}

TEST_F(ItemRegistryTest, ACategorySplitInTwoRunsTakesTwoEntries) {
  load(fixItemTable({{5, 1}, {5, 2}, {6, 1}, {5, 3}}, {}));
  ASSERT_EQ(itemCategoryCount(), 3);
  EXPECT_EQ(itemCategoryIndex(2)->category, 5);
  // The search lands on one of the runs: the other run's numbers are unknown.
  const bool firstRun = getItemFixDataById(5, 1) != nullptr;
  EXPECT_NE(firstRun, getItemFixDataById(5, 3) != nullptr);
}

TEST_F(ItemRegistryTest, A49thCategoryIsLeftOutAndReportedOnce) {
  std::vector<Fix> fixes;
  for (uint16_t c = 1; c <= 50; ++c)
    fixes.push_back({static_cast<uint16_t>(c + 60), 1, 0, 0, 0, 0, 0, c});
  CaptureTty tty;
  load(fixItemTable(fixes, {}));
  EXPECT_EQ(itemCategoryCount(), kItemCategoryCapacity);
  EXPECT_NE(getItemFixDataById(108, 1), nullptr);
  EXPECT_EQ(getItemFixDataById(109, 1), nullptr);
  EXPECT_EQ(getItemFixDataById(110, 1), nullptr);
  EXPECT_EQ(itemBackendIdCount(), 50); // ids are indexed whatever their category
  EXPECT_NE(tty.output.find("category 109"), std::string::npos);
  EXPECT_EQ(tty.output.find("category 110"), std::string::npos);
}

TEST_F(ItemRegistryTest, BackendIndexStopsAt1000) {
  std::vector<Fix> fixes;
  for (uint16_t n = 0; n < 1005; ++n)
    fixes.push_back({200, n, 0, 0, 0, 0, 0, n});
  load(fixItemTable(fixes, {}));
  EXPECT_EQ(itemBackendIdCount(), kItemBackendIndexCapacity);
  EXPECT_EQ(itemBackendIds()[999].backendId, 999);
}

TEST_F(ItemRegistryTest, DisplayNames) {
  loadStandard();
  struct Case {
    const char* name;
    ITEM_DATA data;
    int32_t size;
    const char* shown;
  };
  const Case cases[] = {
      {"base plus from the thousands digit", item(3, 1804), 64, "Sword+1"},
      {"plus value wins", item(3, 1804, 7), 64, "Sword+7"},
      {"no base plus below 1000", item(3, 804), 64, "Sword"},
      {"base plus 2", item(3, 2804), 64, "Sword+2"},
      {"category 52 takes a base plus", item(52, 4001), 64, "Sword+4"},
      {"other categories do not", item(100, 1), 64, "Potion of life"},
      {"cut to the buffer", item(3, 1804, 7), 4, "Swo"},
      {"invalid", item(3, 7000), 64, "Unknown item"},
      {"unknown unique item 7000-7999", item(3, 7000, 0, 55), 64, "Lost treasure"},
      {"unique item of an unknown category", item(4, 7000, 0, 55), 64, "Unknown item"},
      {"unique item outside 7000-7999", item(3, 8000, 0, 55), 64, "Unknown item"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(displayName(c.data, c.size), c.shown);
  }
  EXPECT_STREQ(getItemNameById(3, 804), "Sword");
  EXPECT_STREQ(getItemNameById(3, 805), "");
  EXPECT_STREQ(getItemDescriptionById(3, 804), ""); // no text for id 101
  EXPECT_STREQ(getItemDescriptionById(9, 1), "");
  char untouched = 'x';
  getItemDisplayName(&untouched, 0, nullptr);
  EXPECT_EQ(untouched, 'x');
}

void effectsForTest(const ITEM_DATA*, int32_t* values) {
  values[0] = 1;    // x200
  values[20] = 2;   // x30
  values[28] = 1;   // x30
  values[29] = 401; // /200 -> 2, x200
  values[32] = 50;  // never counted
  values[44] = -1;  // x200, wrapping like the stored 32-bit sum
}

TEST_F(ItemRegistryTest, ValuesAndPrices) {
  loadStandard();
  ITEM_DATA sword = item(3, 804);
  EXPECT_EQ(getItemPrice(&sword), 500u);
  EXPECT_EQ(getItemValue(&sword, false), 1000u);
  EXPECT_EQ(getItemValue(&sword, true), 2000u);
  sword.abilitySlot[0] = 12;
  sword.abilitySlot[1] = 0xFFFF;
  EXPECT_EQ(getItemValue(&sword, true), 2u * 1000u + 16000u);
  ItemLinks effects;
  effects.evaluateItemEffects = effectsForTest;
  setItemLinks(effects);
  EXPECT_EQ(getItemValue(&sword, true), 18000u + 200u + 60u + 30u + 400u - 200u);
  const ITEM_DATA potion = item(100, 1);
  EXPECT_EQ(getItemValue(&potion, true), 5u); // not equipment: no bonuses
  const ITEM_DATA unknown = item(3, 805);
  EXPECT_EQ(getItemPrice(&unknown), 0u);
  EXPECT_EQ(getItemValue(&unknown, true), 0u);

  // Without a map nor map records the discount answers 0.
  EXPECT_EQ(getItemPriceAtMap(&potion, false), 0);
  ItemLinks map;
  map.currentMapId = [] { return 501000; };
  map.applyAreaDiscount = [](int32_t area, int32_t price, int32_t) { return area == 501000 ? price * 90 / 100 : 0; };
  setItemLinks(map);
  const ITEM_DATA cheap = item(3, 1804);
  EXPECT_EQ(getItemPriceAtMap(&cheap, false), 900);
}

TEST_F(ItemRegistryTest, CategoryRulesAndFlags) {
  loadStandard();
  EXPECT_TRUE(isEquipmentCategory(3));
  EXPECT_TRUE(isWeaponCategory(3));
  EXPECT_FALSE(isEquipmentCategory(4)); // in range, not registered
  EXPECT_FALSE(isWeaponCategory(52));
  EXPECT_TRUE(isEquipmentCategory(52));
  EXPECT_FALSE(isOtherEquipmentCategory(52));
  EXPECT_FALSE(isOtherEquipmentCategory(53)); // not registered
  EXPECT_TRUE(isStackableItem(100, 1));
  EXPECT_FALSE(isStackableItem(100, 2));
  EXPECT_FALSE(isStackableItem(116, 1)); // never stackable, whatever its flag
  EXPECT_TRUE(isStackableItem(120, 1));
  EXPECT_FALSE(isStackableItem(100, 3));
  const ITEM_DATA potion = item(100, 1);
  const ITEM_DATA potion2 = item(100, 2);
  EXPECT_TRUE(getItemFlagBit0(&potion));
  EXPECT_FALSE(getItemFlagBit1(&potion));
  EXPECT_TRUE(getItemFlagBit1(&potion2));
  const ITEM_DATA exclusive = item(3, 2804);
  const ITEM_DATA plain = item(3, 804);
  EXPECT_TRUE(isExclusiveEquipment(&exclusive));
  EXPECT_FALSE(isExclusiveEquipment(&plain));
  EXPECT_FALSE(isExclusiveEquipment(nullptr));

  // Level 50 required by 2804; none by 804 (0) and for unknown items.
  EXPECT_TRUE(meetsItemLevel(&plain, 1));
  EXPECT_FALSE(meetsItemLevel(&exclusive, 1)); // no progress record: level 1
  CHR_PROGRESS_DATA level50{};
  CHR_PROGRESS_DATA level49{};
  level50.tracks[0].level = 50;
  level49.tracks[0].level = 49;
  setDefaultChrProgressData(7, &level50);
  setDefaultChrProgressData(8, &level49);
  EXPECT_TRUE(meetsItemLevel(&exclusive, 7));
  EXPECT_FALSE(meetsItemLevel(&exclusive, 8));
  const ITEM_DATA unknown = item(3, 805);
  EXPECT_TRUE(meetsItemLevel(&unknown, 8));

  for (int32_t kind = -1; kind <= 20; ++kind) {
    const bool kept = (kind >= 1 && kind <= 6) || (kind >= 10 && kind <= 14) || (kind >= 16 && kind <= 18);
    EXPECT_EQ(normaliseWeaponKind(kind), kept ? kind : 0) << kind;
  }
}

} // namespace

namespace {

// The lookup by category searches a compact copy of the item numbers; it must
// answer exactly as the binary search over the records does.
TEST_F(ItemRegistryTest, LookupByIdAgreesWithTheRecordSearch) {
  std::vector<Fix> fixes;
  uint32_t x = 5;
  for (uint16_t c : {1, 2, 9, 40, 41, 200}) {
    uint16_t number = 0;
    const int32_t count = c == 9 ? 1 : 37 + c % 11;
    for (int32_t i = 0; i < count; ++i) {
      x = x * 1664525u + 1013904223u;
      number = static_cast<uint16_t>(number + 1 + (x >> 28));
      fixes.push_back({c, number});
    }
  }
  load(fixItemTable(fixes, {}));
  ASSERT_EQ(itemCategoryCount(), 6);
  int32_t found = 0;
  for (int32_t index = 0; index < itemCategoryCount(); ++index) {
    const ITEM_CATEGORY_INDEX& entry = *itemCategoryIndex(index);
    for (int32_t number = -2; number < 800; ++number) {
      const ITEM_FIX_DATA* expected = findItemFixData(entry.first, number, entry.count);
      ASSERT_EQ(getItemFixDataById(entry.category, number), expected) << entry.category << " " << number;
      found += expected != nullptr ? 1 : 0;
    }
  }
  EXPECT_EQ(found, static_cast<int32_t>(fixes.size()));
  expectKnownAgreesWithLookups();
}

// The same for tables whose runs are split or out of order: the fast test
// answers what the lookups answer, not what the table holds.
TEST_F(ItemRegistryTest, KnownItemsFollowTheLookupsOnOddTables) {
  load(fixItemTable({{5, 1}, {5, 2}, {6, 1}, {5, 3}, {7, 9}, {7, 2}, {7, 4}, {7, 30}, {7, 1}}, {}));
  expectKnownAgreesWithLookups();
}

} // namespace
