// One landed hit through the defender's damage processing (views, shield,
// hooks) against the hit path's own work plus one HP subtraction; 64 queued
// records through the damage job against 64 final-damage formulas.
#include <benchmark/benchmark.h>

#include <cstring>

#include "game/battle/battle_calc.h"
#include "game/battle/chr_damage_manager.h"
#include "game/battle/damage_apply.h"
#include "game/battle/damage_info.h"
#include "bench/game_battle/one_hit_world.h"
#include "game/battle/testsupport/hit_scene.h"
#include "system/testsupport/alloc_counter.h"

namespace {

constexpr int64_t kLife = 1000000000;

// The one-hit world with levelled characters of ample life, a shield on the
// defender and a record of the attacker's skill.
struct DamageWorld : OneHitWorld {
  DAMAGE_INFO record;

  DamageWorld() {
    for (CHitChr* c : {atk, def}) {
      c->param.param.level = 10;
      for (int32_t i = 0; i < 7; ++i)
        c->param.param.stats[i] = 100;
      c->param.param.hpMax = kLife;
      c->param.param.hp = kLife;
    }
    def->setCondition(235);
    def->param.param.revise.entry(0, 245)->pair[0].value = 1.0f;
    initDamageInfo(&record);
    record.attackerKey = atk->getKey();
    record.defenderKey = def->getKey();
    record.skillId = kSkill;
  }
};

void BM_ProcessDamage(benchmark::State& state) {
  DamageWorld w;
  sysTestAllocCounter counter;
  for (auto _ : state) {
    uint8_t outcome = 0;
    DAMAGE_EXTRAS extras;
    w.def->processDamage(&outcome, &w.record, &extras);
    benchmark::DoNotOptimize(outcome);
    w.def->param.param.hp = kLife;
  }
  state.counters["allocs"] = static_cast<double>(counter.newCalls() + counter.heapAllocations());
}
BENCHMARK(BM_ProcessDamage);

void BM_ProcessDamageReference(benchmark::State& state) {
  DamageWorld w;
  const float4 contact{0.0f, 1.0f, 0.5f, 0.0f};
  int32_t queued = 0;
  for (auto _ : state) {
    applyDamageToChr(w.atk, &w.window, w.def, contact, false, nullptr, nullptr);
    w.def->param.param.hp -= 1;
    benchmark::DoNotOptimize(w.def->param.param.hp);
    if (++queued == CChrDamageManager::kQueueSize) {
      w.scene.damage.clearQueue();
      queued = 0;
    }
  }
}
BENCHMARK(BM_ProcessDamageReference);

void BM_DamageQueue(benchmark::State& state) {
  DamageWorld w;
  const int32_t n = static_cast<int32_t>(state.range(0));
  for (auto _ : state) {
    for (int32_t i = 0; i < n; ++i)
      w.scene.damage.pushDamage(w.record);
    w.scene.damage.processQueue();
    w.def->param.param.hp = kLife;
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_DamageQueue)->Arg(64);

void BM_DamageQueueReference(benchmark::State& state) {
  DamageWorld w;
  const int32_t n = static_cast<int32_t>(state.range(0));
  DamageJobViews& views = damageJobViews();
  for (auto _ : state) {
    for (int32_t i = 0; i < n; ++i) {
      ChrRef a;
      a.resolved = w.atk;
      ChrRef d;
      d.resolved = w.def;
      views.attacker.rebind(a, kSkill);
      views.defender.rebind(d, 0);
      views.second.rebind(a, 0);
      const float damage = BattleCalc::calcFinalDamage(views.attacker, views.defender, 1.0f, 1.0f, false, 1.0f, 0, 0,
                                                       1.0f, 1, 1.0f, 0.0f, 1.0f, 1.0f, nullptr, 0.0f, 0);
      benchmark::DoNotOptimize(damage);
    }
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_DamageQueueReference)->Arg(64);

}  // namespace
