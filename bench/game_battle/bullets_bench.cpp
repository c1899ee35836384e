// Bullets: the manager's churn (claim, link, removal request and destruction
// through the back job's passes with 128 bullets live) against insert and
// erase of the same keys in a sorted std::vector; and the five phases of 128
// straight-flying bullets with one hit window each and no candidates on the
// default work-stealing pool, against the same bodies on a plain std::thread
// pool.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <vector>

#include "bench/common/default_pool.h"
#include "bench/common/queue_pool.h"
#include "engine/job/thread_pool.h"
#include "game/battle/blt_base.h"
#include "game/battle/blt_manager.h"
#include "game/battle/hit_data.h"
#include "game/battle/skill_data.h"
#include "game/battle/testsupport/quiet_blt_services.h"
#include "bench/common/alloc_per_round.h"
#include "system/testsupport/alloc_counter.h"

namespace {

using BenchCommon::defaultPool;
using BenchCommon::workerCount;

// A bullet skill with one hit.
struct BulletBenchWorld {
  BulletBenchWorld() : scope(&registry), services(&quiet) {
    SKILL_DATA record;
    std::memset(record.bytes, 0, sizeof record.bytes);
    record.bytes[SkillField::kHitCount] = 1;
    registry.add(1, record);
  }
  CSkillDataRegistry registry;
  CSkillDataScope scope;
  QuietBltServices quiet{true};
  CBltServicesScope services;
};

uint32_t churnKey(uint32_t sequence) {
  return BltKey::make(static_cast<uint16_t>(sequence % 0x7ff0u), static_cast<uint8_t>(1 + sequence % 3), 0);
}

BULLET_DESC churnDesc(uint32_t key) {
  BULLET_DESC d;
  initBulletDesc(&d);
  d.key = key;
  d.attackId = 1;
  return d;
}

// One iteration: a back-job pass (links the newest, destroys the bullet asked
// to go three passes ago), one creation, one removal request of the oldest.
// The firing side keeps one creation record and changes its key per shot, as
// a character's attack fills its record once; the factory reads it in place.
void BM_BulletChurn(benchmark::State& state) {
  BulletBenchWorld world;
  CBltManager manager;
  const int32_t live = static_cast<int32_t>(state.range(0)) - 4;
  std::deque<BltHandle> fifo;
  uint32_t sequence = 0;
  BULLET_DESC record = churnDesc(churnKey(sequence));
  auto fire = [&] {
    record.key = churnKey(sequence++);
    return manager.createBullet(record);
  };
  for (int32_t i = 0; i < live; ++i)
    fifo.push_back(fire());
  manager.linkPendingBullets();
  for (auto _ : state) {
    manager.linkPendingBullets();
    manager.processPendingRemovals();
    fifo.push_back(fire());
    manager.requestRemove(fifo.front());
    fifo.pop_front();
  }
  if (fifo.back().isEmpty())
    state.SkipWithError("the pool ran dry");
  state.counters["live"] = manager.liveCount();
}

void BM_BulletChurnReference(benchmark::State& state) {
  const int32_t live = static_cast<int32_t>(state.range(0)) - 4;
  std::vector<uint32_t> keys;
  keys.reserve(static_cast<size_t>(state.range(0)) + 4);
  std::deque<uint32_t> fifo;
  uint32_t sequence = 0;
  auto insert = [&](uint32_t key) { keys.insert(std::upper_bound(keys.begin(), keys.end(), key), key); };
  for (int32_t i = 0; i < live; ++i) {
    fifo.push_back(churnKey(sequence));
    insert(churnKey(sequence++));
  }
  for (auto _ : state) {
    const uint32_t key = churnKey(sequence++);
    insert(key);
    fifo.push_back(key);
    const auto it = std::lower_bound(keys.begin(), keys.end(), fifo.front());
    keys.erase(it);
    fifo.pop_front();
    benchmark::DoNotOptimize(keys.data());
  }
}

// The manager's own part of the churn: the same passes with bullets built
// once and claimed again (not owned), so no bullet is constructed or freed.
void BM_BulletNodeChurn(benchmark::State& state) {
  BulletBenchWorld world;
  CBltManager manager;
  const int32_t live = static_cast<int32_t>(state.range(0)) - 4;
  std::vector<std::unique_ptr<CBltBaseCm>> bullets;
  for (int32_t i = 0; i < live + 4; ++i)
    bullets.push_back(std::make_unique<CBltBaseCm>(churnKey(static_cast<uint32_t>(i)), &manager));
  std::deque<CBltBase*> fifo;
  size_t next = 0;
  uint32_t sequence = 0;
  int32_t serial = 1 << 20;
  auto claim = [&] {
    CBltBase* b = bullets[next].get();
    next = (next + 1) % bullets.size();
    b->setKey(churnKey(sequence++));
    b->setSerial(serial++);
    b->setRemovalRequested(0);
    manager.add(b, false);
    fifo.push_back(b);
  };
  for (int32_t i = 0; i < live; ++i)
    claim();
  manager.linkPendingBullets();
  for (auto _ : state) {
    manager.linkPendingBullets();
    manager.processPendingRemovals();
    claim();
    manager.requestRemove(fifo.front());
    fifo.pop_front();
  }
  state.counters["live"] = manager.liveCount();
  manager.removeAllNow();
}

BENCHMARK(BM_BulletChurn)->Arg(128);
BENCHMARK(BM_BulletChurnReference)->Arg(128);
BENCHMARK(BM_BulletNodeChurn)->Arg(128);

// ---- phases

// 128 bullets flying along +z forever with one long hit window.
void fillFlying(CBltManager* manager, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    const BltHandle h = manager->createBullet(churnDesc(BltKey::make(BltKey::kNoId, 1, 0)));
    CBltBase* bullet = h.get();
    MOVE_TARGET_PARAM params;
    params.speed = 0.01f;
    bullet->aim(params, 0);
  }
  manager->linkPendingBullets();
  // The play starts in the first late phase; then the window opens.
  for (int32_t i = 0; i < manager->liveCount(); ++i) {
    CBltBase* bullet = manager->liveAt(i);
    bullet->updateLate();
    bullet->setupHitData(&bullet->hitData(0), 0, -1, -1, -1, 1 << 30);
  }
}

