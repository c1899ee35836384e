#include "game/battle/damage_apply.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "game/battle/battle_param.h"
#include "game/battle/damage_info.h"
#include "game/battle/testsupport/battle_calc_record.h"
#include "game/battle/testsupport/hit_scene.h"
#include "game/character/chr_controller.h"

namespace {

// Rates and break values the rolls read, set per test.
struct RollFixture {
  float hitRate = 50.0f;
  float criticalRate = 0.0f;
  int32_t attackValue = 0;
  int32_t defenceValue = 0;
  float reactionRate = 0.0f;
};
RollFixture g_roll;

const HitRollQueries kFixtureQueries{
    [](const BattleCalc::CAtkChara&, const BattleCalc::CDefChara&) { return g_roll.hitRate; },
    [](const BattleCalc::CAtkChara&, const BattleCalc::CDefChara&) { return g_roll.criticalRate; },
    [](const BattleCalc::CAtkChara&) { return 0; },
    [](const BattleCalc::CAtkChara&, int32_t, int32_t) { return g_roll.attackValue; },
    [](const BattleCalc::CDefChara&, int32_t, int32_t) { return g_roll.defenceValue; },
    [](const BattleCalc::CAtkChara&, const BattleCalc::CDefChara&) { return g_roll.reactionRate; },
};

constexpr uint16_t kPlain = 800, kBreak = 801, kGauge = 802, kReaction = 803, kSure = 804;

class DamageRolls : public ::testing::Test {
protected:
  void SetUp() override {
    g_roll = RollFixture{};
    previous = installHitRollQueries(&kFixtureQueries);
    scene.skill(kPlain, 1, 2, 1);
    scene.skill(kBreak, 1, 2, 1).type(11);
    scene.skill(kGauge, 2, 2, 1).type(8);
    scene.skill(kReaction, 1, 2, 1).u8(HitSkillField::kBreakReactionKind, 3);
    scene.skill(kSure, 1, 2, 1).flags(1u << 26);
    scene.commitSkills();
    atk = &scene.add(0x00010000, float4{});
    atk->listOut = true;
    def = &scene.add(0x00020000, float4{0.0f, 0.0f, 1.0f, 0.0f});
    def->enemyOf(*atk);
    chrParam.assign(700, 0);
    setChrParamConstants(chrParam.data());
    hitLandedLog().clear();
    // Break constants: bounds 0.1 and 5, factor 1 ahead, 0.1 behind, scale 10.
    BattleCalcRecord().breakRateBounds(5.0f, 0.1f).breakFactors(1.0f, 0.1f, 0.1f).breakChanceScale(10).publish();
  }
  void TearDown() override {
    installHitRollQueries(previous);
    setChrParamConstants(nullptr);
    clearAttackedStateReactions();
    bindAttackedStateTable(nullptr, 0);
  }
  // One hit of skill on the defender with counter 0; the record queued.
  DAMAGE_INFO hit(uint16_t skill, uint8_t mask = 1) {
    atk->heldSkill = skill;
    atk->random().counter = 0;
    scene.damage.clearQueue();
    EXPECT_TRUE(CHitScene::armFan(*atk, 0, 3.0f, 90, 10, mask));
    atk->processHitWindows(CAtkObjBase::kHitReach);
    EXPECT_EQ(scene.damage.queuedCount(), 1);
    for (int32_t i = 0; i < 6; ++i)
      resetAttackHitData(&atk->hitData(i));
    return scene.damage.queued(0);
  }
  void setFloat(int32_t offset, float v) { std::memcpy(chrParam.data() + offset, &v, 4); }

