// The character manager's phase round and key lookups, each beside its plain
// twin: the five phase starts and waits of 64 characters with small fixed
// bodies against the same 320 jobs submitted and joined directly on the
// engine pool, and 1,000 key lookups over a full list against a linear scan
// of a std::vector of keys.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "bench/common/default_pool.h"
#include "game/battle/blt_services.h"
#include "game/battle/testsupport/quiet_blt_services.h"
#include "game/character/chr_manager.h"
#include "bench/common/alloc_per_round.h"
#include "system/testsupport/alloc_counter.h"

namespace {

using BenchCommon::defaultPool;
using BenchCommon::workerCount;

// A character whose five bodies each add to its own counter.
class RoundChr final : public CChrBase {
public:
  ~RoundChr() override { waitJob(); }
  void updateMain() override { ++counts[0]; }
  void updateMove() override { ++counts[1]; }
  void updateMapCollision() override { ++counts[2]; }
  void updateChrCollision() override { ++counts[3]; }
  void updateLate() override { ++counts[4]; }
  uint64_t counts[5] = {};
};

void roundThroughManager(CChrManagerCm& manager, Radad::PThreadPool* pool) {
  manager.startFrameUpdate(pool, false);
  pool->kick();
  manager.waitPhase1(pool);
  manager.startPhase2(pool);
  pool->kick();
  manager.waitPhase2(pool);
  manager.startPhase3(pool);
  pool->kick();
  manager.waitPhase3(pool);
  manager.startPhase4(pool);
  pool->kick();
  manager.waitPhase4(true);
  manager.waitPhase4(false);
  manager.startPhase5(pool);
  pool->kick();
  manager.waitPhase5(pool);
}

void roundDirect(const std::vector<std::unique_ptr<RoundChr>>& chars, Radad::PThreadPool* pool) {
  for (int32_t phase = 1; phase <= 5; ++phase) {
    for (const auto& chr : chars) {
      switch (phase) {
      case 1: chr->submitPhase1(pool); break;
      case 2: chr->submitPhase2(pool); break;
      case 3: chr->submitPhase3(pool); break;
      case 4: chr->submitPhase4(pool); break;
      default: chr->submitPhase5(pool); break;
      }
    }
    pool->kick();
    for (const auto& chr : chars)
      chr->joinJob();
  }
}

std::vector<std::unique_ptr<RoundChr>> makeChars(int64_t n) {
  std::vector<std::unique_ptr<RoundChr>> chars;
  for (int64_t i = 0; i < n; ++i) {
    chars.push_back(std::make_unique<RoundChr>());
    chars.back()->setKeyDefault(CChrKey::make(static_cast<uint8_t>(i % 4), 0, static_cast<uint16_t>(i + 1)).value);
  }
  return chars;
}

void BM_ChrPhaseRound(benchmark::State& state) {
  Radad::PThreadPool* pool = defaultPool();
  if (pool == nullptr) {
    state.SkipWithError("default pool not initialised");
    return;
  }
  QuietBltServices quiet(false);
  CBltServicesScope scope(&quiet);
  CChrManagerCm manager;
  auto chars = makeChars(state.range(0));
  for (const auto& chr : chars)
    manager.insertChr(chr.get());
  manager.setPlayer(chars.front().get());
  for (int i = 0; i < 8; ++i)
    roundThroughManager(manager, pool);
  const double allocationsPerFrame = BenchCommon::allocationsPerRound(200, [&] { roundThroughManager(manager, pool); });
  for (auto _ : state)
    roundThroughManager(manager, pool);
  state.counters["allocs_per_frame"] = allocationsPerFrame;
  state.counters["workers"] = workerCount();
  manager.setPlayer(nullptr);
}

void BM_ChrPhaseRoundReference(benchmark::State& state) {
  Radad::PThreadPool* pool = defaultPool();
  if (pool == nullptr) {
    state.SkipWithError("default pool not initialised");
    return;
  }
  QuietBltServices quiet(false);
  CBltServicesScope scope(&quiet);
  auto chars = makeChars(state.range(0));
  for (int i = 0; i < 8; ++i)
    roundDirect(chars, pool);
  for (auto _ : state)
    roundDirect(chars, pool);
  state.counters["workers"] = workerCount();
}

constexpr int32_t kLookups = 1000;

// Lookup keys drawn from the listed keys (one in eight misses by owner).
std::vector<uint32_t> lookupKeys(const std::vector<uint32_t>& listed) {
  std::mt19937 rng(38);
  std::vector<uint32_t> keys;
  for (int32_t i = 0; i < kLookups; ++i) {
    uint32_t k = listed[rng() % listed.size()];
    if (rng() % 8 == 0)
      k ^= 0x2u;  // another owner
    keys.push_back(k);
  }
  return keys;
}

void BM_FindChrByKey(benchmark::State& state) {
  CChrManagerCm manager;
  auto chars = makeChars(state.range(0));
  std::vector<uint32_t> listed;
  for (const auto& chr : chars) {
    manager.insertChr(chr.get());
    listed.push_back(chr->getKey());
  }
  const std::vector<uint32_t> keys = lookupKeys(listed);
  for (auto _ : state) {
    int32_t found = 0;
    for (uint32_t k : keys)
      found += manager.findChrByKey(k).slot != nullptr ? 1 : 0;
    benchmark::DoNotOptimize(found);
  }
  state.SetItemsProcessed(state.iterations() * kLookups);
}

void BM_FindChrByKeyReference(benchmark::State& state) {
  auto chars = makeChars(state.range(0));
  std::vector<uint32_t> listed;
  for (const auto& chr : chars)
    listed.push_back(chr->getKey());
  const std::vector<uint32_t> keys = lookupKeys(listed);
  for (auto _ : state) {
    int32_t found = 0;
    for (uint32_t k : keys) {
      for (uint32_t l : listed) {
        if (l == k) {
          ++found;
          break;
        }
      }
    }
    benchmark::DoNotOptimize(found);
  }
  state.SetItemsProcessed(state.iterations() * kLookups);
}

BENCHMARK(BM_ChrPhaseRound)->Arg(64)->UseRealTime();
BENCHMARK(BM_ChrPhaseRoundReference)->Arg(64)->UseRealTime();
BENCHMARK(BM_FindChrByKey)->Arg(64);
BENCHMARK(BM_FindChrByKeyReference)->Arg(64);

} // namespace
