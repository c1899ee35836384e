// The map-collision phase of 64 characters walking on the shared test world
// (push-out, ground rays, the surface probe, a player's step probes, the
// body sync), one character after another as the phase runs them, beside
// the same ray and sphere queries replayed in a plain loop.
#include <cstdint>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/common/alloc_per_round.h"
#include "game/character/chr_base.h"
#include "game/character/chr_controller.h"
#include "game/character/chr_manager.h"
#include "game/map/physics_test_world.h"
#include "bench/game_character/walkers.h"

namespace {

void BM_MapCollision(benchmark::State& state) {
  BenchWalkers::Walkers w(state.range(0));
  for (int32_t i = 0; i < 5; ++i)
    w.frame();
  const double allocations = BenchCommon::allocationsPerRound(20, [&] { w.frame(); });
  // Only the phase is timed, in real and in CPU time alike (the move step
  // and the commit around it are not).
  for (auto _ : state) {
    state.PauseTiming();
    w.move();
    state.ResumeTiming();
    w.mapCollision();
    benchmark::DoNotOptimize(w.chars[0]->resolvedPosition);
    state.PauseTiming();
    w.commit();
    state.ResumeTiming();
  }
  state.counters["allocs"] = allocations;
  state.counters["airborne"] = static_cast<double>(w.chars[0]->airborne);
}
BENCHMARK(BM_MapCollision)->Arg(64);

// The reference: one frame's queries of the walkers, recorded once, then
// issued through the same physics calls in a plain loop.
void BM_MapCollisionReference(benchmark::State& state) {
  BenchWalkers::Walkers w(state.range(0));
  for (int32_t i = 0; i < 5; ++i)
    w.frame();
  w.world.logQueries = true;
  w.world.queries.clear();
  w.frame();
  const std::vector<PhysicsTestWorld::Query> queries = w.world.queries;
  w.world.logQueries = false;
  int32_t hits = 0;
  for (auto _ : state) {
    for (const PhysicsTestWorld::Query& q : queries) {
      PhysicsHit hit;
      hits += (q.sphere ? physicsCastSphere(q.radius, q.from, q.to, q.filter, &hit)
                        : physicsRayCast(q.from, q.to, q.filter, &hit))
                  ? 1
                  : 0;
    }
    benchmark::DoNotOptimize(hits);
  }
  state.counters["queries"] = static_cast<double>(queries.size());
}
BENCHMARK(BM_MapCollisionReference)->Arg(64);

} // namespace