  CHitScene scene;
  CHitChr* atk = nullptr;
  CHitChr* def = nullptr;
  std::vector<uint8_t> chrParam;
  const HitRollQueries* previous = nullptr;
};

TEST_F(DamageRolls, TheFirstTwoDrawsOfCounterZero) {
  // getRandomInt(0, 99) at counters 0 and 1.
  BattleCalc::CAtkChara view(ChrRef{ChrHandle{}, atk}, 0);
  atk->random().counter = 0;
  EXPECT_EQ(view.getRandomInt(0, 99), 3);
  EXPECT_EQ(view.getRandomInt(0, 99), 12);
  EXPECT_EQ(atk->randomCounter(), 2u);
}

struct HitCase {
  const char* name;
  float hitRate;
  float criticalRate;
  uint16_t skill;
  uint32_t counterAfter;
  bool missed;
  bool critical;
};

TEST_F(DamageRolls, HitAndCriticalRollsInTheirOrder) {
  const HitCase cases[] = {
      // A rate of 100 or more lands without a draw; the critical roll draws once (d = 3).
      {"rate 150", 150.0f, 0.0f, kPlain, 1, false, false},
      {"rate 150, critical 4", 150.0f, 4.0f, kPlain, 1, false, true},
      // Below 1 misses without a draw and rolls no critical.
      {"rate 0.9", 0.9f, 90.0f, kPlain, 0, true, false},
      // d = 3 lands under 50; the critical draw is d = 12.
      {"rate 50", 50.0f, 12.0f, kPlain, 2, false, false},
      {"rate 50, critical 13", 50.0f, 13.0f, kPlain, 2, false, true},
      // d = 3 misses a rate of 3: one draw, no critical roll.
      {"rate 3", 3.0f, 99.0f, kPlain, 1, true, false},
      // A sure-hit skill still draws first, then lands.
      {"sure hit", 3.0f, 0.0f, kSure, 2, false, false},
  };
  for (const HitCase& c : cases) {
    g_roll.hitRate = c.hitRate;
    g_roll.criticalRate = c.criticalRate;
    hitLandedLog().clear();
    const DAMAGE_INFO d = hit(c.skill);
    EXPECT_EQ(atk->randomCounter(), c.counterAfter) << c.name;
    EXPECT_EQ((d.flags & DAMAGE_INFO::kFlagMissed) != 0, c.missed) << c.name;
    EXPECT_EQ((d.flags & DAMAGE_INFO::kFlagCritical) != 0, c.critical) << c.name;
    EXPECT_EQ(d.breakLevel, 4) << c.name;
    EXPECT_EQ(hitLandedLog().count(), c.missed ? 0 : 1) << c.name;
  }
}

TEST_F(DamageRolls, AMaskWithoutBit0DrawsNothing) {
  g_roll.hitRate = 50.0f;
  const DAMAGE_INFO d = hit(kPlain, 2);
  EXPECT_EQ(atk->randomCounter(), 0u);
  EXPECT_EQ(d.flags & (DAMAGE_INFO::kFlagMissed | DAMAGE_INFO::kFlagCritical), 0);
  EXPECT_EQ(hitLandedLog().count(), 0);
}

struct BreakCase {
  const char* name;
  int32_t attack, defence;
  uint8_t level;
  uint32_t counterAfter;
};

TEST_F(DamageRolls, BreakRollsTakeTheirFactorAndBounds) {
  const BreakCase cases[] = {
      // 500 / 250 × factor 180 (1.0) = 2 → chance 20: d = 3 breaks at level 1.
      {"ahead", 500, 250, 1, 1},
      // 250 / 500 × factor 184 (0.1) = 0.05, raised to 0.1 → chance 1: both draws miss.
      {"behind", 250, 500, 3, 2},
      // Only the defender's value is 0: the upper bound 5 → chance 50.
      {"zero defender", 500, 0, 1, 1},
      // Both 0: the lower bound 0.1 → chance 1.
      {"both zero", 0, 0, 3, 2},
      // Values beyond 999 are clamped: 999 / 999 × 1 = 1 → chance 10.
      {"clamped", 5000, 1200, 1, 1},
  };
  for (const BreakCase& c : cases) {
    g_roll.attackValue = c.attack;
    g_roll.defenceValue = c.defence;
    const DAMAGE_INFO d = hit(kBreak);
    EXPECT_EQ(d.breakLevel, c.level) << c.name;
    EXPECT_EQ(atk->randomCounter(), c.counterAfter) << c.name;
    EXPECT_EQ(d.flags & (DAMAGE_INFO::kFlagMissed | DAMAGE_INFO::kFlagCritical), 0) << c.name;
  }
}

TEST_F(DamageRolls, ABreakReactionOnTheLastHitReplacesTheReaction) {
  setAttackedStateForReaction(15, AttackedStatePair{21, 22});
  g_roll.hitRate = 150.0f;
  g_roll.reactionRate = 1.0f;
  const DAMAGE_INFO d = hit(kReaction);
  EXPECT_EQ(d.reaction[0], 21);
  EXPECT_EQ(d.reaction[1], 22);
  EXPECT_EQ(atk->randomCounter(), 2u);  // critical, then reaction
  g_roll.reactionRate = 0.0f;
  const DAMAGE_INFO none = hit(kReaction);
  EXPECT_EQ(none.reaction[0], 0);
  EXPECT_EQ(atk->randomCounter(), 2u);  // the reaction draw is made all the same
}

TEST_F(DamageRolls, TheLevelGapOfAFlaggedDefender) {
  static const ATTACKED_STATE_ENTRY entries[] = {{5, 0, 1u << 8}};
  bindAttackedStateTable(entries, 1);
  def->attacked.attackerHandle = atk->handle();
  def->attacked.entryId = 5;
  g_roll.hitRate = 50.0f;
  // Equal levels and a threshold of 0: 0 < 0 fails, the hit rolls as usual.
  hit(kPlain);
  EXPECT_EQ(atk->randomCounter(), 2u);
  // Threshold 1: the flagged defender is hit without the hit draw.
  setFloat(kChrParamLevelGapOffset, 1.0f);
  hit(kPlain);
  EXPECT_EQ(atk->randomCounter(), 1u);
}

TEST_F(DamageRolls, HighKindsAndSkillActionsSkipTheHitDraw) {
  g_roll.hitRate = 0.0f;  // would miss
  def->dataKind = 253;
  DAMAGE_INFO d = hit(kPlain);
  EXPECT_EQ(d.flags & DAMAGE_INFO::kFlagMissed, 0);
  EXPECT_EQ(atk->randomCounter(), 1u);
  EXPECT_EQ(hitLandedLog().count(), 0);  // no notice for kinds above 252
}

TEST_F(DamageRolls, GaugeGainsOncePerHitUpToTheSkillsHitCount) {
  setFloat(kChrParamGaugeGainOffset, 5.5f);
  atk->gauge.maximum = 100.0f;
  atk->gauge.value = 10.0f;
  atk->hitGainCount = 0;
  g_roll.hitRate = 150.0f;
  hit(kGauge);
  EXPECT_EQ(atk->gauge.value, 15.0f);
  EXPECT_EQ(atk->hitGainCount, 1);
  hit(kGauge);
  hit(kGauge);  // the skill has two hits: the third gains nothing
  EXPECT_EQ(atk->gauge.value, 20.0f);
  EXPECT_EQ(atk->hitGainCount, 2);
  // A missed hit gains nothing.
  atk->hitGainCount = 0;
  g_roll.hitRate = 0.0f;
  hit(kGauge);
  EXPECT_EQ(atk->gauge.value, 20.0f);
}

TEST_F(DamageRolls, AChainControlledAttackerRollsThroughTheFocusCharacter) {
  CChrControllerBase chain(CChrControllerBase::kKindChain);
  atk->controller = &chain;
  CHitChr& focus = scene.add(0x00030000, float4{50.0f, 0.0f, 50.0f, 0.0f});
  focus.listOut = true;
  atk->gameFocus = &focus;
  focus.random().counter = 0;
  g_roll.hitRate = 150.0f;
  hit(kPlain);
  EXPECT_EQ(atk->randomCounter(), 0u);
  EXPECT_EQ(focus.randomCounter(), 1u);
  EXPECT_EQ(hitLandedLog().count(), 0);  // chained hits send no notice
  atk->controller = nullptr;
}

TEST_F(DamageRolls, ADefenderWithALiveParentTakesNoRecord) {
  CHitChr& parent = scene.add(0x00040000, float4{40.0f, 0.0f, 40.0f, 0.0f});
  parent.listOut = true;
  def->parentHandle = parent.handle();
  ATTACK_HIT_DATA w;
  w.targetMask = 1;
  uint32_t used = 0;
  scene.damage.clearQueue();
  applyHitToChr(atk, &w, def, float4{}, 0, &used, nullptr, nullptr);
  EXPECT_EQ(scene.damage.queuedCount(), 0);
}

TEST_F(DamageRolls, APartCharacterTakesTheHitOfItsGroup) {
  CHitChr& part = scene.add(0x00050000, float4{40.0f, 0.0f, 40.0f, 0.0f});
  part.listOut = true;
  def->partTable[1].word0 = 1;
  def->partTable[1].word1 = 1;
  def->partHandles[1] = part.handle();
  ATTACK_HIT_DATA w;
  w.targetMask = 2;
  uint32_t used = 0;
  scene.damage.clearQueue();
  applyHitToChr(atk, &w, def, float4{}, 2, &used, nullptr, nullptr);
  ASSERT_EQ(scene.damage.queuedCount(), 1);
  EXPECT_EQ(scene.damage.queued(0).defenderKey, part.getKey());
  EXPECT_EQ(used, 1u);
  // A downed part (state 7, sub-state -1) shields nothing: with its parent
  // live and its part-hit byte set the body takes it, once per pass.
  part.mainStatus.current.state = 7;
  part.mainStatus.current.subState = 0xFF;
  part.parentHandle = def->handle();
  part.partHit = 1;
  used = 0;
  applyHitToChr(atk, &w, def, float4{}, 2, &used, nullptr, nullptr);
  applyHitToChr(atk, &w, def, float4{}, 2, &used, nullptr, nullptr);
  ASSERT_EQ(scene.damage.queuedCount(), 2);
  EXPECT_EQ(scene.damage.queued(1).defenderKey, def->getKey());
  // Without the part-hit byte nothing happens.
  part.partHit = 0;
  used = 0;
  applyHitToChr(atk, &w, def, float4{}, 2, &used, nullptr, nullptr);
  EXPECT_EQ(scene.damage.queuedCount(), 2);
  EXPECT_EQ(used, 0u);
}

TEST_F(DamageRolls, ABreakablePartIsFlagged) {
  def->partTable[0].word0 = 1;
  def->partTable[0].word1 = 1;
  setBreakablePartMask(kPlain, 1);
  ATTACK_HIT_DATA w;
  w.skillId = kPlain;
  w.targetMask = 2;
  uint32_t used = 0;
  scene.damage.clearQueue();
  applyHitToChr(atk, &w, def, float4{}, 1, &used, nullptr, nullptr);
  ASSERT_EQ(scene.damage.queuedCount(), 1);
  EXPECT_NE(scene.damage.queued(0).flags & DAMAGE_INFO::kFlagBreakablePart, 0);
  setBreakablePartMask(kPlain, 0);
}

TEST_F(DamageRolls, ALandedHitStopsAMoveThatAsksForIt) {
  atk->moveTarget().verticalArc = 1;
  atk->moveTarget().flags = MOVE_TARGET_DATA::kFlagStopOnHit;
  atk->moveTarget().endReason = 3;
  g_roll.hitRate = 150.0f;
  hit(kPlain);
  EXPECT_EQ(atk->moveTarget().endReason, 8u);
}

TEST_F(DamageRolls, TheDamageJobComputesEachQueuedRecord) {
  g_roll.hitRate = 150.0f;
  hit(kPlain);
  DAMAGE_INFO orphan;
  orphan.defenderKey = 0x7fff0000u;  // nobody has that key
  ASSERT_TRUE(scene.damage.pushDamage(orphan));
  scene.damage.processQueue();
  EXPECT_EQ(scene.damage.queuedCount(), 0);
  ASSERT_EQ(scene.damage.resultCount(), 2);
  EXPECT_EQ(scene.damage.result(0).defenderKey, def->getKey());
  EXPECT_EQ(scene.damage.result(0).resolved, 1);
  EXPECT_EQ(scene.damage.result(1).resolved, 0);
}

} // namespace
