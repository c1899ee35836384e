#include "game/data/item_shop.h"

#include <vector>

#include <gtest/gtest.h>

#include "game/data/item_data.h"
#include "game/data/item_links.h"
#include "game/data/item_registry.h"
#include "game/data/owned_items.h"
#include "game/data/sys_tables.h"
#include "game/data/testsupport/installed_tables.h"
#include "game/data/testsupport/item_fixtures.h"
#include "game/data/testsupport/le_record.h"
#include "game/event/script_globals.h"
#include "system/time/sys_rand.h"

namespace {

LeRecord& condition1(LeRecord& row, uint8_t area, uint16_t index, int32_t minimum, int32_t maximum) {
  return row.u8(12, area).u16(14, index).i32(16, minimum).i32(20, maximum);
}
LeRecord& condition2(LeRecord& row, uint8_t area, uint16_t index, int32_t minimum, int32_t maximum) {
  return row.u8(25, area).u16(26, index).i32(28, minimum).i32(32, maximum);
}

// Weapons 3/1..3 with the word range of parameter 30 at {10, 20} (middle 15), a potion 100/1.
std::vector<LeRecord> items() {
  std::vector<LeRecord> records;
  for (uint16_t n = 1; n <= 3; ++n)
    records.push_back(fixRecord(3, n).i16(108, 10).i16(110, 20));
  records.push_back(fixRecord(100, 1, kItemFlagStackable));
  return records;
}

const SHOP_ITEM_ROW* asRow(const LeRecord& record) { return reinterpret_cast<const SHOP_ITEM_ROW*>(record.bytes().data()); }

class ShopTest : public ::testing::Test {
protected:
  void SetUp() override {
    resetScriptGlobalsForTest();
    resetItemLinks();
    bindOwnedItemStores(OwnedItemStores{});
    resetOwnedItems();
    m_tables.setItems(items());
    shopRefreshSuppressed = 0;
  }
  void TearDown() override {
    freeShopItemList(&m_list);
    resetScriptGlobalsForTest();
    resetItemLinks();
    resetOwnedItems();
    shopRefreshSuppressed = 0;
  }
  void setRows(const std::vector<LeRecord>& rows) { m_tables.set(kShopTable, leConcat(rows)); }
  ITEM_DATA offer(int16_t number) {
    ITEM_DATA item;
    initItemDataAs(&item, 3, number, 1, true);
    return item;
  }

