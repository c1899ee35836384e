// One game frame (the update's six stages plus the render-time start) with N
// characters of small fixed phase bodies and no other managers, on the
// engine's work-stealing pool, against a plain mutex + condition-variable pool
// on the same number of std::threads doing the same submits and joins.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "bench/common/default_pool.h"
#include "bench/common/queue_pool.h"
#include "engine/framework/worker_count.h"
#include "engine/job/thread_pool.h"
#include "game/character/chr_manager.h"
#include "game/main/game_spine.h"
#include "platform/os/os.h"
#include "system/testsupport/alloc_counter.h"

namespace {

using BenchCommon::defaultPool;
using BenchCommon::workerCount;

constexpr uint32_t kBodyIterations = 200;

uint64_t spin(uint64_t seed, uint32_t iterations) {
  for (uint32_t i = 0; i < iterations; ++i)
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
  return seed;
}

// The same small body for every phase.
struct Body {
  uint64_t value = 1;
  void run() { value = spin(value, kBodyIterations); }
};

class BenchChr final : public CChrBase {
public:
  void updatePre() override { body.run(); }
  void updateMain() override { body.run(); }
  void updateMove() override { body.run(); }
  void updateMapCollision() override { body.run(); }
  void updateChrCollision() override { body.run(); }
  void updateLate() override { body.run(); }
  Body body;
};

// Every fourth character starts phase 1 in the update rather than at render time.
bool isLate(int32_t i) { return i % 4 == 1; }

void BM_GameMainFrame(benchmark::State& state) {
  Radad::PThreadPool* pool = defaultPool();
  if (pool == nullptr) {
    state.SkipWithError("default pool not initialised");
    return;
  }
  const int32_t count = static_cast<int32_t>(state.range(0));
  std::vector<std::unique_ptr<BenchChr>> chars;
  CChrManagerCm manager;
  for (int32_t i = 0; i < count; ++i) {
    chars.push_back(std::make_unique<BenchChr>());
    if (isLate(i))
      chars.back()->keyFlags |= 1u << CChrBase::kKeyFlagLatePhase1;
    manager.insertChr(chars.back().get());
  }
  if (!chars.empty())
    manager.setPlayer(chars.front().get());
  CGameMain game;
  game.framePool = pool;
  game.chrManager = &manager;
  game.worldActive = true;
  game.worldReady = 1;
  game.mode = CGameMain::kModeField;
  // Warm-up, then count what the measured frames allocate.
  game.startFrameJobs();
  for (int i = 0; i < 8; ++i) {
    game.updateFrame();
    game.startFrameJobs();
  }
  // What 1000 frames after the warm-up allocate (counted apart from the
  // timed loop, which the benchmark library's own bookkeeping shares).
  constexpr int32_t kCountedFrames = 1000;
  int64_t heapAllocations = 0;
  int64_t newCalls = 0;
  {
    sysTestAllocCounter allocations;
    for (int32_t i = 0; i < kCountedFrames; ++i) {
      game.updateFrame();
      game.startFrameJobs();
    }
    heapAllocations = allocations.heapAllocations();
    newCalls = allocations.newCalls();
  }
  for (auto _ : state) {
    game.updateFrame();
    game.startFrameJobs();
  }
  state.counters["heap_allocs_per_frame"] = static_cast<double>(heapAllocations) / kCountedFrames;
  state.counters["new_per_frame"] = static_cast<double>(newCalls) / kCountedFrames;
  state.counters["workers"] = workerCount();
  game.updateFrame(); // joins the last render-time start
}

// The reference pool: one shared queue behind a mutex.
using QueuePool = BenchCommon::QueuePool<Body>;

void BM_GameMainFrameReference(benchmark::State& state) {
  static QueuePool pool(workerCount());
  const int32_t count = static_cast<int32_t>(state.range(0));
  std::vector<Body> bodies(static_cast<size_t>(count));
  auto submitAll = [&](bool onlyLate, bool onlyEarly) {
    for (int32_t i = 0; i < count; ++i)
      if ((!onlyLate || isLate(i)) && (!onlyEarly || !isLate(i)))
        pool.submit(&bodies[static_cast<size_t>(i)]);
    pool.kick();
  };
  // Phase 1 in two halves (render time, then the update), then the
  // pre-update and phases 2 to 5, each joined before the next.
  submitAll(false, true);
  for (auto _ : state) {
    submitAll(true, false);
    pool.waitAll();
    for (int phase = 0; phase < 5; ++phase) {
      submitAll(false, false);
      pool.waitAll();
    }
    submitAll(false, true);
  }
  pool.waitAll();
  state.counters["workers"] = workerCount();
}

BENCHMARK(BM_GameMainFrame)->Arg(0)->Arg(16)->Arg(48)->Arg(64)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GameMainFrameReference)->Arg(0)->Arg(16)->Arg(48)->Arg(64)->UseRealTime()->Unit(benchmark::kMicrosecond);

} // namespace
