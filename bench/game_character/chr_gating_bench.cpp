// Action gating and revision lookups: canAct of a character with every
// status idle beside sixteen plain byte tests, and getRevisedValue of an id
// with entries in three layers beside summing eleven floats and one
// multiply-add.
#include <memory>

#include <benchmark/benchmark.h>

#include "bench/common/alloc_per_round.h"
#include "game/battle/blt_services.h"
#include "game/battle/testsupport/quiet_blt_services.h"
#include "game/character/chr_base.h"

namespace {

void BM_CanAct(benchmark::State& state) {
  QuietBltServices quiet(false);
  CBltServicesScope scope(&quiet);
  auto chr = std::make_unique<CChrBase>();
  chr->mainStatus.forceStatus(0, 0, *chr);
  chr->moveStatus.forceStatus(0, 0, *chr);
  CChrControllerBase controller(CChrControllerBase::kKindNpc);
  chr->controller = &controller;
  if (!chr->canAct(false))
    state.SkipWithError("the idle character cannot act");
  bool all = true;
  for (auto _ : state) {
    all = chr->canAct(false) && all;
    benchmark::DoNotOptimize(all);
  }
  chr->controller = nullptr;
}
BENCHMARK(BM_CanAct);

// Sixteen byte tests, each byte read and tested on its own (not folded into
// one wide compare).
void BM_CanActReference(benchmark::State& state) {
  uint8_t bytes[16] = {};
  const volatile uint8_t* flags = bytes;
  bool all = true;
  for (auto _ : state) {
    bool ok = true;
    for (int32_t i = 0; i < 16; ++i)
      if (flags[i] != 0) {
        ok = false;
        break;
      }
    all = ok && all;
    benchmark::DoNotOptimize(all);
  }
}
BENCHMARK(BM_CanActReference);

void BM_GetRevisedValue(benchmark::State& state) {
  QuietBltServices quiet(false);
  CBltServicesScope scope(&quiet);
  auto chr = std::make_unique<CChrBase>();
  constexpr int32_t kId = 40;
  for (const int32_t layer : {0, 4, 10}) {
    CHR_PARAM_REVISE_ENTRY& e = *chr->param.param.revise.entry(layer, kId);
    e.pair[0] = {2.0f, 5.0f};
  }
  float x = 100.0f;
  const auto round = [&] {
    x = chr->getRevisedValue(x, kId) * 0.5f + 40.0f;
    benchmark::DoNotOptimize(x);
  };
  for (auto _ : state)
    round();
  state.counters["allocs_per_round"] = BenchCommon::allocationsPerRound(1000, round);
}
BENCHMARK(BM_GetRevisedValue);

// Eleven layer floats summed and one multiply-add.
void BM_GetRevisedValueReference(benchmark::State& state) {
  float layers[11] = {};
  layers[0] = layers[4] = layers[10] = 2.0f;
  float x = 100.0f;
  for (auto _ : state) {
    benchmark::DoNotOptimize(layers);
    float sum = 0.0f;
    for (const float v : layers)
      sum += v;
    x = (x + sum) * 1.15f * 0.5f + 40.0f;
    benchmark::DoNotOptimize(x);
  }
}
BENCHMARK(BM_GetRevisedValueReference);

} // namespace