void runPhases(CBltManager& manager, Radad::PThreadPool* pool) {
  manager.submitPhase1(pool);
  pool->kick();
  manager.joinPhase1(pool);
  manager.submitPhase2(pool);
  pool->kick();
  manager.joinPhase2(pool);
  manager.submitPhase3(pool);
  pool->kick();
  manager.joinPhase3(pool);
  manager.submitPhase4(pool);
  pool->kick();
  manager.joinPhase4(pool);
  manager.submitPhase5(pool);
  pool->kick();
  manager.joinPhase5(pool);
}

void BM_BulletPhases(benchmark::State& state) {
  Radad::PThreadPool* pool = defaultPool();
  if (pool == nullptr) {
    state.SkipWithError("default pool not initialised");
    return;
  }
  BulletBenchWorld world;
  CBltManager manager;
  fillFlying(&manager, static_cast<int32_t>(state.range(0)));
  for (int i = 0; i < 8; ++i)
    runPhases(manager, pool);
  const double allocationsPerFrame = BenchCommon::allocationsPerRound(200, [&] { runPhases(manager, pool); });
  for (auto _ : state)
    runPhases(manager, pool);
  state.counters["allocs_per_frame"] = allocationsPerFrame;
  state.counters["windows_live"] = manager.liveAt(0)->hitData(0).isLive() ? 1 : 0;
  state.counters["workers"] = workerCount();
}

// The same bodies through a persistent std::thread pool, one phase at a time.
struct PhaseWork {
  CBltBase* bullet = nullptr;
  int32_t phase = 1;
  void run() {
    switch (phase) {
      case 1: bullet->updateMain(); break;
      case 2: bullet->updateMove(); break;
      case 3: bullet->updateMapCollision(); break;
      case 4: bullet->updateChrCollision(); break;
      default: bullet->updateLate(); break;
    }
  }
};
using QueuePool = BenchCommon::QueuePool<PhaseWork>;

void BM_BulletPhasesReference(benchmark::State& state) {
  static QueuePool pool(workerCount());
  BulletBenchWorld world;
  CBltManager manager;
  fillFlying(&manager, static_cast<int32_t>(state.range(0)));
  std::vector<PhaseWork> works[5];
  std::vector<PhaseWork*> pointers[5];
  for (int32_t p = 0; p < 5; ++p) {
    for (int32_t i = 0; i < manager.liveCount(); ++i)
      works[p].push_back(PhaseWork{manager.liveAt(i), p + 1});
    for (PhaseWork& w : works[p])
      pointers[p].push_back(&w);
  }
  for (auto _ : state)
    for (int32_t p = 0; p < 5; ++p) {
      pool.submitAll(pointers[p].data(), pointers[p].size());
      pool.waitAll();
    }
  state.counters["workers"] = workerCount();
}

BENCHMARK(BM_BulletPhases)->Arg(128)->UseRealTime();
BENCHMARK(BM_BulletPhasesReference)->Arg(128)->UseRealTime();

}  // namespace
