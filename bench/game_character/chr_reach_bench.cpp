// The hit-range test of a character against 64 other-side targets around it
// (no line of sight) beside the bare geometry: a squared distance, one atan2
// and two comparisons per target.
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "game/character/chr_base.h"

namespace {

constexpr int32_t kTargets = 64;

float4 targetPoint(int32_t i) {
  const float angle = static_cast<float>(i) * 0.7f;
  const float distance = 2.0f + static_cast<float>(i % 13);
  return float4{distance * std::sin(angle), static_cast<float>(i % 5) - 2.0f, distance * std::cos(angle), 0.0f};
}

void BM_CheckHitRange(benchmark::State& state) {
  auto self = std::make_unique<CChrBase>();
  self->side = 1;
  self->rangeRecords[0] = CChrBase::CChrRangeRecord{10, 45, -2, 3};
  self->rangeRecordsSet = 1;
  std::vector<std::unique_ptr<CChrBase>> targets;
  for (int32_t i = 0; i < kTargets; ++i) {
    targets.push_back(std::make_unique<CChrBase>());
    targets.back()->side = 2;
    targets.back()->position = targetPoint(i);
  }
  int32_t inside = 0;
  for (auto _ : state) {
    for (const auto& t : targets)
      inside += self->checkHitRange(t.get(), false, nullptr, false) ? 1 : 0;
    benchmark::DoNotOptimize(inside);
  }
  state.SetItemsProcessed(state.iterations() * kTargets);
}
BENCHMARK(BM_CheckHitRange);

void BM_CheckHitRangeReference(benchmark::State& state) {
  std::vector<float4> points;
  for (int32_t i = 0; i < kTargets; ++i)
    points.push_back(targetPoint(i));
  const float radiusSq = 100.0f;
  const float half = 45.0f * 3.1415927f / 180.0f;
  volatile float facingSource = 0.0f;
  int32_t inside = 0;
  for (auto _ : state) {
    const float facing = facingSource;
    for (const float4& p : points) {
      const float distanceSq = p.x * p.x + p.z * p.z;
      const float off = std::atan2(p.x, p.z) - facing;
      inside += distanceSq <= radiusSq && std::fabs(off) <= half ? 1 : 0;
    }
    benchmark::DoNotOptimize(inside);
  }
  state.SetItemsProcessed(state.iterations() * kTargets);
}
BENCHMARK(BM_CheckHitRangeReference);

} // namespace
