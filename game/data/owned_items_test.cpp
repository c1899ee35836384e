#include "game/data/owned_items.h"

#include <climits>
#include <random>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/character/chr_progress_data.h"
#include "game/data/item_data.h"
#include "game/data/item_links.h"
#include "game/data/item_registry.h"
#include "game/data/limited_value.h"
#include "game/data/sys_data_loader.h"
#include "game/data/testsupport/game_data_folder.h"
#include "game/data/testsupport/le_record.h"
#include "game/data/testsupport/sys_pack_writer.h"
#include "system/testsupport/offs3_builder.h"

namespace {

LeRecord fix(uint16_t category, uint16_t number, uint32_t flags = 0, uint8_t trophy = 0, uint32_t costume = 0) {
  return LeRecord(212)
      .u16(0, number)
      .u16(2, category)
      .u32(12, costume)
      .u16(22, static_cast<uint16_t>(number + 1))
      .u8(191, trophy)
      .i32(192, -1)
      .u32(204, flags);
}

constexpr uint32_t kStack = kItemFlagStackable;

std::vector<uint8_t> table9() {
  std::vector<LeRecord> records;
  for (uint16_t n = 801; n <= 6801; n += 1000)
    records.push_back(fix(1, n, 0, 0, 77));
  records.push_back(fix(1, 804, 0, 0, 77));
  std::sort(records.begin(), records.end(), [](const LeRecord& a, const LeRecord& b) {
    return a.bytes()[0] + 256 * a.bytes()[1] < b.bytes()[0] + 256 * b.bytes()[1];
  });
  for (uint16_t n = 1; n <= 12; ++n)
    records.push_back(fix(3, n, 0, n == 2 ? 1 : 0, 88));
  records.push_back(fix(12, 1));
  records.push_back(fix(14, 1));
  records.push_back(fix(52, 1));
  records.push_back(fix(56, 1));
  records.push_back(fix(100, 1, kStack));
  records.push_back(fix(100, 500, kStack));
  records.push_back(fix(100, 7500, kStack));
  records.push_back(fix(104, 1, kStack));
  records.push_back(fix(112, 3));
  records.push_back(fix(112, 60));
  records.push_back(fix(113, 5));
  records.push_back(fix(113, 15));
  records.push_back(fix(116, 1, kStack));
  records.push_back(fix(120, 1));
  records.push_back(fix(200, 1, kStack));
  records.push_back(fix(200, 7001, kStack));
  return Offs3Builder(kOffs3Plain, false).add(leConcat(records)).add({}).add({}).build();
}

ITEM_DATA make(int32_t category, int32_t number, int32_t count = 1, bool uid = true) {
  ITEM_DATA item;
  initItemDataAs(&item, category, number, count, uid);
  return item;
}

std::vector<std::string> g_reports;
int32_t g_callbackRuns = 0;
void collectReport(const char* line) { g_reports.emplace_back(line); }

class OwnedItemsTest : public GameDataTest {
protected:
  void SetUp() override {
    GameDataTest::SetUp();
    ASSERT_TRUE(m_data.write("/sys/sys", SysPackWriter::sysPack().set(9, table9()).build()));
    ASSERT_EQ(loadSysData(), kSysTableReady);
    ASSERT_TRUE(buildItemCategoryRegistry());
    resetItemLinks();
    bindOwnedItemStores(OwnedItemStores{});
    resetOwnedItems();
    *ownedItemStores().uidCounter = 0;
    m_hero = CHR_PROGRESS_DATA{};
    m_hero.charaId = 5;
    setDefaultChrProgressData(5, &m_hero);
    g_reports.clear();
  }
  void TearDown() override {
    setLimitReportSink(nullptr);
    freeItemList(5);
    freeItemList(6);
    freeItemList(7);
    resetItemLinks();
    shutdownSysTables();
    buildItemCategoryRegistry();
    GameDataTest::TearDown();
  }
  size_t calls(const char* what) const { return itemLinkLog().of(what).size(); }

