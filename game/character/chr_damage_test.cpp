#include <cmath>
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "game/battle/chr_damage_manager.h"
#include "game/battle/hit_chain.h"
#include "game/battle/testsupport/battle_calc_record.h"
#include "game/battle/testsupport/hit_scene.h"
#include "game/character/chr_game_view.h"

namespace {

constexpr uint32_t kAttackerKey = 0x00010000u;
constexpr uint32_t kDefenderKey = 0x00020000u;

// A damage record from one character to another.
struct Rec {
  DAMAGE_INFO info;
  Rec(uint32_t attacker, uint32_t defender) {
    initDamageInfo(&info);
    info.attackerKey = attacker;
    info.defenderKey = defender;
  }
  Rec& fixed(double v) {
    info.flags |= DAMAGE_INFO::kFlagFixedDamage;
    info.value = v;
    return *this;
  }
  Rec& heal(double v) {
    info.flags |= DAMAGE_INFO::kFlagHeal;
    info.value = v;
    return *this;
  }
  Rec& flags(uint8_t f) {
    info.flags |= f;
    return *this;
  }
  Rec& flags2(uint8_t f) {
    info.flags2 |= f;
    return *this;
  }
  Rec& grade(uint8_t g) {
    info.breakLevel = g;
    return *this;
  }
  Rec& effectOnly() {
    info.effectBits = 2;
    return *this;
  }
};

class Damage : public ::testing::Test {
protected:
  void SetUp() override {
    BattleCalcRecord().plain().publish();
    setLife(def, 1000, 1000);
    setLife(atk, 1000, 1000);
  }
  void TearDown() override { resetChrGameView(); }
  static void setLife(CChrBase& c, int64_t hp, int64_t maxHp) {
    c.param.param.hpMax = maxHp;
    c.param.param.hp = hp;
  }
  uint8_t hit(const Rec& r) {
    uint8_t outcome = 0xEE;
    DAMAGE_EXTRAS extras;
    def.processDamage(&outcome, &r.info, &extras);
    return outcome;
  }

