// Item lookup by (category, item number) over 20,000 master records in 40
// categories, against std::lower_bound over the same sorted keys.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "game/data/item_data.h"
#include "game/data/item_registry.h"
#include "game/data/sys_tables.h"
#include "system/testsupport/offs3_builder.h"

namespace {

constexpr int32_t kCategories = 40;
constexpr int32_t kPerCategory = 500;
constexpr int32_t kProbes = 4096;

uint16_t categoryAt(int32_t c) { return static_cast<uint16_t>(1 + c * 3); }
uint16_t numberAt(int32_t n) { return static_cast<uint16_t>(n * 7 + (n % 3)); }

// Table 9 with the records, installed as the ready sys table the registry reads.
struct Setup {
  std::vector<uint8_t> table;
  std::vector<uint32_t> keys; // category << 16 | number, sorted
  std::vector<uint32_t> probes;

  Setup() {
    std::vector<uint8_t> records;
    for (int32_t c = 0; c < kCategories; ++c) {
      for (int32_t n = 0; n < kPerCategory; ++n) {
        ITEM_FIX_DATA fix{};
        fix.category = categoryAt(c);
        fix.number = numberAt(n);
        fix.price = static_cast<uint32_t>(c * kPerCategory + n);
        fix.backendId = -1;
        const auto* bytes = reinterpret_cast<const uint8_t*>(&fix);
        records.insert(records.end(), bytes, bytes + sizeof fix);
        keys.push_back(static_cast<uint32_t>(fix.category) << 16 | fix.number);
      }
    }
    table = Offs3Builder(kOffs3Plain, false).add(records).add({}).add({}).build();
    sysTableState = kSysTableReady;
    sysTableData[9] = table.data();
    sysTableSize[9] = static_cast<int32_t>(table.size());
    buildItemCategoryRegistry();
    uint32_t x = 99;
    for (int32_t i = 0; i < kProbes; ++i) {
      x = x * 1664525u + 1013904223u;
      const uint32_t key = keys[(x >> 8) % keys.size()];
      probes.push_back(i % 8 == 7 ? key + 1 : key); // some misses inside categories
    }
  }
};

const Setup& setup() {
  static const Setup s;
  return s;
}

void BM_FindItemFixData(benchmark::State& state) {
  const Setup& s = setup();
  size_t i = 0;
  for (auto _ : state) {
    const uint32_t key = s.probes[i++ & (kProbes - 1)];
    benchmark::DoNotOptimize(getItemFixDataById(static_cast<int32_t>(key >> 16), static_cast<int32_t>(key & 0xFFFF)));
  }
}
BENCHMARK(BM_FindItemFixData);

void BM_FindItemFixDataReference(benchmark::State& state) {
  const Setup& s = setup();
  const auto* records = reinterpret_cast<const ITEM_FIX_DATA*>(itemFixDataArray());
  size_t i = 0;
  for (auto _ : state) {
    const uint32_t key = s.probes[i++ & (kProbes - 1)];
    const auto at = std::lower_bound(s.keys.begin(), s.keys.end(), key);
    const ITEM_FIX_DATA* found = at != s.keys.end() && *at == key ? &records[at - s.keys.begin()] : nullptr;
    benchmark::DoNotOptimize(found);
  }
}
BENCHMARK(BM_FindItemFixDataReference);

} // namespace
