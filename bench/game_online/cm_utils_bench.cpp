// Unpacking half floats of received records: the packed-word conversion
// beside the textbook scalar one.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "game/online/cm_utils.h"

namespace {

constexpr uint32_t kWords = 4096;

std::vector<uint64_t> makeWords() {
  std::mt19937_64 rng(42);
  std::vector<uint64_t> words(kWords);
  for (uint64_t& w : words)
    w = rng();
  return words;
}

// One half at a time: branch on the exponent, build the float's fields.
float referenceHalfToFloat(uint16_t half) {
  const uint32_t sign = static_cast<uint32_t>(half & 0x8000u) << 16;
  const uint32_t exponent = (half >> 10) & 0x1Fu;
  const uint32_t mantissa = half & 0x3FFu;
  uint32_t bits;
  if (exponent == 0) {
    bits = sign;
  } else if (exponent == 31) {
    if (mantissa != 0)
      bits = 0x7FC00000u;
    else
      bits = sign | 0x7F800000u;
  } else {
    bits = sign | (exponent + 112u) << 23 | mantissa << 13;
  }
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

void BM_UnpackHalf4(benchmark::State& state) {
  const std::vector<uint64_t> words = makeWords();
  std::vector<float> out(4 * kWords);
  for (auto _ : state) {
    unpackHalf4Array(words.data(), kWords, out.data());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kWords);
}
BENCHMARK(BM_UnpackHalf4);

void BM_UnpackHalf4Reference(benchmark::State& state) {
  const std::vector<uint64_t> words = makeWords();
  std::vector<float> out(4 * kWords);
  for (auto _ : state) {
    for (uint32_t i = 0; i < kWords; ++i)
      for (uint32_t lane = 0; lane < 4; ++lane)
        out[4 * i + lane] = referenceHalfToFloat(static_cast<uint16_t>(words[i] >> (16 * lane)));
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kWords);
}
BENCHMARK(BM_UnpackHalf4Reference);

} // namespace
