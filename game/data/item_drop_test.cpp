#include "game/data/item_drop.h"

#include <limits>
#include <random>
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

// Weapon 3/n with the word range of parameter 30 at {0, 100}; 3/9 has rank 3.
std::vector<LeRecord> items() {
  std::vector<LeRecord> records;
  for (uint16_t n = 1; n <= 9; ++n)
    records.push_back(fixRecord(3, n, 0, n == 9 ? 3 : 1).i16(108, 0).i16(110, 100));
  return records;
}

class DropTest : public ::testing::Test {
protected:
  void SetUp() override {
    resetScriptGlobalsForTest();
    resetItemLinks();
    bindOwnedItemStores(OwnedItemStores{});
    resetOwnedItems();
    m_tables.setItems(items());
  }
  void TearDown() override {
    m_tables.clear(kDropTable);
    buildItemDropIndex();
    resetItemLinks();
    resetOwnedItems();
  }
  void setRows(const std::vector<LeRecord>& rows) {
    m_tables.set(kDropTable, leConcat(rows));
    buildItemDropIndex();
  }

  InstalledSysTables m_tables;
};

TEST_F(DropTest, IndexSkipsLeadingRowsAndCountsEachGroup) {
  // Two rows before the first group start belong to no group.
  setRows({dropItemRow(0, 9, 9, 3, 1, 100), dropItemRow(0, 9, 9, 3, 1, 100), dropItemRow(1, 5, 6, 3, 1, 10),
           dropItemRow(0, 0, 0, 3, 2, 10), dropItemRow(0, 0, 0, 3, 3, 10), dropItemRow(1, 7, 8, 3, 4, 10),
           dropItemRow(1, 5, 6, 3, 5, 10), dropItemRow(0, 0, 0, 3, 6, 10)});
  ASSERT_EQ(dropGroupCount(), 3);
  const struct {
    int32_t firstRow, count;
  } want[] = {{2, 3}, {5, 1}, {6, 2}};
  const auto* rows = reinterpret_cast<const DROP_ITEM_ROW*>(getSysTable(kDropTable));
  for (int32_t g = 0; g < 3; ++g) {
    EXPECT_EQ(dropGroup(g)->first, rows + want[g].firstRow) << g;
    EXPECT_EQ(dropGroup(g)->count, want[g].count) << g;
  }
  EXPECT_EQ(dropGroup(3), nullptr);
  EXPECT_EQ(findDropGroup(5, 6), dropGroup(0)) << "the first group in table order";
  EXPECT_EQ(findDropGroup(7, 8), dropGroup(1));
  EXPECT_EQ(findDropGroup(9, 9), nullptr) << "keys of leading rows open nothing";
  EXPECT_EQ(findDropGroup(5, 6 + 65536), nullptr);

  DROP_INDEX_ENTRY entry{rows, 3};
  initDropIndexEntry(&entry);
  EXPECT_EQ(entry.first, nullptr);
  EXPECT_EQ(entry.count, 256);

  // Without the sys tables the index is empty.
  sysTableState = kSysTableLoading;
  buildItemDropIndex();
  sysTableState = kSysTableReady;
  EXPECT_EQ(dropGroupCount(), 0);
}

TEST_F(DropTest, WeightsSummingTo60LeaveFortyPercentEmpty) {
  setRows({dropItemRow(1, 1, 2, 3, 1, 20), dropItemRow(0, 0, 0, 3, 2, 40)});
  int32_t empty = 0, first = 0, second = 0;
  constexpr int32_t kDraws = 1000;
  for (uint32_t c = 0; c < kDraws; ++c) {
    // The expected row from the same draw, walked by hand.
    sysRand probe(c * 4099u);
    const float r = probe.getFloat(0.0f, 100.0f);
    const int32_t want = r <= 20.0f ? 1 : r - 20.0f <= 40.0f ? 2 : 0;
    sysRand rng(c * 4099u);
    ITEM_DATA out;
    bool flag = true;
    ASSERT_TRUE(drawDropItem(1, 2, &rng, 0.0f, &out, &flag)) << "a group always answers true";
    EXPECT_FALSE(flag);
    const int32_t got = isItemDataInvalid(&out) ? 0 : out.number;
    ASSERT_EQ(got, want) << "counter " << c;
    (got == 0 ? empty : got == 1 ? first : second)++;
  }
  EXPECT_NEAR(empty, 400, 60);
  EXPECT_NEAR(first, 200, 50);
  EXPECT_NEAR(second, 400, 60);
}

