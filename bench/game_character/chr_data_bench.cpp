// Lookups by chara id: the parameter record over a 2,000-record table beside
// std::lower_bound over the same keys, and the progress record beside a
// direct index by a slot found beforehand.
#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "game/character/chr_data_set.h"
#include "game/character/chr_records.h"

namespace {

constexpr int32_t kRecords = 2000;
constexpr int32_t kLookups = 10000;

uint16_t keyOf(int32_t i) { return static_cast<uint16_t>(10 + 3 * i); }

// A parameter table of kRecords records keeping records in slots 0-419 for
// the first 420 ids, and the ids to look up: hits and misses mixed.
struct Fixture {
  std::vector<uint8_t> table;
  std::vector<uint16_t> ids;
  Fixture() : table(static_cast<size_t>(kRecords) * sizeof(CHR_PARAM_SETTING), 0) {
    for (int32_t i = 0; i < kRecords; ++i) {
      uint8_t* r = table.data() + static_cast<size_t>(i) * sizeof(CHR_PARAM_SETTING);
      const uint16_t key = keyOf(i);
      const uint16_t slot = i < CHR_SECTION::kProgressCount ? static_cast<uint16_t>(i) : 0xFFFF;
      std::memcpy(r, &key, 2);
      r[21] = 1;
      std::memcpy(r + 724, &slot, 2);
    }
    std::mt19937 random(7);
    std::uniform_int_distribution<int32_t> pick(0, kRecords - 1);
    for (int32_t n = 0; n < kLookups; ++n)
      ids.push_back(static_cast<uint16_t>(keyOf(pick(random)) + (n % 4 == 3 ? 1 : 0)));
  }
};

void BM_FindParamSetting(benchmark::State& state) {
  Fixture f;
  CChrDataSet set;
  set.attachParamTable(0, f.table.data(), kRecords);
  for (auto _ : state) {
    int32_t found = 0;
    for (uint16_t id : f.ids)
      found += set.findParamSetting(id) != nullptr;
    benchmark::DoNotOptimize(found);
  }
  state.SetItemsProcessed(state.iterations() * kLookups);
}
BENCHMARK(BM_FindParamSetting);

void BM_FindParamSettingReference(benchmark::State& state) {
  Fixture f;
  std::vector<uint16_t> keys;
  for (int32_t i = 0; i < kRecords; ++i)
    keys.push_back(keyOf(i));
  for (auto _ : state) {
    int32_t found = 0;
    for (uint16_t id : f.ids) {
      const auto it = std::lower_bound(keys.begin(), keys.end(), id);
      found += it != keys.end() && *it == id;
    }
    benchmark::DoNotOptimize(found);
  }
  state.SetItemsProcessed(state.iterations() * kLookups);
}
BENCHMARK(BM_FindParamSettingReference);

// Ids of characters that keep records (the first 420 keys).
std::vector<uint16_t> recordIds() {
  std::mt19937 random(11);
  std::uniform_int_distribution<int32_t> pick(0, CHR_SECTION::kProgressCount - 1);
  std::vector<uint16_t> ids;
  for (int32_t n = 0; n < kLookups; ++n)
    ids.push_back(keyOf(pick(random)));
  return ids;
}

void BM_GetChrProgressData(benchmark::State& state) {
  Fixture f;
  CChrDataSet set;
  set.attachParamTable(0, f.table.data(), kRecords);
  auto section = std::make_unique<CHR_SECTION>();
  CChrDataSet* previousSet = worldChrDataSet();
  CHR_SECTION* previousSection = chrSection();
  setWorldChrDataSet(&set);
  bindChrSection(section.get());
  const std::vector<uint16_t> ids = recordIds();
  for (auto _ : state) {
    uintptr_t sum = 0;
    for (uint16_t id : ids)
      sum += reinterpret_cast<uintptr_t>(getChrProgressData(id));
    benchmark::DoNotOptimize(sum);
  }
  setWorldChrDataSet(previousSet);
  bindChrSection(previousSection);
  state.SetItemsProcessed(state.iterations() * kLookups);
}
BENCHMARK(BM_GetChrProgressData);

void BM_GetChrProgressDataReference(benchmark::State& state) {
  auto section = std::make_unique<CHR_SECTION>();
  const std::vector<uint16_t> ids = recordIds();
  std::vector<uint16_t> slots;
  for (uint16_t id : ids)
    slots.push_back(static_cast<uint16_t>((id - 10) / 3));
  for (auto _ : state) {
    uintptr_t sum = 0;
    for (uint16_t slot : slots)
      sum += reinterpret_cast<uintptr_t>(&section->progress[slot]);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kLookups);
}
BENCHMARK(BM_GetChrProgressDataReference);

} // namespace
