// Move programs and flock steering.
// BM_UpdateMoveTarget: 10,000 kind-7 arc programs advanced one frame through
// the evaluator, beside the same records advanced by a plain inline lerp and
// parabola.
// BM_BoidPass: one manager pass over 100 requested entries of 30 neighbours,
// the entry jobs on a worker pool and joined, beside the same steering run in
// a plain loop on one thread.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "game/character/chr_boid.h"
#include "game/character/chr_move_program.h"

namespace {

// Arcs long enough that no benchmark run reaches their end.
constexpr float kArcFrames = 1.0e7f;

std::vector<MOVE_TARGET_DATA> arcs(int64_t n) {
  std::vector<MOVE_TARGET_DATA> records(static_cast<size_t>(n));
  for (int64_t i = 0; i < n; ++i) {
    MOVE_ARC_DESC d;
    const float f = static_cast<float>(i % 97);
    d.endPosition = float4{f, 0.0f, 100.0f - f, 0.0f};
    d.endHeight = 0.0f;
    d.apexHeight = 2.0f + f * 0.01f;
    d.duration = kArcFrames;
    setupMoveArc(records[static_cast<size_t>(i)], float4{0.0f, 1.0f, 0.0f, 0.0f}, 0.0f, d);
  }
  return records;
}

void BM_UpdateMoveTarget(benchmark::State& state) {
  std::vector<MOVE_TARGET_DATA> records = arcs(state.range(0));
  std::vector<float4> out(records.size());
  for (auto _ : state) {
    for (size_t i = 0; i < records.size(); ++i)
      updateMoveTarget(&out[i], records[i], 1.0f);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_UpdateMoveTarget)->Arg(10000);

// The same records, advanced by the lerp and the parabola written inline.
void BM_UpdateMoveTargetReference(benchmark::State& state) {
  std::vector<MOVE_TARGET_DATA> records = arcs(state.range(0));
  std::vector<float4> out(records.size());
  for (auto _ : state) {
    for (size_t i = 0; i < records.size(); ++i) {
      MOVE_TARGET_DATA& a = records[i];
      const float e = a.elapsed + 1.0f;
      a.elapsed = e;
      const float p = e / a.duration;
      const float4& s = a.startPosition;
      out[i] = float4{s.x + p * (a.endPosition.x - s.x), s.y + a.initialSpeed * e + a.acceleration * e * e / 2.0f,
                      s.z + p * (a.endPosition.z - s.z), s.w};
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_UpdateMoveTargetReference)->Arg(10000);

// count entries, each with 30 neighbours around it, half in each mode.
void fillEntries(CUpdateBoidVecMng& m, int64_t count) {
  for (int64_t i = 0; i < count; ++i) {
    const int32_t slot = claimBoidSlot(&m);
    BoidVecNs::CUpdateBoidVec& e = *getBoidEntry(&m, slot);
    e.mode = static_cast<uint8_t>(i & 1);
    e.ownPosition = float4{static_cast<float>(i % 10), 0.0f, static_cast<float>(i / 10), 0.0f};
    e.targetPoint = float4{e.ownPosition.x, 0.0f, e.ownPosition.z + 10.0f, 0.0f};
    e.separationRadius = 1.5f;
    e.cohesionRadius = 3.0f;
    e.arrivalRadius = 2.0f;
    e.rangeLimit = kBoidRangeLimit;
    e.elapsedTime = 1.0f;
    for (int32_t n = 0; n < BoidVecNs::CUpdateBoidVec::kNeighbourMax; ++n) {
      const float4 p{e.ownPosition.x + static_cast<float>(n % 6) - 2.5f, 0.0f,
                     e.ownPosition.z + static_cast<float>(n / 6) - 2.0f, 0.0f};
      BoidVecNs::addNeighbour(&e, p, float4{p.x, 0.0f, p.z - 0.1f, 0.0f});
    }
  }
}

void BM_BoidPass(benchmark::State& state) {
  Utility::Core::WorkerThreadPool pool(256);
  if (!pool.create("BoidBenchWorker", 0)) {
    state.SkipWithError("no worker pool");
    return;
  }
  {
    auto m = std::make_unique<CUpdateBoidVecMng>(&pool);
    fillEntries(*m, state.range(0));
    for (auto _ : state) {
      for (int64_t i = 0; i < state.range(0); ++i)
        m->slot(static_cast<int32_t>(i)).runRequested.store(1, std::memory_order_release);
      m->armPass();
      m->execute(nullptr, 0, 0);
      pool.waitBatch();
    }
  }
  pool.destroy();
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_BoidPass)->Arg(100)->UseRealTime();

void BM_BoidPassReference(benchmark::State& state) {
  auto m = std::make_unique<CUpdateBoidVecMng>(nullptr);
  fillEntries(*m, state.range(0));
  for (auto _ : state) {
    for (int64_t i = 0; i < state.range(0); ++i)
      m->slot(static_cast<int32_t>(i)).entry.execute(0, 1);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_BoidPassReference)->Arg(100)->UseRealTime();

}  // namespace