  CHitScene scene;
  CHitChr& atk = scene.add(kAttackerKey, float4{});
  CHitChr& def = scene.add(kDefenderKey, float4{0.0f, 0.0f, 1.0f, 0.0f}).enemyOf(atk);
};

TEST_F(Damage, NoRecordAnswers10) {
  uint8_t outcome = 0;
  def.processDamage(&outcome, nullptr, nullptr);
  EXPECT_EQ(10, outcome);
}

// The edge cases of one hit: the outcome and the HP left.
TEST_F(Damage, OutcomesAndHpOfOneHit) {
  struct Case {
    const char* name;
    int64_t hp;
    float floorFraction;
    uint32_t attackerKey;
    Rec record;
    uint8_t expected;
    int64_t hpAfter;
  } cases[] = {
      {"heal at 0 HP does nothing", 0, 0.0f, kAttackerKey, Rec(kAttackerKey, kDefenderKey).heal(200.0), 18, 0},
      {"heal on the living", 500, 0.0f, kAttackerKey, Rec(kAttackerKey, kDefenderKey).heal(200.9), 18, 700},
      {"negative heal heals nothing", 500, 0.0f, kAttackerKey, Rec(kAttackerKey, kDefenderKey).heal(-5.0), 18, 500},
      {"fixed hit lands", 1000, 0.0f, kAttackerKey, Rec(kAttackerKey, kDefenderKey).fixed(300.7), 1, 700},
      {"killing hit", 300, 0.0f, kAttackerKey, Rec(kAttackerKey, kDefenderKey).fixed(5000.0), 1, 0},
      {"self-hit keeps 1 HP", 1000, 0.0f, kDefenderKey, Rec(kDefenderKey, kDefenderKey).fixed(5000.0), 1, 1},
      {"no attack object keeps 1 HP", 1000, 0.0f, 0x1234u, Rec(0x1234u, kDefenderKey).fixed(5000.0), 1, 1},
      {"floor 0.25 of 1000 keeps 250", 1000, 0.25f, kAttackerKey, Rec(kAttackerKey, kDefenderKey).fixed(5000.0), 1,
       250},
      {"floor: a small hit is not capped", 1000, 0.25f, kAttackerKey,
       Rec(kAttackerKey, kDefenderKey).fixed(100.0), 1, 900},
      {"below the floor no cap applies", 100, 0.25f, kAttackerKey, Rec(kAttackerKey, kDefenderKey).fixed(60.0), 1,
       40},
      {"NaN damage is 0", 1000, 0.0f, kAttackerKey, Rec(kAttackerKey, kDefenderKey).fixed(NAN), 1, 1000},
      {"negative damage is 0", 1000, 0.0f, kAttackerKey, Rec(kAttackerKey, kDefenderKey).fixed(-50.0), 1, 1000},
      {"hit grade 0 never lands", 1000, 0.0f, kAttackerKey, Rec(kAttackerKey, kDefenderKey).fixed(10.0).grade(0), 18,
       990},
      {"missed", 1000, 0.0f, kAttackerKey,
       Rec(kAttackerKey, kDefenderKey).fixed(10.0).flags(DAMAGE_INFO::kFlagMissed), 18, 1000},
      {"only reacts", 1000, 0.0f, kAttackerKey,
       Rec(kAttackerKey, kDefenderKey).fixed(10.0).flags2(DAMAGE_INFO::kFlag2NoDamage), 1, 1000},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    setLife(def, c.hp, 1000);
    def.hpFloorFraction = c.floorFraction;
    def.defeatRewardFlags = 0;
    EXPECT_EQ(c.expected, hit(c.record));
    EXPECT_EQ(c.hpAfter, def.getHp());
  }
}

TEST_F(Damage, GlobalFloorTakesTheLargerFraction) {
  CChrBase::globalHpFloorFraction = 0.5f;
  def.hpFloorFraction = 0.25f;
  EXPECT_EQ(1, hit(Rec(kAttackerKey, kDefenderKey).fixed(5000.0)));
  EXPECT_EQ(500, def.getHp());
  CChrBase::globalHpFloorFraction = 0.0f;
}

TEST_F(Damage, RefusedHitsChangeNothing) {
  struct Case {
    const char* name;
    void (*set)(CHitChr&);
  } cases[] = {
      {"no-damage byte", [](CHitChr& c) { c.noDamageByte = 1; }},
      {"invulnerable", [](CHitChr& c) { c.invulnerabilityFlags = 1; }},
      {"blocked main status", [](CHitChr& c) { c.mainStatus.forceStatus(255, 0, c); }},
      {"down, sub-state 7", [](CHitChr& c) { c.mainStatus.forceStatus(7, 7, c); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    setLife(def, 1000, 1000);
    def.noDamageByte = 0;
    def.invulnerabilityFlags = 0;
    def.mainStatus.forceStatus(0, 0, def);
    c.set(def);
    EXPECT_EQ(18, hit(Rec(kAttackerKey, kDefenderKey).fixed(100.0)));
    EXPECT_EQ(1000, def.getHp());
  }
}

TEST_F(Damage, AvoidWindowTurnsAHitIntoAMissUnlessUnavoidable) {
  def.avoidWindow = 10.0f;
  EXPECT_EQ(18, hit(Rec(kAttackerKey, kDefenderKey).fixed(100.0)));
  EXPECT_EQ(1000, def.getHp());
  EXPECT_TRUE(def.lastDamageTrace.justAvoided);
  EXPECT_TRUE(def.lastDamageTrace.missed);

  EXPECT_EQ(1, hit(Rec(kAttackerKey, kDefenderKey).fixed(100.0).flags2(DAMAGE_INFO::kFlag2Unavoidable)));
  EXPECT_EQ(900, def.getHp());
  EXPECT_FALSE(def.lastDamageTrace.justAvoided);

  // Without an attacking character the window changes nothing.
  EXPECT_EQ(1, hit(Rec(0x1234u, kDefenderKey).fixed(100.0)));
  EXPECT_EQ(800, def.getHp());
}

TEST_F(Damage, Condition359NullifiesAtFullValueOnly) {
  ASSERT_TRUE(def.setCondition(359));
  struct Case {
    float revised;
    int64_t hpAfter;
    bool noDamage;
  } cases[] = {{100.0f, 1000, true}, {0.0f, 900, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.revised);
    setLife(def, 1000, 1000);
    def.param.param.revise.entry(0, 211)->pair[0].value = c.revised;
    for (int32_t i = 0; i < 8; ++i) {
      setLife(def, 1000, 1000);
      EXPECT_EQ(1, hit(Rec(kAttackerKey, kDefenderKey).fixed(100.0)));
      EXPECT_EQ(c.hpAfter, def.getHp());
      EXPECT_EQ(c.noDamage, def.lastDamageTrace.noDamage);
    }
  }
}

TEST_F(Damage, EffectOnlyRecordOnAnAiAllyIsRefused) {
  atk.side = CChrBase::kSideParty;
  def.side = CChrBase::kSideParty;
  EXPECT_EQ(18, hit(Rec(kAttackerKey, kDefenderKey).effectOnly()));
  EXPECT_EQ(1000, def.getHp());
  EXPECT_EQ(0, def.lastDamageTrace.damage);
}

TEST_F(Damage, ShieldCutsTheFirstValueOrAShareOfMaxHp) {
  ASSERT_TRUE(def.setCondition(235));
  struct Case {
    float value;
    float share;
    int64_t hpAfter;
  } cases[] = {{30.0f, 0.0f, 930}, {0.0f, 0.05f, 950}, {-20.0f, -1.0f, 900}, {500.0f, 0.0f, 1000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    setLife(def, 1000, 1000);
    def.param.param.revise.entry(0, 245)->pair[0].value = c.value;
    def.param.param.revise.entry(0, 245)->pair[0].percent = c.share;
    EXPECT_EQ(1, hit(Rec(kAttackerKey, kDefenderKey).fixed(100.0)));
    EXPECT_EQ(c.hpAfter, def.getHp());
  }
}

TEST_F(Damage, DefeatGivesTheRewardOnceAndRecordsTheAttacker) {
  setLife(def, 50, 1000);
  EXPECT_EQ(1, hit(Rec(kAttackerKey, kDefenderKey).fixed(100.0)));
  EXPECT_EQ(0, def.getHp());
  EXPECT_EQ(3u, def.defeatRewardFlags & 0x0Fu);
  EXPECT_EQ(&atk, def.lastAttackerHandle.get());
  EXPECT_EQ(&atk, def.lastDamagerHandle.get());
}

// One row per negation reason; every row starts from a plain defender.
TEST_F(Damage, NegationReasons) {
  SkillRecord gauge;
  gauge.u8(22, 8);
  gauge.addTo(scene.skills, 900);
  struct Case {
    const char* name;
    int32_t expected;
    void (*set)(CHitChr& d, CHitChr& a);
    bool missed;
    int32_t counter;
    int32_t specialKind;
    uint16_t skill;
  } cases[] = {
      {"plain", 0, [](CHitChr&, CHitChr&) {}, false, 0, 0, 0},
      {"invulnerable", 1, [](CHitChr& d, CHitChr&) { d.invulnerabilityFlags = 1; }, false, 0, 0, 0},
      {"state flag 4", 1, [](CHitChr& d, CHitChr&) { d.setStateFlagLayer(4, true); }, false, 0, 0, 0},
      {"reviving", 2, [](CHitChr& d, CHitChr&) { d.mainStatus.forceStatus(9, 0, d); }, false, 0, 0, 0},
      {"revive sub-state", 2, [](CHitChr& d, CHitChr&) { d.mainStatus.forceStatus(7, 9, d); }, false, 0, 0, 0},
      {"barrier in a skill", 3,
       [](CHitChr& d, CHitChr&) {
         d.barrierValue = 1.0f;
         d.mainStatus.forceStatus(5, 0, d);
       },
       false, 0, 0, 0},
      {"barrier", 4, [](CHitChr& d, CHitChr&) { d.barrierValue = 1.0f; }, false, 0, 0, 0},
      {"condition 40", 5, [](CHitChr& d, CHitChr&) { d.setCondition(40); }, false, 0, 0, 0},
      {"condition 40, missed", 0, [](CHitChr& d, CHitChr&) { d.setCondition(40); }, true, 0, 0, 0},
      {"condition 40, same side", 0,
       [](CHitChr& d, CHitChr& a) {
         d.setCondition(40);
         a.side = d.side;
       },
       false, 0, 0, 0},
      {"field-event lock", 9,
       [](CHitChr& d, CHitChr&) {
         d.dataKind = 103;
         chrGameView().fieldEventLock = 1;
       },
       false, 0, 0, 0},
      {"escort only", 10, [](CHitChr& d, CHitChr&) { d.dataKind = 102; }, false, 0, 0, 0},
      {"escort", 0,
       [](CHitChr& d, CHitChr& a) {
         d.dataKind = 102;
         a.dataEscortFlag = 1;
       },
       false, 0, 0, 0},
      {"condition 39 against characters", 8, [](CHitChr& d, CHitChr&) { d.setCondition(39); }, false, 0, 0, 0},
      {"condition 142 only against bullets", 0, [](CHitChr& d, CHitChr&) { d.setCondition(142); }, false, 0, 0, 0},
      {"state flag 22 and a gauge skill", 7, [](CHitChr& d, CHitChr&) { d.setStateFlagLayer(22, true); }, false, 0,
       0, 900},
      {"state flag 22, other skill", 0, [](CHitChr& d, CHitChr&) { d.setStateFlagLayer(22, true); }, false, 0, 0, 0},
      {"counter 11", 6, [](CHitChr&, CHitChr&) {}, false, 11, 0, 0},
      {"counter 15", 6, [](CHitChr&, CHitChr&) {}, false, 15, 0, 0},
      {"counter 16", 0, [](CHitChr&, CHitChr&) {}, false, 16, 0, 0},
      {"special mode 5", 12, [](CHitChr&, CHitChr&) {}, false, 0, 5, 0},
      {"special mode 4", 0, [](CHitChr&, CHitChr&) {}, false, 0, 4, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CHitScene fresh;
    CHitChr& a = fresh.add(kAttackerKey, float4{});
    CHitChr& d = fresh.add(kDefenderKey, float4{0.0f, 0.0f, 1.0f, 0.0f}).enemyOf(a);
    gauge.addTo(fresh.skills, 900);
    resetChrGameView();
    c.set(d, a);
    Rec r(kAttackerKey, kDefenderKey);
    r.info.skillId = c.skill;
    EXPECT_EQ(c.expected, d.getHitNegation(r.info, c.missed, &a, &a, false, c.counter, c.specialKind));
  }
}

TEST_F(Damage, NegatedHitAnswers18AndKeepsHp) {
  def.barrierValue = 5.0f;
  EXPECT_EQ(18, hit(Rec(kAttackerKey, kDefenderKey).fixed(100.0)));
  EXPECT_EQ(1000, def.getHp());
  EXPECT_EQ(4, def.lastDamageTrace.negation);
  // A secondary hit passes the barrier.
  EXPECT_EQ(1, hit(Rec(kAttackerKey, kDefenderKey).fixed(100.0).flags2(DAMAGE_INFO::kFlag2Secondary)));
  EXPECT_EQ(900, def.getHp());
}

TEST_F(Damage, FlinchResistance) {
  SkillRecord resistant;
  resistant.u8(53, 7);
  resistant.addTo(scene.skills, 901);
  struct Case {
    const char* name;
    uint16_t skill;
    int32_t bonus;
    bool brokenLink;
    int32_t expected;
  } cases[] = {
      {"skill byte plus bonus", 901, 3, false, 10},
      {"negative total is 0", 901, -20, false, 0},
      {"chara data, first value", 0, 0, false, 4},
      {"unknown skill: chara data", 999, 0, false, 4},
  };
  def.dataFlinchResistance[0] = 4;
  def.dataFlinchResistance[1] = 9;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    def.flinchResistanceBonus = c.bonus;
    EXPECT_EQ(c.expected, def.getFlinchResistance(c.skill));
  }
  Rec r(kAttackerKey, kDefenderKey);
  EXPECT_TRUE(def.resistsFlinch(nullptr, 0, r.info));
  def.flinchResistanceBonus = 0;
  EXPECT_TRUE(def.resistsFlinch(&atk, 0, r.info));  // impact 0 against resistance 4
}

TEST_F(Damage, DamageJobHandsRecordsToDefenders) {
  CHitChainMng chains;
  CHitChainMng::setInstance(&chains);
  atk.side = CChrBase::kSideParty;
  def.side = CChrBase::kSideEnemy;
  ASSERT_TRUE(scene.damage.pushDamage(Rec(kAttackerKey, kDefenderKey).fixed(120.0).info));
  ASSERT_TRUE(scene.damage.pushDamage(Rec(kAttackerKey, kDefenderKey).fixed(80.0).grade(0).info));
  Rec orphan(kAttackerKey, 0x7fff0000u);
  ASSERT_TRUE(scene.damage.pushDamage(orphan.fixed(10.0).info));
  scene.damage.processQueue();
  ASSERT_EQ(3, scene.damage.resultCount());
  EXPECT_EQ(1, scene.damage.result(0).outcome);
  EXPECT_EQ(120, scene.damage.result(0).damage);
  EXPECT_EQ(18, scene.damage.result(1).outcome);
  EXPECT_EQ(80, scene.damage.result(1).damage);
  EXPECT_EQ(0, scene.damage.result(2).resolved);
  EXPECT_EQ(800, def.getHp());
  EXPECT_EQ(0, scene.damage.queuedCount());
  CHitChainMng::setInstance(nullptr);
}

TEST_F(Damage, AttackerResolution) {
  // A character key resolves to that character.
  DamageAttacker who = resolveDamageAttacker(Rec(kAttackerKey, kDefenderKey).info);
  EXPECT_EQ(&atk, who.attacker);
  EXPECT_EQ(&atk, who.direct);
  EXPECT_EQ(static_cast<CAtkObjBase*>(&atk), who.attackObject);
  EXPECT_FALSE(who.chain);
  // Below 0x10000 without a bullet manager: nothing.
  who = resolveDamageAttacker(Rec(0x1234u, kDefenderKey).info);
  EXPECT_EQ(nullptr, who.attacker);
  EXPECT_EQ(nullptr, who.attackObject);
  // A key nobody has.
  who = resolveDamageAttacker(Rec(0x00330000u, kDefenderKey).info);
  EXPECT_EQ(nullptr, who.attacker);
}

}  // namespace
