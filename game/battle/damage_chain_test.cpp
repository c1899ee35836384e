// The hit's path ends in the defender's hit chain: the damage job counts each
// resolved record's damage into the chain of the defender's key.
#include <gtest/gtest.h>

#include "game/battle/chr_damage_manager.h"
#include "game/battle/hit_chain.h"
#include "game/battle/testsupport/battle_calc_record.h"
#include "game/battle/testsupport/hit_scene.h"

TEST(DamageJobChain, EachResolvedHitCountsIntoTheDefendersChain) {
  BattleCalcRecord().plain().publish();
  CHitScene scene;
  CHitChr& atk = scene.add(0x00010000, float4{});
  CHitChr& def = scene.add(0x00020000, float4{0.0f, 0.0f, 1.0f, 0.0f}).enemyOf(atk);
  atk.param.param.level = 10;
  def.param.param.level = 10;
  for (int32_t i = 0; i < 7; ++i) {
    atk.param.param.stats[i] = 100;
    def.param.param.stats[i] = 10;
  }
  def.param.param.hpMax = 1000000;
  def.param.param.hp = 1000000;
  setHitChainQueries(HitChainQueries{});
  CHitChainMng chains;
  CHitChainMng::setInstance(&chains);

  DAMAGE_INFO info;
  info.attackerKey = atk.getKey();
  info.defenderKey = def.getKey();
  ASSERT_TRUE(scene.damage.pushDamage(info));
  ASSERT_TRUE(scene.damage.pushDamage(info));
  scene.damage.processQueue();
  ASSERT_EQ(2, scene.damage.resultCount());
  const int64_t damage = scene.damage.result(0).damage;
  ASSERT_EQ(1, scene.damage.result(0).resolved);
  ASSERT_GT(damage, 0);
  const HIT_CHAIN chain = chains.chain(0);
  EXPECT_EQ(def.getKey(), chain.key.value);
  EXPECT_EQ(2, chain.hits);
  EXPECT_EQ(damage * 2, chain.total);
  EXPECT_FLOAT_EQ(static_cast<float>(damage), chain.peak);

  // A defender nobody has: no damage, no chain of its key.
  DAMAGE_INFO orphan;
  orphan.defenderKey = 0x7fff0000u;
  ASSERT_TRUE(scene.damage.pushDamage(orphan));
  scene.damage.processQueue();
  EXPECT_EQ(2, chains.chain(0).hits);

  CHitChainMng::setInstance(nullptr);
}
