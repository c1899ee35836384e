// One character's phase-1 main update with every countdown timer armed,
// beside the same 40 float countdowns in a plain loop.
#include <memory>

#include <benchmark/benchmark.h>

#include "game/battle/blt_services.h"
#include "game/battle/testsupport/quiet_blt_services.h"
#include "game/character/chr_base.h"

namespace {

// Arms the 40 float countdowns of the main update far from zero, so every
// frame counts each of them down and none runs out.
void armTimers(CChrBase& chr) {
  constexpr float kFar = 1.0e9f;
  CChrBase::MainTimers& t = chr.mainTimers;
  t.specialState = kFar;
  for (float& v : t.readyStance)
    v = kFar;
  t.modelState = t.skillUseLock = t.mainStateLeave = t.aiReaction = kFar;
  chr.wallBumpCooldown = kFar;
  for (CChrBase::RecentKey& r : t.recentKeys)
    r = {0x10001u, kFar};
  for (CChrBase::RecentKeyList& list : t.recentKeyLists) {
    list.count = 6;
    for (int32_t i = 0; i < list.count; ++i)
      list.records[i] = {0x10001u, kFar};
  }
  t.damageTaken = t.scriptHold = t.hitReaction = t.displayFlag = t.detailThrottle = kFar;
  t.downRequest = t.turnTargetHold = t.controller = kFar;
  t.delayedEvent = {kFar, kFar};
  t.stepPair = {kFar, kFar};
  chr.blockedTimeLimit = kFar;
  chr.hateTargetTimer = {kFar, kFar};
  for (CChrBase::TimerPair& pair : chr.areaTimers)
    pair = {kFar, kFar};
  chr.controllerDelayTimer = kFar;
}

void BM_UpdateMain(benchmark::State& state) {
  QuietBltServices quiet(false);
  CBltServicesScope scope(&quiet);
  auto chr = std::make_unique<CChrBase>();
  armTimers(*chr);
  for (auto _ : state) {
    chr->updateMain();
    benchmark::ClobberMemory();
  }
  benchmark::DoNotOptimize(chr->mainTimers.specialState);
}
BENCHMARK(BM_UpdateMain);

// 40 timers counted down by a scale times the step, each with its floor.
void BM_UpdateMainReference(benchmark::State& state) {
  float timers[40];
  for (float& t : timers)
    t = 1.0e9f;
  float scale = 1.0f, step = 1.0f;
  for (auto _ : state) {
    benchmark::DoNotOptimize(scale);
    benchmark::DoNotOptimize(step);
    const float d = scale * step;
    for (float& t : timers) {
      if (t > 0.0f) {
        t -= d;
        if (t <= 0.0f)
          t = 0.0f;
      }
    }
    benchmark::ClobberMemory();
  }
  benchmark::DoNotOptimize(timers[0]);
}
BENCHMARK(BM_UpdateMainReference);

} // namespace
