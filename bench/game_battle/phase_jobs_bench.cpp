// The five phase jobs of N attack objects with small fixed bodies: each phase
// submitted for every object on the engine's default work-stealing pool and
// joined before the next, against a plain mutex + condition-variable pool on
// the same number of std::threads doing the same submits and joins.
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
#include "game/battle/atk_obj_base.h"
#include "game/battle/testsupport/atk_obj_stub.h"
#include "platform/os/os.h"
#include "bench/common/alloc_per_round.h"
#include "system/testsupport/alloc_counter.h"

namespace {

using BenchCommon::defaultPool;
using BenchCommon::workerCount;

constexpr uint32_t kBodyIterations = 200;

struct Body {
  uint64_t value = 1;
  void run() {
    for (uint32_t i = 0; i < kBodyIterations; ++i)
      value = value * 6364136223846793005ull + 1442695040888963407ull;
  }
};

class BenchObj final : public CAtkObjStub {
public:
  ~BenchObj() override { joinJob(); }
  void updateMain() override { body.run(); }
  void updateMove() override { body.run(); }
  void updateMapCollision() override { body.run(); }
  void updateChrCollision() override { body.run(); }
  void updateLate() override { body.run(); }
  Body body;
};

void runFrame(std::vector<std::unique_ptr<BenchObj>>& objs, Radad::PThreadPool* pool) {
  for (auto& o : objs)
    o->submitPhase1(pool);
  for (auto& o : objs)
    o->joinPhase1(pool);
  for (auto& o : objs)
    o->submitPhase2(pool);
  for (auto& o : objs)
    o->joinPhase2(pool);
  for (auto& o : objs)
    o->submitPhase3(pool);
  for (auto& o : objs)
    o->joinPhase3(pool);
  for (auto& o : objs)
    o->submitPhase4(pool);
  for (auto& o : objs)
    o->joinPhase4(pool);
  for (auto& o : objs)
    o->submitPhase5(pool);
  for (auto& o : objs)
    o->joinPhase5(pool);
}

void BM_PhaseJobs(benchmark::State& state) {
  Radad::PThreadPool* pool = defaultPool();
  if (pool == nullptr) {
    state.SkipWithError("default pool not initialised");
    return;
  }
  std::vector<std::unique_ptr<BenchObj>> objs;
  for (int64_t i = 0; i < state.range(0); ++i)
    objs.push_back(std::make_unique<BenchObj>());
  for (int i = 0; i < 8; ++i)
    runFrame(objs, pool);
  // What a frame allocates after warm-up.
  const double allocationsPerFrame = BenchCommon::allocationsPerRound(200, [&] { runFrame(objs, pool); });
  for (auto _ : state)
    runFrame(objs, pool);
  state.counters["allocs_per_frame"] = allocationsPerFrame;
  state.counters["counts_new"] = sysTestAllocCounter::countsOperatorNew() ? 1 : 0;
  state.counters["workers"] = workerCount();
}

// The reference: a persistent std::thread pool; each phase hands out the
// bodies through one mutex-guarded queue and waits until all have run.
using QueuePool = BenchCommon::QueuePool<Body>;

void BM_PhaseJobsReference(benchmark::State& state) {
  static QueuePool pool(workerCount());
  std::vector<Body> bodies(static_cast<size_t>(state.range(0)));
  std::vector<Body*> works;
  for (Body& body : bodies)
    works.push_back(&body);
  for (auto _ : state)
    for (int phase = 0; phase < 5; ++phase) {
      pool.submitAll(works.data(), works.size());
      pool.waitAll();
    }
  state.counters["workers"] = workerCount();
}

BENCHMARK(BM_PhaseJobs)->Arg(500)->UseRealTime();
BENCHMARK(BM_PhaseJobsReference)->Arg(500)->UseRealTime();

} // namespace
