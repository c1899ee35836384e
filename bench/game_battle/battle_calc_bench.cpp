// The final damage of a hit over a bound attacker and defender view pair
// against the same arithmetic (revisions included) written straight over
// plain structs.
#include <benchmark/benchmark.h>

#include <memory>

#include "game/battle/battle_calc.h"
#include "game/battle/battle_param.h"
#include "game/battle/testsupport/battle_calc_record.h"
#include "game/battle/testsupport/final_damage_reference.h"
#include "game/battle/testsupport/skill_record.h"
#include "game/character/chr_base.h"
#include "game/character/chr_static.h"
#include "game/character/testsupport/test_chr.h"
#include "system/testsupport/alloc_counter.h"

namespace {

// Two characters with their constants, the views bound once.
struct DamageWorld {
  CChrStatic table;
  CSkillDataRegistry skills;
  CSkillDataScope scope{&skills};
  CChrBase* cells[2] = {};
  std::unique_ptr<CTestChr> attacker;
  std::unique_ptr<CTestChr> defender;

  DamageWorld() {
    BattleCalcRecord()
        .plain()
        .levelMargin(3)
        .scaleGap(0.05f, 0.02f)
        .scaleGapBounds(-0.5f, 0.5f)
        .scaleBounds(0.1f, 8.0f)
        .variance(0.9f, 1.15f, 0.95f, 1.05f)
        .takenBounds(0.1f, 2.0f, 0.2f, 1.5f)
        .typeRate(1, 1.25f)
        .finalDamageFactor(0.8f)
        .defenceStatFactors(1.5f, 0.75f)
        .attackStatFactors(2.0f, 1.0f)
        .publish();
    setStatusCalcBlock(nullptr);
    attacker = std::make_unique<CTestChr>(&cells[0], 1u << 16);
    defender = std::make_unique<CTestChr>(&cells[1], 2u << 16);
    CHR_PARAM_REVISE_ENTRY plus{};
    plus.pair[0] = {25.0f, 10.0f};
    plus.pair[1] = {-5.0f, 0.0f};
    CHR_PARAM_REVISE_ENTRY minus{};
    minus.pair[0] = {0.0f, -20.0f};
    attacker->withSide(CChrBase::kSideParty).withLevel(37).withStats({812, 90, 70, 40, 30, 20, 10});
    attacker->withRevision(0, plus).withRevision(0, minus, 3).withRevision(11, plus, 2);
    defender->withSide(CChrBase::kSideEnemy).withLevel(41).withStats({300, 455, 60, 50, 40, 30, 20});
    defender->withRevision(1, minus).withRevision(1, plus, 5);
  }
  ~DamageWorld() { BattleCalcRecord().publish(); }
};

float unitFinal(BattleCalc::IAtkBase& atk, BattleCalc::IDefBase& def) {
  return BattleCalc::calcFinalDamage(atk, def, 1.0f, 1.0f, false, 1.0f, 0, 0, 1.0f, 1, 1.0f, 0.0f, 1.0f, 1.0f, nullptr,
                                     0.0f, 0);
}

void BM_CalcFinalDamage(benchmark::State& state) {
  DamageWorld world;
  BattleCalc::CAtkChara atk(world.attacker->ref(), 0);
  BattleCalc::CDefChara def(world.defender->ref());
  world.attacker->random().counter = 0;
  sysTestAllocCounter counter;
  for (auto _ : state)
    benchmark::DoNotOptimize(unitFinal(atk, def));
  state.counters["allocs"] = static_cast<double>(counter.newCalls() + counter.heapAllocations());
}
BENCHMARK(BM_CalcFinalDamage);

void BM_CalcFinalDamageReference(benchmark::State& state) {
  DamageWorld world;
  BattleCalc::CAtkChara atk(world.attacker->ref(), 0);
  BattleCalc::CDefChara def(world.defender->ref());
  uint32_t draws = 0;
  PlainAttacker a;
  PlainDefender d;
  snapshotPlainHit(atk, def, 0, &atk.param.param.revise, &def.param.param.revise, &draws, &a, &d);
  // Both forms agree, draw for draw, before anything is timed.
  world.attacker->random().counter = 0;
  for (int32_t i = 0; i < 100; ++i) {
    if (referenceFinalDamage(*BattleCalc::liveConstants(), a, d) != unitFinal(atk, def)) {
      state.SkipWithError("the reference disagrees with the formula");
      return;
    }
  }
  const BATTLE_CALC_DATA* constants = BattleCalc::liveConstants();
  for (auto _ : state) {
    benchmark::DoNotOptimize(a);
    benchmark::DoNotOptimize(referenceFinalDamage(*constants, a, d));
  }
}
BENCHMARK(BM_CalcFinalDamageReference);

} // namespace
