// 1,000 out-of-range stores through a clamping setter (no report sink, so the
// report is never formatted) against std::clamp of the same values.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "game/data/limited_value.h"

namespace {

constexpr int32_t kCalls = 1000;

// Values outside 0..99999999, below and above in a fixed irregular pattern.
const std::vector<int32_t>& values() {
  static const std::vector<int32_t> v = [] {
    std::vector<int32_t> out;
    uint32_t x = 777;
    for (int32_t i = 0; i < kCalls; ++i) {
      x = x * 1664525u + 1013904223u;
      out.push_back((x >> 7) % 3 == 0 ? -1 - static_cast<int32_t>(x % 1000) : 100000000 + static_cast<int32_t>(x % 1000));
    }
    return out;
  }();
  return v;
}

void BM_ClampOutOfRange(benchmark::State& state) {
  const int32_t* in = values().data();
  std::vector<int32_t> fields(kCalls, 0);
  int32_t* out = fields.data();
  for (auto _ : state) {
    for (int32_t i = 0; i < kCalls; ++i)
      setLimitedCount(&out[i], in[i]);
    benchmark::DoNotOptimize(fields.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kCalls);
}
BENCHMARK(BM_ClampOutOfRange);

void BM_ClampOutOfRangeReference(benchmark::State& state) {
  const int32_t* in = values().data();
  std::vector<int32_t> fields(kCalls, 0);
  int32_t* out = fields.data();
  for (auto _ : state) {
    for (int32_t i = 0; i < kCalls; ++i)
      out[i] = std::clamp(in[i], 0, 99999999);
    benchmark::DoNotOptimize(fields.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kCalls);
}
BENCHMARK(BM_ClampOutOfRangeReference);

} // namespace
