// Guard judgement: judgeGuard of a guarding character hit from the front
// (special state, inside the arc, no counter window) beside the plain form of
// its core: the yaw toward the attacker, one angle wrap and two comparisons
// (inside the half arc, counter window open).
#include <cmath>
#include <memory>

#include <benchmark/benchmark.h>

#include "game/battle/blt_services.h"
#include "game/battle/testsupport/quiet_blt_services.h"
#include "game/character/chr_base.h"

namespace {

constexpr float kPi = 3.14159265f;

void BM_JudgeGuard(benchmark::State& state) {
  QuietBltServices quiet(false);
  CBltServicesScope scope(&quiet);
  auto defender = std::make_unique<CChrBase>();
  auto attacker = std::make_unique<CChrBase>();
  defender->mainStatus.forceStatus(0, 0, *defender);
  defender->holdTimer = 10.0f;
  defender->guardHalfAngle = 1.0f;
  attacker->position = float4{0.5f, 0.0f, 2.0f, 0.0f};
  if (defender->judgeGuard(attacker.get(), false, -1, 0, false, nullptr) != CChrBase::kGuardGuarded)
    state.SkipWithError("the guard does not hold");
  int32_t sum = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(defender->yaw);
    sum += defender->judgeGuard(attacker.get(), false, -1, 0, false, nullptr);
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_JudgeGuard);

void BM_JudgeGuardReference(benchmark::State& state) {
  float facing = 0.0f;
  const float dx = 0.5f;
  const float dz = 2.0f;
  const float half = 1.0f;
  volatile float counterWindow = 0.0f;
  int32_t sum = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(facing);
    float x = std::atan2(dx, dz) - facing;
    x = std::remainder(x, 2.0f * kPi);
    if (std::fabs(x) <= half)
      sum += counterWindow > 0.0f ? 8 : 1;
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_JudgeGuardReference);

} // namespace
