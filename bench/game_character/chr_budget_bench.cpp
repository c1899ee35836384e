// The frame's detail budget over 64 listed characters with models (ranks
// shuffled, 12 of them with lit model slots) beside its plain twin: std::sort
// of the same 64 ranks and a loop handing out 16 full-detail slots. The
// budget allocates nothing per round (reported as a counter).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <numeric>
#include <random>
#include <vector>

#include "bench/common/alloc_per_round.h"
#include "game/character/chr_manager.h"
#include "game/character/testsupport/chr_budget_fixture.h"

namespace {

using ModelChr = CModelPresenceChr;

std::vector<int32_t> shuffledRanks(int32_t count) {
  std::vector<int32_t> ranks(static_cast<size_t>(count));
  std::iota(ranks.begin(), ranks.end(), 1);
  std::shuffle(ranks.begin(), ranks.end(), std::mt19937(11));
  return ranks;
}

struct BudgetScene {
  explicit BudgetScene(int32_t count) : ranks(shuffledRanks(count)) {
    for (int32_t i = 0; i < count; ++i) {
      chrs.push_back(std::make_unique<ModelChr>(static_cast<uint16_t>(100 + i)));
      ModelChr& c = *chrs.back();
      c.priorityKey = ranks[static_cast<size_t>(i)];
      if (i % 5 == 0 && i < 60)  // 12 characters with one or two lit slots
        c.modelHasLight[0] = c.modelHasLight[i % 2 + 1] = 1;
      manager.insertChr(&c);
    }
  }
  CChrManagerCm manager;
  std::vector<std::unique_ptr<ModelChr>> chrs;
  std::vector<int32_t> ranks;
};

void BM_UpdateDetailBudget(benchmark::State& state) {
  BudgetScene scene(static_cast<int32_t>(state.range(0)));
  int32_t left = 0;
  const auto round = [&] {
    left = scene.manager.updateDetailBudget();
    benchmark::DoNotOptimize(left);
  };
  round();
  state.counters["allocs_per_round"] = BenchCommon::allocationsPerRound(100, round);
  for (auto _ : state)
    round();
  state.counters["lights_left"] = left;
}

void BM_UpdateDetailBudgetReference(benchmark::State& state) {
  BudgetScene scene(static_cast<int32_t>(state.range(0)));
  std::vector<int32_t> sorted(scene.ranks.size());
  std::vector<uint8_t> full(scene.ranks.size());
  for (auto _ : state) {
    std::copy(scene.ranks.begin(), scene.ranks.end(), sorted.begin());
    std::sort(sorted.begin(), sorted.end());
    int32_t budget = CChrManagerCm::kDetailBudget;
    for (size_t i = 0; i < sorted.size(); ++i)
      full[i] = budget-- > 0 ? 1 : 0;
    benchmark::DoNotOptimize(full.data());
    benchmark::ClobberMemory();
  }
}

} // namespace

BENCHMARK(BM_UpdateDetailBudget)->Arg(64);
BENCHMARK(BM_UpdateDetailBudgetReference)->Arg(64);
