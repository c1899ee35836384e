// Lookup by id in a 10,000-row OFS3 table against std::lower_bound over a
// plain vector of the same ids.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "system/file/offs3.h"
#include "system/testsupport/offs3_builder.h"

namespace {

constexpr int32_t kRows = 10000;

// Sparse ascending ids, as data tables number their rows.
int32_t idOfRow(int32_t row) { return 3 * row + (row % 3 == 0 ? 1 : 0); }

const std::vector<uint8_t>& table() {
  static const std::vector<uint8_t> bytes = [] {
    Offs3Builder b(kOffs3Plain, true);
    for (int32_t i = 0; i < kRows; ++i) b.add(idOfRow(i), {static_cast<uint8_t>(i), 0, 0, 0});
    return b.build();
  }();
  return bytes;
}

// Every present id once in a shuffled order, and some misses in range.
const std::vector<int32_t>& probes() {
  static const std::vector<int32_t> keys = [] {
    std::vector<int32_t> k;
    uint32_t x = 12345;
    for (int32_t i = 0; i < 4 * kRows; ++i) {
      x = x * 1664525u + 1013904223u;
      const auto row = static_cast<int32_t>((x >> 8) % kRows);
      k.push_back(i % 8 == 7 ? idOfRow(row) + 2 : idOfRow(row));
    }
    return k;
  }();
  return keys;
}

void BM_Offs3FindById(benchmark::State& state) {
  const std::vector<uint8_t>& bytes = table();
  const COffs3 reader(bytes.data(), static_cast<int64_t>(bytes.size()));
  const std::vector<int32_t>& keys = probes();
  size_t next = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(reader.findIndexById(keys[next]));
    next = next + 1 == keys.size() ? 0 : next + 1;
  }
}
BENCHMARK(BM_Offs3FindById);

void BM_Offs3FindByIdReference(benchmark::State& state) {
  std::vector<int32_t> ids;
  for (int32_t i = 0; i < kRows; ++i) ids.push_back(idOfRow(i));
  const std::vector<int32_t>& keys = probes();
  size_t next = 0;
  for (auto _ : state) {
    const int32_t id = keys[next];
    const auto it = std::lower_bound(ids.begin(), ids.end(), id);
    benchmark::DoNotOptimize(it != ids.end() && *it == id ? static_cast<int32_t>(it - ids.begin()) : -1);
    next = next + 1 == keys.size() ? 0 : next + 1;
  }
}
BENCHMARK(BM_Offs3FindByIdReference);

}  // namespace
