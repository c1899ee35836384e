// The push-out of 64 characters packed in a 10 x 10 area: every
// character's push-out, one after another, as the map-collision phase runs
// them (with the manager's push board open; the ground step that follows it
// in the phase is BM_MapCollision's), beside an O(n^2) loop of plain circle
// tests over the same positions.
#include <cstdint>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "game/character/chr_base.h"
#include "game/character/chr_manager.h"
#include "system/testsupport/alloc_counter.h"

namespace {

// Deterministic scatter in [0, 10).
float scatter(uint32_t* seed) {
  *seed = *seed * 1664525u + 1013904223u;
  return static_cast<float>(*seed >> 8) / static_cast<float>(1u << 24) * 10.0f;
}

struct Crowd {
  CChrManagerCm manager;
  std::vector<std::unique_ptr<CChrBase>> chars;
  std::vector<float4> points;

  explicit Crowd(int64_t count) {
    uint32_t seed = 12345u;
    for (int64_t i = 0; i < count; ++i) {
      auto chr = std::make_unique<CChrBase>();
      chr->setKeyDefault(CChrKey::make(0, 0, static_cast<uint16_t>(i + 1)).value);
      chr->mainStatus.forceStatus(0, 0, *chr);
      chr->param.param.hp = 100;
      chr->humanModel = true;
      chr->collisionFlags = CChrBase::kCollisionFlagPush;
      const float4 p{scatter(&seed), 0.0f, scatter(&seed), 0.0f};
      points.push_back(p);
      chr->position = chr->movedPosition = chr->resolvedPosition = p;
      chr->rebuildCollisionShapes();
      manager.insertChr(chr.get());
      chars.push_back(std::move(chr));
    }
  }
  ~Crowd() {
    while (manager.count() > 0)
      manager.removeChr(manager.at(manager.count() - 1));
  }
  int32_t pushAll() {
    manager.openPushBoard();
    int32_t pushed = 0;
    for (auto& chr : chars) {
      chr->resolvedPosition = chr->movedPosition;
      pushed += chr->pushOutOfCharacters() ? 1 : 0;
    }
    manager.closePushBoard();
    return pushed;
  }
};

void BM_PushOut(benchmark::State& state) {
  Crowd crowd(state.range(0));
  crowd.pushAll();
  int64_t allocations = 0;
  {
    sysTestAllocCounter counter;
    for (int32_t i = 0; i < 20; ++i)
      benchmark::DoNotOptimize(crowd.pushAll());
    allocations = counter.newCalls() + counter.heapAllocations();
  }
  int32_t pushed = 0;
  for (auto _ : state) {
    pushed = crowd.pushAll();
    benchmark::DoNotOptimize(pushed);
  }
  state.counters["pushed"] = pushed;
  state.counters["allocs"] = static_cast<double>(allocations);
  state.counters["counts_new"] = sysTestAllocCounter::countsOperatorNew() ? 1 : 0;
}
BENCHMARK(BM_PushOut)->Arg(64);

void BM_PushOutReference(benchmark::State& state) {
  Crowd crowd(state.range(0));
  const std::vector<float4>& p = crowd.points;
  const float reach = 2.0f * CChrBase::kHumanBodyRadius;
  for (auto _ : state) {
    int32_t overlaps = 0;
    for (size_t i = 0; i < p.size(); ++i)
      for (size_t j = 0; j < p.size(); ++j) {
        if (i == j)
          continue;
        const float dx = p[j].x - p[i].x, dz = p[j].z - p[i].z;
        overlaps += dx * dx + dz * dz <= reach * reach ? 1 : 0;
      }
    benchmark::DoNotOptimize(overlaps);
  }
}
BENCHMARK(BM_PushOutReference)->Arg(64);

} // namespace
