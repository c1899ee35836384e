// One hit counted into a running chain under "HitChainr" (the damage job's
// path: key check, the first slot, the sums, the bookkeeping with no listener
// and no reaction manager) against the same sums under a std::mutex.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <mutex>

#include "game/battle/hit_chain.h"

namespace {

void BM_HitChainCount(benchmark::State& state) {
  setHitChainQueries(HitChainQueries{});
  CHitChainMng manager;
  CHitChainMng::setInstance(&manager);
  const CChrKey key = CChrKey::make(1, 0, 100);
  addChainHit(key, 1, 0.0f, false);
  for (auto _ : state) {
    benchmark::DoNotOptimize(addChainHit(key, 1, 1.0f, true));
  }
  benchmark::DoNotOptimize(manager.chain(0).hits);
  CHitChainMng::setInstance(nullptr);
}
BENCHMARK(BM_HitChainCount);

void BM_HitChainCountReference(benchmark::State& state) {
  struct Chain {
    uint32_t key = 0x00640001u;
    int32_t hits = 0;
    int32_t total = 0;
    float rate = 1.0f;
    float peak = 0.0f;
  } chain;
  std::mutex mutex;
  const uint32_t key = 0x00640001u;
  for (auto _ : state) {
    std::lock_guard<std::mutex> lock(mutex);
    if (((chain.key ^ key) & 0xffff40ffu) == 0) {
      ++chain.hits;
      chain.rate = std::clamp(chain.rate + 0.02f, 1.0f, 2.0f);
      chain.total += 1;
      chain.peak = std::max(chain.peak, 1.0f);
    }
    benchmark::DoNotOptimize(chain);
  }
}
BENCHMARK(BM_HitChainCountReference);

} // namespace