  InstalledSysTables m_tables;
  CShopItemList m_list;
};

TEST_F(ShopTest, ConditionsReadEachAreaAndPassNegativeValues) {
  setScriptWorkByte(7, 5);
  setScriptFlag(30, true);
  setScriptVar(9, -3);
  setScriptVar(10, 50);
  setScriptByteVar(11, 4);
  setProgressBit(2000, true);
  setScriptSysVar(12, 7);
  struct Case {
    uint8_t area;
    uint16_t index;
    int32_t minimum, maximum;
    bool holds;
    const char* what;
  };
  const Case cases[] = {
      {0, 7, 5, 5, true, "work byte in range"},      {0, 7, 6, 9, false, "work byte below"},
      {0, 900, 1, 1, false, "work byte beyond reads 0"}, {1, 30, 1, 1, true, "flag set"},
      {1, 31, 1, 1, false, "flag clear"},            {2, 9, 0, 100, true, "negative variable passes"},
      {2, 10, 0, 49, false, "variable above"},       {2, 10, 50, 50, true, "variable at both bounds"},
      {3, 11, 4, 8, true, "byte variable"},           {4, 2000, 1, 1, true, "progress bit, not script flag"},
      {4, 30, 1, 1, false, "progress bit 30 is clear"}, {5, 12, 7, 7, true, "system variable"},
      {6, 0, 1, 1, true, "area above 5"},             {2, 0x8000 | 10, 0, 0, true, "index bit 15: none"},
  };
  for (const Case& c : cases) {
    LeRecord first = shopItemRow(1, 3, 1);
    condition1(first, c.area, c.index, c.minimum, c.maximum);
    EXPECT_EQ(checkShopRowConditions(asRow(first)), c.holds) << "condition 1: " << c.what;
    LeRecord second = shopItemRow(1, 3, 1);
    condition2(second, c.area, c.index, c.minimum, c.maximum);
    EXPECT_EQ(checkShopRowConditions(asRow(second)), c.holds) << "condition 2: " << c.what;
  }
}

TEST_F(ShopTest, AQuestIdNeedsItsProgressFlagged) {
  LeRecord row = shopItemRow(1, 3, 1).i32(8, 42);
  EXPECT_FALSE(checkShopRowConditions(asRow(row)));
  ASSERT_EQ(itemLinkLog().of("isQuestProgressFlagged").size(), 1u);
  EXPECT_EQ(itemLinkLog().of("isQuestProgressFlagged")[0].a, 42);
  ItemLinks links;
  links.isQuestProgressFlagged = [](int32_t id) { return id == 42; };
  setItemLinks(links);
  EXPECT_TRUE(checkShopRowConditions(asRow(row)));
  // A failed condition is not followed by the quest check.
  condition1(row, 1, 5, 1, 1);
  EXPECT_FALSE(checkShopRowConditions(asRow(row)));
}

TEST_F(ShopTest, BuildsTheQualifyingStockThenTheFirstOffer) {
  LeRecord closed = shopItemRow(5, 3, 3, 9);
  condition1(closed, 1, 100, 1, 1); // flag 100 is clear
  LeRecord special1 = shopItemRow(5, 3, 2, 6).i16(36, 10);
  LeRecord special2 = shopItemRow(5, 3, 3, 6).i16(36, 11);
  setRows({shopItemRow(4, 3, 1, 1), closed, shopItemRow(5, 3, 1, 0), shopItemRow(5, 100, 1, 7), special1, special2,
           shopItemRow(5, 3, 2, 8), shopItemRow(6, 3, 3, 2)});
  // Slot 10 is empty; slot 11 holds the offer.
  const ITEM_DATA held = offer(3);
  setShopSpecialSlot(&held, 11);

  buildShopItemList(&m_list, 5);
  EXPECT_EQ(m_list.rowCount, 8);
  ASSERT_NE(m_list.table, nullptr);
  EXPECT_EQ(m_list.listType, 7) << "the first qualifying row with a non-zero type";
  ASSERT_EQ(m_list.itemCount, 4);
  EXPECT_EQ(m_list.items[0].category, 3);
  EXPECT_EQ(m_list.items[0].number, 1);
  EXPECT_EQ(m_list.items[0].values16[0], 15) << "middle of the range, no draw";
  EXPECT_EQ(m_list.items[1].category, 100);
  EXPECT_EQ(m_list.items[2].number, 2);
  EXPECT_EQ(m_list.items[3].uniqueNumber, held.uniqueNumber) << "the offer copied last";

  // Without the offer, the shop's stock alone; an unknown shop has none.
  setShopSpecialSlot(nullptr, 11);
  buildShopItemList(&m_list, 5);
  EXPECT_EQ(m_list.itemCount, 3);
  buildShopItemList(&m_list, 77);
  EXPECT_EQ(m_list.itemCount, 0);
  EXPECT_EQ(m_list.items, nullptr);
}

TEST_F(ShopTest, WithoutTheTablesAShopHasNoRows) {
  setRows({shopItemRow(5, 3, 1)});
  sysTableState = kSysTableLoading;
  buildShopItemList(&m_list, 5);
  EXPECT_EQ(m_list.rowCount, 0);
  EXPECT_EQ(m_list.itemCount, 0);
  refreshShopSpecialOffers();
  sysTableState = kSysTableReady;
}

TEST_F(ShopTest, RefreshEmptiesAHeldOfferThenDrawsANewOne) {
  CRandMT generator; // generator 0 of the shared table
  ASSERT_EQ(generator.index(), 0);
  generator.seed(1234);
  LeRecord failing = shopItemRow(2, 3, 3).i16(36, 22);
  condition1(failing, 1, 100, 1, 1);
  setRows({shopItemRow(1, 3, 1), shopItemRow(1, 3, 1).i16(36, 20), shopItemRow(1, 3, 2).i16(36, 21), failing,
           shopItemRow(3, 100, 1).i16(36, 299)});

  refreshShopSpecialOffers();
  const bool in20 = !isItemDataInvalid(shopSpecialSlot(20));
  const bool in21 = !isItemDataInvalid(shopSpecialSlot(21));
  EXPECT_NE(in20, in21) << "one candidate of shop 1 drawn";
  EXPECT_TRUE(isItemDataInvalid(shopSpecialSlot(22))) << "a candidate whose conditions fail is never drawn";
  EXPECT_TRUE(isShopSpecialItem(100, 1)) << "shop 3's only candidate";
  EXPECT_EQ(isShopSpecialItem(3, 1), in20);
  EXPECT_EQ(isShopSpecialItem(3, 2), in21);

  refreshShopSpecialOffers();
  for (int32_t slot : {20, 21, 299})
    EXPECT_TRUE(isItemDataInvalid(shopSpecialSlot(slot))) << slot;

  refreshShopSpecialOffers();
  EXPECT_TRUE(isShopSpecialItem(100, 1));

  shopRefreshSuppressed = 1;
  refreshShopSpecialOffers();
  EXPECT_TRUE(isShopSpecialItem(100, 1)) << "suppressed: unchanged";
}

TEST_F(ShopTest, WithoutGeneratorZeroTheFirstCandidateIsDrawn) {
  ASSERT_EQ(CRandMT::registered(0), nullptr);
  setRows({shopItemRow(1, 3, 2).i16(36, 5), shopItemRow(1, 3, 1).i16(36, 6)});
  refreshShopSpecialOffers();
  EXPECT_FALSE(isItemDataInvalid(shopSpecialSlot(5)));
  EXPECT_TRUE(isItemDataInvalid(shopSpecialSlot(6)));
}

TEST_F(ShopTest, SpecialSlotsAreSetClearedAndBounded) {
  setRows({shopItemRow(1, 3, 1).i16(36, 3), shopItemRow(1, 3, 2).i16(36, 4), shopItemRow(2, 3, 2).i16(36, 5)});
  const ITEM_DATA a = offer(1), b = offer(2);
  setShopSpecialSlot(&a, 3);
  setShopSpecialSlot(&b, 4);
  setShopSpecialSlot(&b, 5);
  setShopSpecialSlot(&a, 300); // beyond the slots: nothing
  setShopSpecialSlot(&a, -1);
  EXPECT_EQ(shopSpecialSlot(3)->uniqueNumber, a.uniqueNumber);
  clearShopSpecialOffers(1);
  EXPECT_TRUE(isItemDataInvalid(shopSpecialSlot(3)));
  EXPECT_TRUE(isItemDataInvalid(shopSpecialSlot(4)));
  EXPECT_FALSE(isItemDataInvalid(shopSpecialSlot(5))) << "another shop's slot stays";
  EXPECT_FALSE(isShopSpecialItem(3, 1));
  EXPECT_TRUE(isShopSpecialItem(3, 2));
  ITEM_DATA unknown;
  initItemDataAs(&unknown, 3, 9, 1, true); // no record: invalid
  setShopSpecialSlot(&unknown, 5);
  EXPECT_TRUE(isItemDataInvalid(shopSpecialSlot(5)));
}

} // namespace
