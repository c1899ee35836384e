// Adding and removing one stackable and one equipment item on a main bag of
// 3,900 items, against find, insert and erase on a std::vector of the same
// 96-byte records.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "game/data/item_data.h"
#include "game/data/item_registry.h"
#include "game/data/owned_items.h"
#include "game/data/sys_tables.h"
#include "system/testsupport/offs3_builder.h"

namespace {

constexpr int32_t kBagItems = 3900;
constexpr int32_t kNumbers = 200;

struct Setup {
  std::vector<uint8_t> table;
  std::vector<ITEM_DATA> reference;
  ITEM_DATA stackable{};
  ITEM_DATA equipment{};

  Setup() {
    std::vector<uint8_t> records;
    for (uint16_t category : {3, 200}) {
      for (int32_t n = 1; n <= kNumbers; ++n) {
        ITEM_FIX_DATA fix{};
        fix.category = category;
        fix.number = static_cast<uint16_t>(n);
        fix.backendId = -1;
        fix.flags = category == 200 ? kItemFlagStackable : 0;
        const auto* bytes = reinterpret_cast<const uint8_t*>(&fix);
        records.insert(records.end(), bytes, bytes + sizeof fix);
      }
    }
    table = Offs3Builder(kOffs3Plain, false).add(records).add({}).add({}).build();
    sysTableState = kSysTableReady;
    sysTableData[9] = table.data();
    sysTableSize[9] = static_cast<int32_t>(table.size());
    buildItemCategoryRegistry();
    resetOwnedItems();
    // 100 stacks, the rest equipment.
    for (int32_t i = 0; i < kBagItems; ++i) {
      ITEM_DATA item;
      if (i < kNumbers / 2)
        initItemDataAs(&item, 200, 1 + i, 5, true);
      else
        initItemDataAs(&item, 3, 1 + i % kNumbers, 1, true);
      addItemToArray(ownedItemStores().mainBag, kMainBagSlots, &item, 1, nullptr, false, kMainBagCapacity);
      reference.push_back(item);
    }
    initItemDataAs(&stackable, 200, kNumbers, 3, true); // no stack of it yet
    initItemDataAs(&equipment, 3, 7, 1, true);
  }
};

Setup& setup() {
  static Setup s;
  return s;
}

void BM_OwnedItemAddRemove(benchmark::State& state) {
  Setup& s = setup();
  for (auto _ : state) {
    benchmark::DoNotOptimize(addOwnedItem(&s.stackable, 3, false, false, nullptr, false));
    benchmark::DoNotOptimize(addOwnedItem(&s.equipment, 1, false, false, nullptr, false));
    benchmark::DoNotOptimize(removeOwnedItem(&s.stackable, 3, false));
    benchmark::DoNotOptimize(removeOwnedItem(&s.equipment, 1, false));
  }
}
BENCHMARK(BM_OwnedItemAddRemove);

void BM_OwnedItemAddRemoveReference(benchmark::State& state) {
  Setup& s = setup();
  std::vector<ITEM_DATA> bag = s.reference;
  const ITEM_DATA stackable = s.stackable;
  const ITEM_DATA equipment = s.equipment;
  auto sameKind = [](const ITEM_DATA& a, const ITEM_DATA& b) { return a.category == b.category && a.number == b.number; };
  for (auto _ : state) {
    // Stackable: a stack found is raised, else a new record goes in.
    auto stack = std::find_if(bag.begin(), bag.end(), [&](const ITEM_DATA& d) { return sameKind(d, stackable); });
    if (stack != bag.end())
      stack->count = static_cast<uint16_t>(stack->count + 3);
    else
      bag.push_back(stackable);
    bag.push_back(equipment);
    stack = std::find_if(bag.begin(), bag.end(), [&](const ITEM_DATA& d) { return sameKind(d, stackable); });
    bag.erase(stack);
    const auto worn = std::find_if(bag.begin(), bag.end(),
                                   [&](const ITEM_DATA& d) { return d.uniqueNumber == equipment.uniqueNumber; });
    bag.erase(worn);
    benchmark::DoNotOptimize(bag.data());
  }
}
BENCHMARK(BM_OwnedItemAddRemoveReference);

} // namespace