  CHR_PROGRESS_DATA m_hero{};
};

TEST_F(OwnedItemsTest, EmptyAndNewInstances) {
  ITEM_DATA item;
  std::memset(static_cast<void*>(&item), 0x5A, sizeof item);
  initItemRecord(&item);
  const std::vector<uint8_t> empty = LeRecord(96).u16(76, 0xFFFF).u16(82, 0xFFFF).u16(84, 0xFFFF).bytes();
  EXPECT_EQ(std::memcmp(&item, empty.data(), 96), 0); // every byte, the second ability to the spare word included

  setLimitReportSink(collectReport);
  const ITEM_DATA clamped = make(300, 20000, 5, false);
  EXPECT_EQ(clamped.category, 255);
  EXPECT_EQ(clamped.number, 10000);
  EXPECT_EQ(g_reports.size(), 2u);

  const ITEM_DATA sword = make(3, 1, 7);
  EXPECT_EQ(sword.count, 1); // equipment holds one
  EXPECT_EQ(sword.uniqueNumber, 1u);
  EXPECT_EQ(sword.flags & kItemDataHasUid, kItemDataHasUid);
  EXPECT_EQ(getItemDataCount(&sword), 1);
  ITEM_DATA potion = make(100, 1, 12000);
  EXPECT_EQ(potion.count, 9999);
  EXPECT_EQ(potion.uniqueNumber, 2u);
  setItemDataCount(&potion, -3);
  EXPECT_EQ(potion.count, 0);
}

TEST_F(OwnedItemsTest, MaximumCounts) {
  struct Case {
    int32_t category, number;
    bool force;
    int32_t max;
  };
  const Case cases[] = {{100, 7500, false, 999}, {100, 500, false, 9},  {100, 500, true, 9999}, {104, 1, false, 999},
                        {104, 1, true, 9999},    {200, 1, false, 9999}, {3, 1, false, 1},       {116, 1, false, 1},
                        {120, 1, false, 1},      {100, 2, false, 1}};
  for (const Case& c : cases)
    EXPECT_EQ(getItemMaxCount(c.category, c.number, c.force), c.max) << c.category << "/" << c.number;
  // Stacking stops at the maximum.
  const ITEM_DATA paid = make(100, 7500, 1);
  EXPECT_EQ(addOwnedItem(&paid, 1200, false, false, nullptr, false), 201);
  EXPECT_EQ(getOwnedItemCount(100, 7500), 999);
  const ITEM_DATA plain = make(100, 500, 1);
  EXPECT_EQ(addOwnedItem(&plain, 12, false, false, nullptr, false), 3);
  EXPECT_EQ(getOwnedItemCount(100, 500), 9);
}

TEST_F(OwnedItemsTest, AFullStackSpillsIntoTheOverflowStore) {
  const ITEM_DATA herb = make(200, 1, 1);
  EXPECT_EQ(addOwnedItem(&herb, 9995, false, false, nullptr, false), 0);
  EXPECT_EQ(addOwnedItem(&herb, 10, false, false, nullptr, false), 6);
  EXPECT_EQ(getOwnedItemCount(200, 1), 9999);
  EXPECT_EQ(itemChangeFrames, 3);

  // The same change through changeOwnedItemCount: the 6 go to the overflow store.
  removeOwnedItem(&herb, 4, false);
  EXPECT_EQ(getOwnedItemCount(200, 1), 9995);
  itemLinkLog().calls.clear();
  EXPECT_EQ(changeOwnedItemCount(&herb, 10, false), kChangeCountOverflow);
  EXPECT_EQ(getOwnedItemCount(200, 1), 9999);
  EXPECT_EQ(getOverflowCountOfItem(&herb), 6);
  const std::vector<ItemLinkCall> gained = itemLinkLog().of("postQuestEvent");
  ASSERT_EQ(gained.size(), 1u);
  EXPECT_EQ(gained[0].a, kQuestEventItemGained);
  EXPECT_EQ(gained[0].d, 4);
  // Removing more than the bag holds takes the rest from the overflow store.
  EXPECT_EQ(changeOwnedItemCount(&herb, -10001, false), kChangeCountOverflow);
  EXPECT_EQ(getOwnedItemCount(200, 1), 0);
  EXPECT_EQ(getOverflowCountOfItem(&herb), 4);
  EXPECT_EQ(changeOwnedItemCount(&herb, 0, false), kChangeCountInvalid);
}

TEST_F(OwnedItemsTest, TheEighthOverflowItemPushesOutTheOldest) {
  std::vector<ITEM_DATA> items;
  for (int32_t n = 1; n <= 8; ++n)
    items.push_back(make(3, n));
  for (const ITEM_DATA& item : items)
    EXPECT_TRUE(addToOverflow(&item, 1));
  EXPECT_EQ(countOverflowItems(), 7);
  EXPECT_EQ(getOverflowItem(0)->number, 8); // newest first
  EXPECT_EQ(getOverflowItem(6)->number, 2);
  const std::vector<ItemLinkCall> dropped = itemLinkLog().of("updatePaletteItemRefs");
  ASSERT_EQ(dropped.size(), 1u);
  EXPECT_EQ(dropped[0].a, items[0].uniqueNumber);
  EXPECT_EQ(calls("unlockCostume"), 8u); // weapons unlock their costume on the way in
  const ITEM_DATA key = make(112, 3);
  EXPECT_FALSE(addToOverflow(&key, 1));
}

TEST_F(OwnedItemsTest, UniqueNumbersWrapAfter0xFFFFFFSkippingNumbersInUse) {
  *ownedItemStores().uidCounter = 0xFFFFFE;
  EXPECT_EQ(newItemUid(), 0xFFFFFFu);
  EXPECT_EQ(newItemUid(), 1u);
  const ITEM_DATA worn = make(3, 1); // takes 2
  EXPECT_EQ(worn.uniqueNumber, 2u);
  ASSERT_EQ(addOwnedItem(&worn, 1, false, false, nullptr, false), 0);
  ownedItemStores().specialOffers[0] = make(3, 2); // 3
  *ownedItemStores().uidCounter = 0xFFFFFF;
  EXPECT_EQ(newItemUid(), 1u);
  EXPECT_EQ(newItemUid(), 4u); // 2 and 3 are in use
}

TEST_F(OwnedItemsTest, CapacitiesOfTheMainBag) {
  for (int32_t i = 0; i < 1000; ++i)
    ownedItemStores().mainBag[i] = make(3, 1 + i % 12);
  const ITEM_DATA sword = make(3, 5);
  const ITEM_DATA potion = make(100, 1);
  // canAddOwnedItem asks against 1000; addOwnedItem adds against 4000.
  EXPECT_EQ(canAddOwnedItem(&sword, 1), kCanAddNoRoom);
  EXPECT_EQ(canAddOwnedItem(&potion, 1), kCanAddNoRoom);
  EXPECT_EQ(canAddOwnedItem(&potion, 10), kCanAddOverMaximum);
  EXPECT_EQ(addOwnedItem(&sword, 1, false, false, nullptr, false), 0);
  EXPECT_EQ(addOwnedItem(&sword, 1, true, false, nullptr, false), 1); // carried mode counts against 1000
  // Worn by characters 2 and up, items take no room.
  ownedItemStores().mainBag[0].equippedBy = 2;
  ownedItemStores().mainBag[1].equippedBy = 2;
  EXPECT_EQ(canAddOwnedItem(&sword, 1), kCanAddOk);
  EXPECT_EQ(canAddItem(ownedItemStores().mainBag, kMainBagSlots, nullptr, 1, 0), kCanAddInvalid);
}

TEST_F(OwnedItemsTest, KeyItemsAreBits) {
  const ITEM_DATA first = make(112, 3);
  const ITEM_DATA noBit = make(112, 60);
  const ITEM_DATA second = make(113, 5);
  EXPECT_EQ(getKeyItemBitIndex(113, 5), 55);
  EXPECT_EQ(getKeyItemBitIndex(113, 100), -1);
  EXPECT_EQ(addOwnedItem(&first, 1, false, false, nullptr, false), 0);
  EXPECT_EQ(addOwnedItem(&noBit, 1, false, false, nullptr, false), 1);
  EXPECT_EQ(addOwnedItem(&second, 5, false, false, nullptr, false), 0);
  EXPECT_EQ(getOwnedItemCount(112, 3), 1);
  EXPECT_EQ(getOwnedItemCount(113, 5), 1);
  EXPECT_EQ(ownedItemStores().keyBits[55 / 8], 1u << (55 % 8));
  EXPECT_EQ(countItemsInArray(ownedItemStores().mainBag, kMainBagSlots, false), 0);
  EXPECT_EQ(canAddOwnedItem(&noBit, 1), kCanAddOk);
  EXPECT_EQ(removeOwnedItem(&first, 1, false), 0);
  EXPECT_EQ(getOwnedItemCount(112, 3), 0);
}

TEST_F(OwnedItemsTest, AddingAndRemovingEquipment) {
  const ITEM_DATA trophy = make(3, 2);
  int32_t index = -1;
  EXPECT_EQ(addOwnedItem(&trophy, 1, false, true, &index, true), 0);
  EXPECT_EQ(index, 0);
  EXPECT_EQ(itemLinkLog().of("requestTrophyUnlock").size(), 1u);
  EXPECT_EQ(itemLinkLog().of("requestTrophyUnlock")[0].a, 36);
  const std::vector<ItemLinkCall> costume = itemLinkLog().of("unlockCostume");
  ASSERT_EQ(costume.size(), 1u);
  EXPECT_EQ(costume[0].b, 88); // the record's costume id, kind 3
  EXPECT_EQ(costume[0].c, 3);
  ASSERT_EQ(itemLinkLog().of("setPaletteSkillFlag").size(), 1u);
  EXPECT_EQ(itemLinkLog().of("setPaletteSkillFlag")[0].c, 0);

  const ITEM_DATA second = make(3, 2);
  const ITEM_DATA other = make(3, 3);
  addOwnedItem(&second, 1, false, false, nullptr, false);
  addOwnedItem(&other, 1, false, false, nullptr, false);
  uint32_t uids[4] = {};
  EXPECT_EQ(collectItemUids(uids, 1, 3, 2, false), 2);
  EXPECT_EQ(uids[0], trophy.uniqueNumber);
  EXPECT_EQ(uids[1], 0u); // only max written
  EXPECT_EQ(findOwnedItem(second.uniqueNumber, kFindEverywhere, false)->number, 2);

  itemLinkLog().calls.clear();
  EXPECT_EQ(removeOwnedItem(&second, 1, false), 0); // by its unique number
  EXPECT_EQ(findOwnedItem(second.uniqueNumber, kFindEverywhere, false), nullptr);
  EXPECT_EQ(getMainBagItem(1)->number, 3); // packed again
  const std::vector<ItemLinkCall> lost = itemLinkLog().of("postQuestEvent");
  ASSERT_EQ(lost.size(), 1u);
  EXPECT_EQ(lost[0].a, kQuestEventItemLost);
  EXPECT_EQ(lost[0].d, 1); // one copy of (3, 2) left
  EXPECT_EQ(itemLinkLog().of("setPaletteSkillFlag")[0].c, 1);
  EXPECT_EQ(removeOwnedItemById(3, 3, 1), 0);
  EXPECT_EQ(removeOwnedItemById(3, 3, 1), 1);
  EXPECT_EQ(removeOwnedItemByUid(trophy.uniqueNumber, 1), 0);
  EXPECT_EQ(countItemsInArray(ownedItemStores().mainBag, kMainBagSlots, false), 0);
}

TEST_F(OwnedItemsTest, StoresAndListsAreSearchedByMask) {
  ITEM_DATA paid = make(200, 7001);
  ITEM_DATA unpaid = make(200, 1);
  ownedItemStores().store1[0] = unpaid;
  ownedItemStores().store1[1] = paid;
  EXPECT_EQ(findOwnedItem(unpaid.uniqueNumber, kFindEverywhere, false), nullptr);
  EXPECT_NE(findOwnedItem(unpaid.uniqueNumber, kFindEverywhere, true), nullptr);
  EXPECT_NE(findOwnedItem(paid.uniqueNumber, 2, false), nullptr);
  EXPECT_EQ(findOwnedItem(paid.uniqueNumber, 1, false), nullptr);
  EXPECT_EQ(findOwnedItem(0, kFindEverywhere, true), nullptr);
  EXPECT_EQ(countPaidItemsInStore1(), 1);
  EXPECT_EQ(removeFromStore1(&paid), 0);
  EXPECT_EQ(itemLinkLog().of("onStore1ItemRemoved").size(), 1u);

  ASSERT_TRUE(createItemList(5, 3));
  const ITEM_DATA sources[] = {make(3, 1), make(999, 1, 1, false), make(3, 2), make(3, 3), make(3, 4)};
  EXPECT_TRUE(copyIntoItemList(sources, 4, 5)); // the unknown one is skipped
  EXPECT_FALSE(copyIntoItemList(sources + 4, 1, 5)); // full
  EXPECT_EQ(countItemList(5), 3);
  EXPECT_NE(findOwnedItem(sources[2].uniqueNumber, 1u << 5, false), nullptr);
  EXPECT_FALSE(isUidInUse(sources[4].uniqueNumber));
  EXPECT_TRUE(isUidInUse(sources[3].uniqueNumber));
  ASSERT_TRUE(createItemList7());
  EXPECT_EQ(itemListCount(7), kItemList7Slots);
  // A registry rebuild drops lists 5 and 6: their items were checked against the old one.
  buildItemCategoryRegistry();
  EXPECT_EQ(itemList(5), nullptr);
  EXPECT_EQ(itemListCount(5), 0);
  EXPECT_NE(itemList(7), nullptr);
}

TEST_F(OwnedItemsTest, FormatThousands) {
  struct Case {
    int32_t value;
    const char* text;
  };
  const Case cases[] = {{-1234567, "-1,234,567"}, {123456, "123,456"}, {0, "0"},          {999, "999"},
                        {1000, "1,000"},          {-1, "-1"},          {INT_MAX, "2,147,483,647"},
                        {INT_MIN, "-2,147,483,648"}};
  for (const Case& c : cases) {
    char text[16];
    EXPECT_EQ(formatThousands(text, sizeof text, c.value), text);
    EXPECT_STREQ(text, c.text);
  }
  char small[15] = "untouched";
  EXPECT_EQ(formatThousands(small, sizeof small, 5), nullptr);
  EXPECT_STREQ(small, "");
}

TEST_F(OwnedItemsTest, Money) {
  EXPECT_EQ(getMoney(), kMoneyAfterReset);
  *ownedItemStores().money = 999998;
  addMoney(1, false);
  EXPECT_EQ(calls("requestTrophyUnlock"), 0u);
  addMoney(1, true);
  EXPECT_EQ(getMoney(), 1000000);
  ASSERT_EQ(itemLinkLog().of("requestTrophyUnlock").size(), 1u);
  EXPECT_EQ(itemLinkLog().of("requestTrophyUnlock")[0].a, 37);
  EXPECT_EQ(itemLinkLog().of("playDataAddCount")[0].a, 1);
  EXPECT_EQ(moneyChangeFrames, 3);
  addMoney(INT_MAX, false);
  EXPECT_EQ(getMoney(), kMoneyMax);
  addMoney(INT_MIN, true);
  EXPECT_EQ(getMoney(), 0);
  EXPECT_EQ(calls("playDataAddCount"), 1u); // only gains are counted
}

TEST_F(OwnedItemsTest, EquipmentSlotsAndHands) {
  std::vector<ITEM_DATA> held = {make(14, 1), make(12, 1), make(3, 1), make(1, 801), make(52, 1)};
  for (const ITEM_DATA& item : held)
    ASSERT_EQ(addOwnedItem(&item, 1, false, false, nullptr, false), 0);
  setEquipmentChangeCallback(0, [](int32_t owner, int32_t value) {
    EXPECT_EQ(owner, 5);
    EXPECT_EQ(value, 0);
  });
  setEquipmentChangeCallback(1, [](int32_t, int32_t) { ++g_callbackRuns; });

  g_callbackRuns = 0;
  ITEM_DATA* shield = getMainBagItem(0);
  ITEM_DATA* twoHanded = getMainBagItem(1);
  EXPECT_TRUE(equipItemByCategory(shield, 0, 5)); // category 14 goes to slot 0
  EXPECT_EQ(m_hero.equipment[0], shield->uniqueNumber);
  EXPECT_EQ(shield->equippedBy, 5);
  EXPECT_EQ(getEquippedItem(0, 5), shield);
  EXPECT_EQ(g_callbackRuns, 1);
  // A category-12 item in slot 1 unequips whatever is in slot 0.
  EXPECT_TRUE(equipItem(twoHanded, 1, 5));
  EXPECT_EQ(m_hero.equipment[1], twoHanded->uniqueNumber);
  EXPECT_EQ(m_hero.equipment[0], 0u);
  EXPECT_EQ(shield->equippedBy, 0);
  EXPECT_EQ(twoHanded->owner, 5); // a weapon: its wearer owns the proficiency
  const std::vector<ItemLinkCall> equipped = itemLinkLog().of("postQuestEvent");
  ASSERT_EQ(equipped.size(), 2u);
  EXPECT_EQ(equipped[1].a, kQuestEventItemEquipped);
  EXPECT_EQ(equipped[1].d, static_cast<int64_t>(twoHanded->uniqueNumber));

  ITEM_DATA* sword = getMainBagItem(2);
  EXPECT_TRUE(equipItem(sword, 1, 5));
  EXPECT_EQ(sword->owner, 5);
  EXPECT_EQ(twoHanded->equippedBy, 0); // the old slot-1 item came off
  sword->addProficiency(20000, 5);
  EXPECT_EQ(sword->proficiency, 10000);
  sword->addProficiency(5, 6); // not the owner
  EXPECT_EQ(sword->proficiency, 10000);
  EXPECT_EQ(getEquippedWeaponByKind(1, 5), sword);
  EXPECT_EQ(getEquippedWeaponByKind(0, 5), nullptr);

  // Slot 8 and up mean slot 0.
  ITEM_DATA* socketed = getMainBagItem(4);
  equipItemToSlot(&m_hero, 9, socketed, 5);
  EXPECT_EQ(m_hero.equipment[0], socketed->uniqueNumber);
  unequipItem(socketed, 5, true);
  EXPECT_EQ(m_hero.equipment[0], 0u);
  EXPECT_EQ(itemLinkLog().of("refreshPaletteSlotSkills").back().b, 0);

  // Removing a worn item takes it off first.
  removeOwnedItem(sword, 1, false);
  EXPECT_EQ(m_hero.equipment[1], 0u);
  EXPECT_FALSE(equipItem(getMainBagItem(0), 1, 99)); // no progress record
}

TEST_F(OwnedItemsTest, WeaponSlotChoice) {
  const ITEM_DATA dagger = make(1, 801);
  const ITEM_DATA dagger2 = make(1, 1801);
  const ITEM_DATA sword = make(3, 1);
  struct Case {
    const ITEM_DATA* slot0;
    const ITEM_DATA* slot1;
    int32_t kind;
    int32_t slot;
  };
  const Case cases[] = {{&dagger, &dagger2, 2, 0}, {&dagger, &dagger2, 1, 1}, {&dagger, &sword, 1, 0},
                        {&dagger, &sword, 0, 8},   {nullptr, &sword, 1, 1},  {nullptr, nullptr, 1, 8},
                        {&sword, nullptr, 2, 8}};
  for (const Case& c : cases)
    EXPECT_EQ(chooseWeaponSlot(c.slot0, c.slot1, c.kind), c.slot);
}

TEST_F(OwnedItemsTest, StoryWeaponIsSwappedForTheFirstUnwornSuccessor) {
  CHR_PROGRESS_DATA hero{};
  hero.charaId = 1;
  setDefaultChrProgressData(1, &hero);
  const ITEM_DATA story = make(1, 804);
  const ITEM_DATA key = make(113, 15);
  const ITEM_DATA next = make(1, 2801);
  for (const ITEM_DATA* item : {&story, &key, &next})
    addOwnedItem(item, 1, false, false, nullptr, false);
  ASSERT_TRUE(equipItem(getMainBagItem(0), 1, 1));
  EXPECT_TRUE(replaceStoryWeapon());
  EXPECT_EQ(getOwnedItemCount(113, 15), 0);
  EXPECT_EQ(collectItemUids(nullptr, 0, 1, 804, false), 0);
  ASSERT_NE(getEquippedItem(1, 1), nullptr);
  EXPECT_EQ(getEquippedItem(1, 1)->number, 2801);
  EXPECT_FALSE(replaceStoryWeapon());
}

TEST_F(OwnedItemsTest, SameItemComparisonsAndRefresh) {
  ITEM_DATA a = make(3, 1);
  ITEM_DATA b = a;
  b.uniqueNumber = 99;
  EXPECT_TRUE(isSameItemData(&a, &b, false, true, false));
  EXPECT_FALSE(isSameItemData(&a, &b, false, true, true));
  b.values8[28] = 1;
  EXPECT_FALSE(isSameItemData(&a, &b, false, true, false));
  EXPECT_TRUE(isSameItemData(&a, &b, false, false, false));
  const ITEM_DATA bad = make(999, 1, 1, false);
  EXPECT_TRUE(isSameItemData(&bad, nullptr, true, false, false));
  EXPECT_FALSE(isSameItemData(&bad, nullptr, false, false, false));
  EXPECT_FALSE(isSameItemData(&a, &bad, true, false, false));

  ITEM_DATA socketed = make(52, 1);
  setItemSocketCount(&socketed, 5);
  EXPECT_EQ(getItemSocketCount(&socketed), 2);
  socketed.sockets[1] = 7;
  socketed.setSocketState(1, 3);
  EXPECT_EQ(socketed.flags & 0x30, 0x30);
  socketed.clearSocket(1);
  EXPECT_EQ(socketed.sockets[1], -1);
  EXPECT_EQ(socketed.getSocketState(1), 0);
  setItemSocketCount(&a, 2);
  EXPECT_EQ(getItemSocketCount(&a), 0);

  ITEM_DATA target = make(3, 1);
  const uint32_t uid = target.uniqueNumber;
  target.equippedBy = 4;
  const ITEM_DATA source = make(52, 1);
  target.refreshFrom(source);
  EXPECT_EQ(target.category, 52);
  EXPECT_EQ(target.uniqueNumber, uid);
  EXPECT_EQ(target.equippedBy, 0); // a different category is copied whole
}

// A stack removed whole leaves the count of the next equal stack behind it
// (a bag holds one stack per kind unless written otherwise, as a save may).
TEST_F(OwnedItemsTest, RemovingAStackPostsTheNextEqualStack) {
  static int32_t posted = -1;
  ItemLinks links;
  links.postQuestEvent = [](int32_t, int32_t, int32_t, int32_t value) { posted = value; };
  setItemLinks(links);
  ITEM_DATA* bag = ownedItemStores().mainBag;
  bag[0] = make(3, 1);
  bag[1] = make(100, 1, 3);
  bag[2] = make(100, 1, 5);
  bag[3] = make(100, 1, 7);
  const ITEM_DATA probe = make(100, 1, 1, false);
  EXPECT_EQ(removeOwnedItem(&probe, 4, false), 1);
  EXPECT_EQ(posted, 5);
  EXPECT_EQ(bag[1].count, 5);
  EXPECT_EQ(removeOwnedItem(&probe, 2, false), 0);
  EXPECT_EQ(posted, 3);
}

// removeOwnedItem answers, leaves the bag and posts the count still owned
// exactly as the plain form does: removeFromArray on the bag, then
// collectItemUids (equipment) or the first equal stack's count. Random adds
// and removals, with worn items, identity probes, repeated stacks and holes
// in the bag.
TEST_F(OwnedItemsTest, RemovalMatchesThePlainForm) {
  static int32_t posted = -1;
  ItemLinks links;
  links.postQuestEvent = [](int32_t, int32_t, int32_t, int32_t value) { posted = value; };
  setItemLinks(links);

  const ITEM_DATA kinds[] = {make(1, 801), make(1, 804), make(3, 1), make(3, 2), make(3, 7), make(52, 1),
                             make(100, 1, 5), make(100, 500, 5), make(104, 1, 3), make(116, 1, 9), make(120, 1),
                             make(200, 1, 4), make(200, 7001, 2)};
  constexpr int32_t kKinds = static_cast<int32_t>(sizeof kinds / sizeof kinds[0]);
  std::mt19937 random(2026);
  auto pick = [&](int32_t n) { return static_cast<int32_t>(random() % static_cast<uint32_t>(n)); };
  ITEM_DATA* bag = ownedItemStores().mainBag;
  std::vector<ITEM_DATA> plain(kMainBagSlots);
  int32_t removals = 0, fallbacks = 0;

  for (int32_t round = 0; round < 3000; ++round) {
    const int32_t op = pick(10);
    if (op < 5) {
      const ITEM_DATA& kind = kinds[pick(kKinds)];
      ITEM_DATA item = make(kind.category, kind.number, 1 + pick(3));
      item.plus = static_cast<uint8_t>(pick(2)); // equal or different parameters
      addOwnedItem(&item, 1 + pick(3), false, false, nullptr, false);
      continue;
    }
    const int32_t used = countItemsInArray(bag, kMainBagSlots, false);
    if (op == 5 && used > 0) {
      // Worn by a character without a progress record: no slot to clear.
      bag[pick(used)].equippedBy = static_cast<uint16_t>(pick(2) * 7);
      continue;
    }
    if (op == 6 && used > 2 && pick(20) == 0) {
      // A hole: scans stop there, collectItemUids walks past it.
      bag[pick(used)] = make(1, 9999, 1, false);
      continue;
    }
    if (op == 7 && used > 2 && pick(4) == 0) {
      // A second stack (or instance) right behind the first: what a removal's count must still find.
      const int32_t at = pick(used - 1);
      bag[at + 1] = bag[at];
      continue;
    }
    ITEM_DATA probe;
    if (used > 0 && pick(2) == 0) {
      probe = bag[pick(used)];
      if (pick(3) == 0)
        probe.uniqueNumber = 0; // found by kind, parameters and (when asked) identity
    } else {
      const ITEM_DATA& kind = kinds[pick(kKinds)];
      probe = make(kind.category, kind.number, 1, false);
    }
    const int32_t n = pick(4);
    const bool requireIdentity = pick(2) == 0;
    fallbacks += probe.equippedBy != 0 ? 1 : 0;

    std::memcpy(static_cast<void*>(plain.data()), bag, sizeof(ITEM_DATA) * kMainBagSlots);
    bindOwnedItemStores(OwnedItemStores{plain.data()});
    const int32_t plainLeft = removeFromArray(plain.data(), kMainBagSlots, &probe, n, true, true, requireIdentity);
    const int32_t plainOwned = isEquipmentCategory(probe.category)
                                   ? collectItemUids(nullptr, 0, probe.category, probe.number, false)
                                   : getOwnedItemCount(probe.category, probe.number);
    bindOwnedItemStores(OwnedItemStores{bag});

    posted = -1;
    const int32_t left = removeOwnedItem(&probe, n, requireIdentity);
    ++removals;
    ASSERT_EQ(left, plainLeft) << "round " << round;
    ASSERT_EQ(posted, plainOwned) << "round " << round;
    ASSERT_EQ(std::memcmp(bag, plain.data(), sizeof(ITEM_DATA) * kMainBagSlots), 0) << "round " << round;
  }
  EXPECT_GT(removals, 1000);
  EXPECT_GT(fallbacks, 10);
}

} // namespace
