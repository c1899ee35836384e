// One full frame of 64 characters driven by the character manager (phase 1,
// the pre-update with every built-in status stepping, phases 2 to 5, the
// draw state and the collection queries) on the engine's default pool,
// beside a plain std::thread pool running six barriers of 64 empty jobs.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "bench/common/default_pool.h"
#include "bench/common/queue_pool.h"
#include "game/battle/blt_services.h"
#include "game/battle/testsupport/quiet_blt_services.h"
#include "game/character/chr_manager.h"
#include "bench/common/alloc_per_round.h"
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
  manager.pickNearChrs();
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
  CChrManagerCm manager;
  std::vector<std::unique_ptr<CChrBase>> chars;
  for (int64_t i = 0; i < state.range(0); ++i) {
    chars.push_back(std::make_unique<CChrBase>());
    chars.back()->setKeyDefault(CChrKey::make(0, i % 4 == 1 ? 0x40 : 0, static_cast<uint16_t>(i + 1)).value);
    if (i % 4 == 1)
      chars.back()->keyFlags |= 1u << CChrBase::kKeyFlagLatePhase1;
    manager.insertChr(chars.back().get());
  }
  manager.setPlayer(chars.front().get());
  for (int i = 0; i < 8; ++i)
    runFrame(manager, pool);
  // What a frame allocates after warm-up.
  const double allocationsPerFrame = BenchCommon::allocationsPerRound(200, [&] { runFrame(manager, pool); });
  for (auto _ : state)
    runFrame(manager, pool);
  state.counters["allocs_per_frame"] = allocationsPerFrame;
  state.counters["counts_new"] = sysTestAllocCounter::countsOperatorNew() ? 1 : 0;
  state.counters["workers"] = workerCount();
  manager.setPlayer(nullptr);
  while (manager.count() > 0)
    manager.removeChr(manager.at(manager.count() - 1));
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

BENCHMARK(BM_ChrFrame)->Arg(64)->UseRealTime();
BENCHMARK(BM_ChrFrameReference)->Arg(64)->UseRealTime();

} // namespace
