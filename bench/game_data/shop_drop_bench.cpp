// A drop draw through the group index of a 5,000-row table 116 (1,000 groups
// of five rows whose weights give an item in 40 % of draws, as monster drops
// do), against the same draw after a linear scan of the rows for the group;
// building an item costs the same in both (its unique number is checked
// against every store). And a 300-row shop list with both conditions per
// row, against the same rows filtered by a plain loop over condition values
// read beforehand.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "game/data/item_create.h"
#include "game/data/item_data.h"
#include "game/data/item_drop.h"
#include "game/data/item_registry.h"
#include "game/data/item_shop.h"
#include "game/data/owned_items.h"
#include "game/data/sys_tables.h"
#include "game/event/script_globals.h"
#include "system/testsupport/offs3_builder.h"
#include "system/time/sys_rand.h"

namespace {

constexpr int32_t kDropRows = 5000;
constexpr int32_t kGroupRows = 5;
constexpr int32_t kGroups = kDropRows / kGroupRows;
constexpr int32_t kShopRows = 300;
constexpr int32_t kItemNumbers = 50;

struct Setup {
  std::vector<uint8_t> items;
  std::vector<DROP_ITEM_ROW> drops;
  std::vector<SHOP_ITEM_ROW> shop;

  Setup() {
    std::vector<uint8_t> records;
    for (int32_t n = 1; n <= kItemNumbers; ++n) {
      ITEM_FIX_DATA fix{};
      fix.category = 3;
      fix.number = static_cast<uint16_t>(n);
      fix.backendId = -1;
      for (int32_t at : {104, 108, 112, 48, 52, 60, 64}) {
        const int16_t range[2] = {static_cast<int16_t>(n), static_cast<int16_t>(n * 10)};
        std::memcpy(reinterpret_cast<uint8_t*>(&fix) + at, range, sizeof range);
      }
      const auto* bytes = reinterpret_cast<const uint8_t*>(&fix);
      records.insert(records.end(), bytes, bytes + sizeof fix);
    }
    items = Offs3Builder(kOffs3Plain, false).add(records).add({}).add({}).build();

    for (int32_t g = 0; g < kGroups; ++g) {
      for (int32_t i = 0; i < kGroupRows; ++i) {
        DROP_ITEM_ROW row{};
        row.groupStart = i == 0 ? 1 : 0;
        row.key1 = static_cast<int16_t>(g / 100);
        row.key2 = static_cast<int16_t>(g % 100);
        row.category = 3;
        row.number = static_cast<int16_t>(1 + (g + i) % kItemNumbers);
        row.weight = 4.0f + 2.0f * static_cast<float>(i); // 4, 6, 8, 10, 12: an item in 40 % of draws
        drops.push_back(row);
      }
    }

    for (int32_t i = 0; i < kShopRows; ++i) {
      SHOP_ITEM_ROW row{};
      row.shopId = 1;
      row.category = 3;
      row.number = static_cast<int16_t>(1 + i % kItemNumbers);
      row.questId = -1;
      row.area1 = 2;                                  // integer variable
      row.index1 = static_cast<uint16_t>(i % 256);
      row.min1 = 0;
      row.max1 = 1000;
      row.area2 = 1;                                  // script flag
      row.index2 = static_cast<uint16_t>(i % 64);
      row.min2 = 1;
      row.max2 = 1;
      row.specialSlot = -1;
      shop.push_back(row);
    }
    for (int32_t v = 0; v < 256; ++v)
      setScriptVar(v, v % 7 == 0 ? 2000 : v); // every seventh fails
    for (int32_t f = 0; f < 64; ++f)
      setScriptFlag(f, f % 5 != 0);           // every fifth fails

    sysTableState = kSysTableReady;
    sysTableData[9] = items.data();
    sysTableSize[9] = static_cast<int32_t>(items.size());
    sysTableData[kDropTable] = reinterpret_cast<const uint8_t*>(drops.data());
    sysTableSize[kDropTable] = static_cast<int32_t>(drops.size() * sizeof(DROP_ITEM_ROW));
    sysTableData[kShopTable] = reinterpret_cast<const uint8_t*>(shop.data());
    sysTableSize[kShopTable] = static_cast<int32_t>(shop.size() * sizeof(SHOP_ITEM_ROW));
    buildItemCategoryRegistry();
    buildItemDropIndex();
    resetOwnedItems();
  }
};

Setup& setup() {
  static Setup s;
  return s;
}

void BM_DrawDropItem(benchmark::State& state) {
  setup();
  sysRand rng(1);
  int32_t g = 0;
  ITEM_DATA out;
  bool flag = false;
  for (auto _ : state) {
    benchmark::DoNotOptimize(drawDropItem(g / 100, g % 100, &rng, 0.0f, &out, &flag));
    g = (g + 337) % kGroups;
  }
}
BENCHMARK(BM_DrawDropItem);

void BM_DrawDropItemReference(benchmark::State& state) {
  Setup& s = setup();
  sysRand rng(1);
  int32_t g = 0;
  ITEM_DATA out;
  bool flag = false;
  for (auto _ : state) {
    const int16_t key1 = static_cast<int16_t>(g / 100), key2 = static_cast<int16_t>(g % 100);
    initItemRecord(&out);
    flag = false;
    DROP_INDEX_ENTRY group{nullptr, 0};
    for (int32_t i = 0; i < kDropRows; ++i) {
      const DROP_ITEM_ROW& row = s.drops[static_cast<size_t>(i)];
      if (group.first != nullptr) {
        if (row.groupStart != 0)
          break;
        ++group.count;
      } else if (row.groupStart != 0 && row.key1 == key1 && row.key2 == key2) {
        group = DROP_INDEX_ENTRY{&row, 1};
      }
    }
    benchmark::DoNotOptimize(group.first != nullptr && drawFromDropGroup(&group, &rng, 0.0f, &out, &flag));
    g = (g + 337) % kGroups;
  }
}
BENCHMARK(BM_DrawDropItemReference);

void BM_BuildShopItemList(benchmark::State& state) {
  setup();
  CShopItemList list;
  for (auto _ : state) {
    buildShopItemList(&list, 1);
    benchmark::DoNotOptimize(list.itemCount);
  }
  freeShopItemList(&list);
}
BENCHMARK(BM_BuildShopItemList);

void BM_BuildShopItemListReference(benchmark::State& state) {
  Setup& s = setup();
  // The condition values read once, outside the measured loop.
  std::vector<int32_t> value1, value2;
  for (const SHOP_ITEM_ROW& row : s.shop) {
    value1.push_back(readShopConditionValue(row.area1, row.index1));
    value2.push_back(readShopConditionValue(row.area2, row.index2));
  }
  std::vector<ITEM_DATA> items(kShopRows);
  const CRandRef zeroed{};
  for (auto _ : state) {
    int32_t count = 0;
    for (int32_t i = 0; i < kShopRows; ++i) {
      const SHOP_ITEM_ROW& row = s.shop[static_cast<size_t>(i)];
      const int32_t a = value1[static_cast<size_t>(i)], b = value2[static_cast<size_t>(i)];
      if (row.shopId != 1 || !(a < 0 || (a >= row.min1 && a <= row.max1)) || !(b < 0 || (b >= row.min2 && b <= row.max2)))
        continue;
      initItemRecord(&items[static_cast<size_t>(count)]);
      createItemDataFromFix(&items[static_cast<size_t>(count)], zeroed, row.category, row.number, kItemCreateMiddle, 0,
                            0, nullptr, 1, nullptr);
      ++count;
    }
    benchmark::DoNotOptimize(count);
    benchmark::DoNotOptimize(items.data());
  }
}
BENCHMARK(BM_BuildShopItemListReference);

} // namespace