TEST_F(DropTest, DrawRulesAndArguments) {
  setRows({dropItemRow(1, 1, 1, 0, 0, 100), dropItemRow(1, 2, 1, 3, 5, 100, 100, 0.5f), dropItemRow(1, 3, 1, 3, 9, 100),
           dropItemRow(1, 4, 1, 3, 7, 0)});
  ITEM_DATA out;
  bool flag = false;
  sysRand rng(77);
  EXPECT_FALSE(drawDropItem(8, 8, &rng, 0.0f, &out, &flag)) << "no group";
  EXPECT_TRUE(isItemDataInvalid(&out));
  EXPECT_TRUE(drawDropItem(1, 1, &rng, 0.0f, &out, &flag)) << "category 0 drops nothing";
  EXPECT_TRUE(isItemDataInvalid(&out));

  // The roll argument raises the random ranges' lower end to their maximum.
  ASSERT_TRUE(drawDropItem(2, 1, &rng, 0.0f, &out, &flag));
  EXPECT_EQ(out.number, 5);
  EXPECT_EQ(out.values16[0], 100);
  EXPECT_TRUE(itemLinkLog().of("playSe").empty());

  ASSERT_TRUE(drawDropItem(3, 1, &rng, 0.0f, &out, &flag));
  ASSERT_EQ(itemLinkLog().of("playSe").size(), 1u) << "rank 3 plays the rare sound";
  EXPECT_EQ(itemLinkLog().of("playSe")[0].a, kDropRareSe);

  // Without rng or generator 0, r is 0: a weight of 0 reaches it.
  ASSERT_EQ(CRandMT::registered(0), nullptr);
  ASSERT_TRUE(drawDropItem(4, 1, nullptr, 0.0f, &out, nullptr));
  EXPECT_EQ(out.number, 7);

  // A NaN bonus converts explicitly (no undefined conversion) and still builds.
  ASSERT_TRUE(drawDropItem(2, 1, &rng, std::numeric_limits<float>::quiet_NaN(), &out, &flag));
  EXPECT_EQ(out.number, 5);
}

// The keyed lookup finds the same group as a walk of the rows in table
// order, on tables with repeated keys, negative keys and leading rows.
TEST_F(DropTest, KeyedLookupAgreesWithARowWalk) {
  std::mt19937 random(27);
  for (int32_t table = 0; table < 20; ++table) {
    std::vector<LeRecord> rows;
    const int32_t count = 1 + static_cast<int32_t>(random() % 300);
    for (int32_t i = 0; i < count; ++i) {
      const bool start = random() % 3 == 0;
      const int16_t key1 = static_cast<int16_t>(static_cast<int32_t>(random() % 7) - 3);
      const int16_t key2 = static_cast<int16_t>(static_cast<int32_t>(random() % 5) - 2);
      rows.push_back(dropItemRow(start ? static_cast<int16_t>(1 + random() % 3) : 0, key1, key2, 3, 1, 10));
    }
    setRows(rows);
    const auto* table116 = reinterpret_cast<const DROP_ITEM_ROW*>(getSysTable(kDropTable));
    for (int32_t key1 = -4; key1 <= 4; ++key1) {
      for (int32_t key2 = -3; key2 <= 3; ++key2) {
        const DROP_ITEM_ROW* first = nullptr;
        int32_t length = 0;
        for (int32_t i = 0; i < count; ++i) {
          const DROP_ITEM_ROW& row = table116[i];
          if (first != nullptr) {
            if (row.groupStart != 0)
              break;
            ++length;
          } else if (row.groupStart != 0 && row.key1 == key1 && row.key2 == key2) {
            first = &row;
            length = 1;
          }
        }
        const DROP_INDEX_ENTRY* found = findDropGroup(key1, key2);
        ASSERT_EQ(found != nullptr ? found->first : nullptr, first) << table << ": " << key1 << "," << key2;
        if (found != nullptr) {
          ASSERT_EQ(found->count, length);
        }
      }
    }
  }
}

} // namespace
