// Creating and removing a world's worth of characters through the spawner
// (free owner number, listing, records, team) beside constructing and
// destroying the same number of bare characters directly.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "game/character/chr_base.h"
#include "game/character/chr_manager.h"
#include "game/character/chr_spawner.h"

namespace {

CChrCreateInfo requestFor(int32_t i) {
  CChrCreateInfo r;
  r.key = static_cast<uint32_t>(40 + i % 8) << 16;  // eight chara ids, owner numbers 0-7 each
  r.keyFlag = 1;
  return r;
}

void BM_CreateDestroyChr(benchmark::State& state) {
  const int32_t count = static_cast<int32_t>(state.range(0));
  CChrManagerCm manager;
  int32_t made = 0;
  for (auto _ : state) {
    made = 0;
    for (int32_t i = 0; i < count; ++i)
      made += CChrSpawner::create(&manager, requestFor(i)).isEmpty() ? 0 : 1;
    CChrSpawner::removeListed(&manager);
  }
  state.counters["made"] = made;
}

void BM_CreateDestroyChrReference(benchmark::State& state) {
  const int32_t count = static_cast<int32_t>(state.range(0));
  std::vector<std::unique_ptr<CChrBase>> chrs(static_cast<size_t>(count));
  for (auto _ : state) {
    for (auto& c : chrs)
      c = std::make_unique<CChrBase>();
    benchmark::DoNotOptimize(chrs.data());
    for (auto& c : chrs)
      c.reset();
  }
}

} // namespace

BENCHMARK(BM_CreateDestroyChr)->Arg(64);
BENCHMARK(BM_CreateDestroyChrReference)->Arg(64);
