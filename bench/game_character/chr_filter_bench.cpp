// filterChrList over 64 listed characters (conditions 55984 and 59013, sort
// mode 0: nearest to the subject first) beside its plain twin: std::copy_if
// with the same two predicates written inline, then std::stable_sort by
// horizontal distance. Both write into a caller's array; the filter
// allocates nothing per round (reported as a counter).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "bench/common/alloc_per_round.h"
#include "game/character/testsupport/chr_query_scene.h"

namespace {

// 64 characters scattered over a 40 x 40 square, the first one the subject;
// one in eight has ended (state none, no reservation).
std::unique_ptr<CChrQueryScene> makeScene(int32_t count) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> place(-20.0f, 20.0f);
  std::vector<ChrQueryPlacement> placements;
  for (int32_t i = 0; i < count; ++i) {
    ChrQueryPlacement placement;
    placement.name = i == 0 ? "player" : "other";
    placement.charaId = static_cast<uint16_t>(i == 0 ? 1 : 20000 + i);
    placement.x = i == 0 ? 0.0f : place(rng);
    placement.z = i == 0 ? 0.0f : place(rng);
    placement.side = i == 0 ? 1 : 2;
    placements.push_back(placement);
  }
  auto scene = std::make_unique<CChrQueryScene>(placements);
  for (int32_t i = 1; i < scene->manager.count(); i += 8)
    scene->manager.at(i)->mainStatus.current.word = StatusSet::kNoneWord;
  return scene;
}

constexpr int32_t kConditions[] = {55984, 59013};

// The scene of one benchmark run with its subject and output array.
struct FilterRun {
  explicit FilterRun(const benchmark::State& state)
      : scene(makeScene(static_cast<int32_t>(state.range(0)))), m(scene->manager), subject(scene->get("player")) {}
  std::unique_ptr<CChrQueryScene> scene;
  const CChrManagerCm& m;
  const CChrBase* subject;
  CChrBase* out[CChrManagerCm::kMaxChrs + 1] = {};
  int32_t kept = 0;
};

void BM_FilterChrList(benchmark::State& state) {
  FilterRun run(state);
  const auto round = [&run] {
    run.m.filterChrList(static_cast<uint32_t>(run.m.count()), 0, run.subject, run.out, CChrManagerCm::kMaxChrs + 1,
                        kConditions, 2, nullptr, &run.kept, run.m.chrs().data(), -1, false, nullptr);
    benchmark::DoNotOptimize(run.out);
  };
  for (int32_t i = 0; i < 4; ++i)
    round();
  state.counters["allocs_per_round"] = BenchCommon::allocationsPerRound(100, round);
  for (auto _ : state)
    round();
  state.counters["kept"] = run.kept;
}

void BM_FilterChrListReference(benchmark::State& state) {
  FilterRun run(state);
  const CChrBase* subject = run.subject;
  const auto distanceSq = [subject](const CChrBase* c) {
    const float dx = c->position.x - subject->position.x, dz = c->position.z - subject->position.z;
    return dx * dx + dz * dz;
  };
  for (auto _ : state) {
    CChrBase** end = std::copy_if(run.m.chrs().begin(), run.m.chrs().end(), run.out, [subject](const CChrBase* c) {
      const CChrStatusMain* s = c->getMainStatusObject();
      const bool live = s != nullptr && !(s->current.state == StatusSet::kNone && s->reserved.state > 253);
      return c != subject && live && !c->testFlag1Or4();
    });
    std::stable_sort(run.out, end,
                     [&](const CChrBase* a, const CChrBase* b) { return distanceSq(a) < distanceSq(b); });
    run.kept = static_cast<int32_t>(end - run.out);
    benchmark::DoNotOptimize(run.out);
  }
  state.counters["kept"] = run.kept;
}

} // namespace

BENCHMARK(BM_FilterChrList)->Arg(64);
BENCHMARK(BM_FilterChrListReference)->Arg(64);
