// One full frame of 64 characters walking on the physics test world, driven
// by the character manager (phase 1, the pre-update with every built-in
// status stepping, phases 2 to 5 with the moves, push-out, ground, commit
// and late update, the draw state and the collection queries) on the
// engine's default pool, beside a plain std::thread pool running six
// barriers of 64 empty jobs.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "bench/common/default_pool.h"
#include "bench/common/queue_pool.h"
#include "game/battle/blt_services.h"
#include "game/battle/testsupport/quiet_blt_services.h"
#include "game/character/chr_manager.h"
#include "bench/common/alloc_per_round.h"
#include "bench/game_character/walkers.h"
#include "system/testsupport/alloc_counter.h"

namespace {

using BenchCommon::defaultPool;
using BenchCommon::workerCount;

void runFrame(CChrManagerCm& manager, Radad::PThreadPool* pool) {
  manager.startFrameUpdate(pool, true);
  pool->kick();
  manager.startPhase1Late(pool);
  pool->kick();
  manager.waitPhase1(pool);
  manager.startPreUpdate(pool);
  pool->kick();
  manager.resetModelSets();
  manager.waitPreUpdate(pool);
  manager.startPhase2(pool);
  pool->kick();
  manager.updateBeforePhase2Wait();
  manager.waitPhase2(pool);
  manager.startPhase3(pool);
  pool->kick();
  manager.waitPhase3(pool);
  manager.postUpdate();
  manager.startPhase4(pool);
  pool->kick();
  manager.waitPhase4(true);
  manager.waitPhase4(false);
  manager.startPhase5(pool);
  pool->kick();
  manager.waitPhase5(pool);
}

void BM_ChrFrame(benchmark::State& state) {
  Radad::PThreadPool* pool = defaultPool();
  if (pool == nullptr) {
    state.SkipWithError("default pool not initialised");
    return;
  }
  QuietBltServices quiet(false);
  CBltServicesScope scope(&quiet);
  BenchWalkers::Walkers walkers(state.range(0), true);
  CChrManagerCm& manager = walkers.manager;
  // Each walks to the far end of its stretch and back, a new destination
  // every 80 frames (a stretch of 2 at 0.05 a frame takes 40).
  int32_t frame = 0;
  const auto walk = [&] {
    if (frame++ % 80 != 0)
      return;
    for (size_t i = 0; i < walkers.chars.size(); ++i) {
      CChrBase& c = *walkers.chars[i];
      const float home = i % 2 == 0 ? -3.5f : -0.5f;
      const float x = c.position.x < home ? home + 1.0f : home - 1.0f;
      c.setMoveDestination(float4{x, c.position.y, c.position.z, c.position.w}, BenchWalkers::kWalk, 0.0f, false,
                           0.0f, CChrBase::kTurnDirectionNone);
    }
  };
  const auto step = [&] {
    walk();
    runFrame(manager, pool);
  };
  manager.setPlayer(walkers.chars.front().get());
  for (int i = 0; i < 8; ++i)
    step();
  // What a frame allocates after warm-up.
  const double allocationsPerFrame = BenchCommon::allocationsPerRound(200, step);
  for (auto _ : state)
    step();
  state.counters["allocs_per_frame"] = allocationsPerFrame;
  state.counters["counts_new"] = sysTestAllocCounter::countsOperatorNew() ? 1 : 0;
  state.counters["workers"] = workerCount();
  state.counters["x0"] = walkers.chars.front()->position.x;
  manager.setPlayer(nullptr);
}

struct EmptyBody {
  void run() {}
};
using QueuePool = BenchCommon::QueuePool<EmptyBody>;

// The reference: a persistent std::thread pool; six barriers, each handing
// out 64 empty jobs through one mutex-guarded queue and waiting for all.
void BM_ChrFrameReference(benchmark::State& state) {
  static QueuePool pool(workerCount());
  std::vector<EmptyBody> bodies(static_cast<size_t>(state.range(0)));
  std::vector<EmptyBody*> works;
  for (EmptyBody& body : bodies)
    works.push_back(&body);
  for (auto _ : state)
    for (int barrier = 0; barrier < 6; ++barrier) {
      pool.submitAll(works.data(), works.size());
      pool.waitAll();
    }
  state.counters["workers"] = workerCount();
}

// Both in real time, and in the CPU time of every thread of the process (the
// workers' share and the wake-ups included; on a shared machine the steadier
// figure, as other programs' time slices do not count).
BENCHMARK(BM_ChrFrame)->Arg(64)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_ChrFrameReference)->Arg(64)->UseRealTime()->MeasureProcessCPUTime();

} // namespace
