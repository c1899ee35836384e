// The battle formulas over scripted views and fixture constants.
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "game/battle/battle_calc.h"
#include "game/battle/testsupport/battle_calc_record.h"
#include "game/battle/testsupport/scripted_views.h"
#include "game/battle/testsupport/skill_record.h"

namespace {

using namespace BattleCalc;

class BattleFormulasTest : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(BattleCalcRecord().plain().publish()); }
  void TearDown() override {
    const std::vector<uint8_t> zeros(608, 0);
    publishConstants(zeros.data(), 608);
  }
  // Final damage with unit caller factors.
  float unitFinal(int32_t type = 1, int32_t kind = 0, float h = 0.0f, bool flag = false) {
    return calcFinalDamage(atk, def, 1.0f, 1.0f, flag, 1.0f, 0, kind, 1.0f, type, 1.0f, h, 1.0f, 1.0f, nullptr, 0.0f,
                           0);
  }

  ScriptedAtk atk;
  ScriptedDef def;
};

// ---------------------------------------------------------------- damage bases

TEST_F(BattleFormulasTest, PlainDamageBase) {
  struct Case {
    const char* name;
    float stat0, stat1, weapon, damageAdd;
    float want;
  };
  const Case cases[] = {
      {"equal stats, no weapon: floor(reviseDamage(0))", 50.0f, 50.0f, 0.0f, 0.0f, 0.0f},
      {"revision adds 0.7", 50.0f, 50.0f, 0.0f, 0.7f, 0.0f},
      {"negative floors down", 50.0f, 51.0f, 0.0f, 0.5f, -1.0f},
      {"weapon counts", 50.0f, 20.0f, 12.5f, 0.0f, 42.0f},
  };
  for (const Case& c : cases) {
    atk.stats[0] = c.stat0;
    def.stats[1] = c.stat1;
    atk.weaponAttack = c.weapon;
    atk.damageAdd = c.damageAdd;
    EXPECT_EQ(calcPlainDamageBase(atk, def, 0), c.want) << c.name;
  }
}

TEST_F(BattleFormulasTest, SkillDamageBaseAddsTheStatShare) {
  // Ratios: 248 stat 0 50 %, 251 stat 1 100 %, 249 stat 2 10 %.
  const SKILL_DATA skill = SkillRecord().u8(248, 50).u8(251, 100).u8(249, 10).sum(5, 0).record();
  atk.skillId = true;
  atk.skill = &skill;
  atk.stats[0] = 100.0f; // plain base: 100 - 0 + 0
  atk.stats[1] = 40.0f;
  atk.stats[2] = 30.0f;
  // sum = 50 + 40 + 3 + 5 = 98; d = (98 + 100) x (0 + 100) / 100
  EXPECT_EQ(calcSkillDamageBase(atk, def, 0), 198.0f);
  atk.stageBonus = 0.5f;      // m = 1.5: 75 + 60 + 4.5 + 5 = 144.5
  atk.tierRate = 2.0f;        // 289
  atk.physicalSkillRate = 0.5f;
  EXPECT_EQ(calcSkillDamageBase(atk, def, 0), 194.0f) << "floor(0.5 x (289 + 100))";

  const SKILL_DATA halved = SkillRecord().sum(0, -50).record();
  atk.skill = &halved;
  atk.stageBonus = 0.0f;
  atk.tierRate = 1.0f;
  atk.physicalSkillRate = 1.0f;
  EXPECT_EQ(calcSkillDamageBase(atk, def, 0), 50.0f);
  const SKILL_DATA none = SkillRecord().sum(0, -101).record();
  atk.skill = &none;
  EXPECT_EQ(calcSkillDamageBase(atk, def, 0), 0.0f) << "below -100: factor 0";
  const SKILL_DATA negative = SkillRecord().sum(-500, 0).record();
  atk.skill = &negative;
  EXPECT_EQ(calcSkillDamageBase(atk, def, 0), 100.0f) << "a negative sum counts as 0";
  const SKILL_DATA huge = SkillRecord().u8(248, 255).record();
  atk.skill = &huge;
  atk.stats[1] = 0.0f;
  atk.stats[2] = 0.0f;
  atk.stats[0] = 1.0e7f;
  EXPECT_EQ(calcSkillDamageBase(atk, def, 0), 10999999.0f) << "the stat share capped at 999999";
  atk.stats[0] = 2.0e8f;
  EXPECT_EQ(calcSkillDamageBase(atk, def, 0), 100000000.0f) << "the damage capped at 1e8";

  atk.skill = nullptr;
  atk.stats[0] = 100.0f;
  EXPECT_EQ(calcSkillDamageBase(atk, def, 0), 100.0f) << "no record: the plain base";
  EXPECT_EQ(calcBreakSkillDamageBase(atk, def, 0), 0.0f) << "no record: 0 for a break skill";
}

TEST_F(BattleFormulasTest, BreakSkillDamageBaseStartsFromTheBreakPower) {
  const SKILL_DATA skill = SkillRecord().type(11).u8(248, 100).record();
  atk.skillId = true;
  atk.breakSkill = true;
  atk.skill = &skill;
  atk.stats[0] = 10.0f;
  atk.weaponAttack2 = 20.0f;
  atk.breakPowerAdd = 0.5f;       // base 20.5, not floored
  atk.equipDamageRate = 2.0f;
  // (10 + 20.5) x 2 = 61
  EXPECT_EQ(calcBreakSkillDamageBase(atk, def, 0), 61.0f);
}

// ---------------------------------------------------------------- attack and scale

TEST_F(BattleFormulasTest, AdjustedAttackAndDefence) {
  atk.attack = 150000.0f;
  EXPECT_EQ(calcAdjustedAttack(atk, def, nullptr, 0.0f), 99999.0f);
  EXPECT_EQ(atk.calcAttackRevise, 1) << "revised without a skill";
  atk.attack = 12.75f;
  EXPECT_EQ(calcAdjustedAttack(atk, def, nullptr, 0.0f), 12.0f);
  atk.attack = -5.0f;
  EXPECT_EQ(calcAdjustedAttack(atk, def, nullptr, 0.0f), 0.0f);

  const SKILL_DATA skill = SkillRecord().attack(10, 50).record();
  atk.skillId = true;
  atk.skill = &skill;
  atk.attack = 12.75f;
  atk.attackFactor = 1.0f;
  // (12.75 + 10) x 1.5, not floored
  EXPECT_FLOAT_EQ(calcAdjustedAttack(atk, def, nullptr, 0.0f), 34.125f);
  EXPECT_EQ(atk.calcAttackRevise, 0) << "unrevised with a skill";
  atk.skill = nullptr;
  EXPECT_EQ(calcAdjustedAttack(atk, def, nullptr, 0.0f), 12.0f) << "a skill without record: floored";

  for (const auto& [defence, want] : {std::pair{0.0f, 1.0f}, {7.9f, 7.0f}, {1.0e6f, 99999.0f}}) {
    def.defence = defence;
    EXPECT_EQ(getClampedDefence(def), want) << defence;
  }
}

TEST_F(BattleFormulasTest, DamageScale) {
  BattleCalcRecord().plain().levelMargin(5).scaleGap(0.1f, 0.2f).scaleGapBounds(1.0f, -1.0f).scaleBounds(-3.0f, 20.0f)
      .publish();
  atk.attack = 300.0f;
  def.defence = 100.0f;
  struct Case {
    const char* name;
    uint16_t atkLevel, defLevel;
    bool ignoreDefence, bonus;
    float want;
  };
  const Case cases[] = {
      {"equal levels", 10, 10, false, false, 3.0f},
      {"near: 3 x 0.1", 13, 10, false, false, 3.3f},
      {"far: -6 x 0.2 bounded at -1", 10, 16, false, false, 2.0f},
      {"attacker far above: bounded at +1", 40, 10, false, false, 4.0f},
      {"ignoring defence: upper bound lowered to 10", 10, 10, true, false, 10.0f},
      {"bonus", 10, 10, false, true, 5.5f},
  };
  atk.scaleBonus = 2.5f;
  for (const Case& c : cases) {
    atk.level = c.atkLevel;
    def.level = c.defLevel;
    atk.ignoreDefence = c.ignoreDefence;
    EXPECT_FLOAT_EQ(calcDamageScale(atk, def, c.bonus, nullptr, 0.0f), c.want) << c.name;
  }
  // The lower bound is raised to 0.
  atk.attack = 0.0f;
  atk.ignoreDefence = false;
  atk.level = 10;
  def.level = 16;
  EXPECT_EQ(calcDamageScale(atk, def, false, nullptr, 0.0f), 0.0f);
}

// ---------------------------------------------------------------- damage base and variance

TEST_F(BattleFormulasTest, VarianceBoundsStayFloat32) {
  struct Case {
    float low, high;
    int32_t wantLow, wantHigh;
  };
  // The bounds are truncated from float32 products: never widened.
  for (const Case& c : {Case{0.9f, 1.15f, 90, 115}, Case{0.95f, 1.05f, 95, 104}}) {
    BattleCalcRecord().plain().variance(c.low, c.high, c.high, c.low).publish();
    atk.draws.clear();
    atk.opponent = 0;
    calcDamageBase(atk, def, false, nullptr, 0.0f, 0);
    ASSERT_EQ(atk.draws.size(), 1u);
    EXPECT_EQ(atk.draws[0].first, c.wantLow);
    EXPECT_EQ(atk.draws[0].second, c.wantHigh);
    atk.opponent = 1;
    calcDamageBase(atk, def, false, nullptr, 0.0f, 0);
    ASSERT_EQ(atk.draws.size(), 2u);
    EXPECT_EQ(atk.draws[1].first, c.wantHigh) << "the opponent pair";
    EXPECT_EQ(atk.draws[1].second, c.wantLow);
  }
}

TEST_F(BattleFormulasTest, BreakSkillsGetNeitherVarianceNorScale) {
  const SKILL_DATA breaker = SkillRecord().type(11).record();
  const SKILL_DATA plainSkill = SkillRecord().type(1).record();
  atk.stats[0] = 100.0f;     // plain base 100
  atk.weaponAttack2 = 40.0f; // break base 40
  atk.attack = 500.0f;
  def.defence = 100.0f;      // scale 5
  atk.draw = 50;             // variance 0.5
  struct Case {
    const char* name;
    bool skill, breakSkill;
    const SKILL_DATA* record;
    float want;
    size_t draws;
  };
  const Case cases[] = {
      {"no skill: 100 x 5 x 0.5", false, false, nullptr, 250.0f, 1},
      {"other skill: the same", true, false, &plainSkill, 250.0f, 1},
      {"break skill: 40 x 1 x 1", true, true, &breaker, 40.0f, 0},
  };
  for (const Case& c : cases) {
    atk.skillId = c.skill;
    atk.breakSkill = c.breakSkill;
    atk.skill = c.record;
    atk.draws.clear();
    EXPECT_EQ(calcDamageBase(atk, def, false, nullptr, 0.0f, 0), c.want) << c.name;
    EXPECT_EQ(atk.draws.size(), c.draws) << c.name;
  }
}

TEST_F(BattleFormulasTest, LastHitTerms) {
  const SKILL_DATA skill = SkillRecord().lastHit(20, 100).record();
  atk.skillId = true;
  atk.skill = &skill;
  atk.stats[0] = 30.0f;
  atk.ignoreDefence = true;
  atk.attack = 1.0f; // scale 1
  atk.draw = 100;
  EXPECT_EQ(calcDamageBase(atk, def, false, nullptr, 0.0f, 0), 30.0f);
  atk.lastHit = 1;
  EXPECT_EQ(calcDamageBase(atk, def, false, nullptr, 0.0f, 0), 100.0f) << "(30 + 20) x 2";
  const SKILL_DATA cancel = SkillRecord().lastHit(20, -150).record();
  atk.skill = &cancel;
  EXPECT_EQ(calcDamageBase(atk, def, false, nullptr, 0.0f, 0), 0.0f);
}

// ---------------------------------------------------------------- taken rate

TEST_F(BattleFormulasTest, DamageTakenRate) {
  BattleCalcRecord().plain().teamGuardRate(2.0f, 5.0f).takenBounds(0.0f, 3.0f, 0.25f, 1.5f).publish();
  struct Case {
    const char* name;
    uint8_t defOpponent;
    int32_t attribute;
    bool breakSkill, teamLeader;
    int32_t allies, ability;
    float want;
  };
  const Case cases[] = {
      {"nothing: (100 - 0) x 0.01", 1, 0, false, false, 0, 0, 1.0f},
      {"attribute: resist 10 + 5 + 2 allies", 1, 2, false, false, 2, 0, 0.83f},
      {"break skill: class resists", 1, 0, true, false, 0, 0, 0.6f},
      {"team leader, opponent: 4 x 5 = 20", 1, 0, false, true, 0, 0, 0.8f},
      {"team leader, party: 4 x 2 = 8", 0, 0, false, true, 0, 0, 0.92f},
      {"ability raises the rate", 1, 0, false, false, 0, 30, 1.3f},
      {"opponent upper bound 1.5", 1, 0, false, false, 0, 90, 1.5f},
      {"party upper bound 3", 0, 0, false, false, 0, 90, 1.9f},
  };
  const SKILL_DATA skill = SkillRecord().type(11).element(4).record();
  def.equipResistByKind = 10.0f;
  def.resistByKind = 5.0f;
  def.equipResistByClass = 30.0f;
  def.resistByClass = 10.0f;
  def.teamValue = 4;
  for (const Case& c : cases) {
    def.opponent = c.defOpponent;
    atk.skillAttribute = c.attribute;
    atk.breakSkill = c.breakSkill;
    atk.skill = c.breakSkill ? &skill : nullptr;
    def.teamLeader = c.teamLeader;
    def.readyAllies = c.allies;
    atk.abilityValue = c.ability;
    EXPECT_NEAR(calcDamageTakenRate(atk, def), c.want, 1e-6f) << c.name;
  }
  // Resistance is bounded to [-100, 999] after the defence-rate revision.
  def.opponent = 0;
  atk.breakSkill = false;
  atk.skill = nullptr;
  atk.skillAttribute = 1;
  def.readyAllies = 0;
  atk.abilityValue = 0;
  def.teamLeader = false;
  def.defenceRateAdd = -500.0f;
  EXPECT_NEAR(calcDamageTakenRate(atk, def), 2.0f, 1e-6f);
}

// ---------------------------------------------------------------- final damage

TEST_F(BattleFormulasTest, FinalDamageFactorsAndCaps) {
  atk.stats[0] = 1000.0f;
  atk.ignoreDefence = true;
  atk.attack = 1.0f;
  atk.draw = 100;
  BattleCalcRecord().plain().typeRate(2, 0.5f).finalDamageFactor(2.0f).flaggedDamageFactor(3.0f).kindReduction(1, 20.0f)
      .kindReduction(2, -50.0f).publish();
  struct Case {
    const char* name;
    int32_t type, kind;
    float h;
    bool flag;
    float want;
  };
  const Case cases[] = {
      {"type 1", 1, 0, 0.0f, false, 2000.0f},
      {"type 2 rate 0.5", 2, 0, 0.0f, false, 1000.0f},
      {"type 7: rate 1", 7, 0, 0.0f, false, 2000.0f},
      {"type 0: nothing", 0, 0, 0.0f, false, 0.0f},
      {"flagged", 1, 0, 0.0f, true, 6000.0f},
      {"kind 1: 20 % + h 10 %", 1, 1, 10.0f, false, 1400.0f},
      {"kind 2: a negative reduction keeps it whole", 2, 2, 10.0f, false, 1000.0f},
      {"kind 5: no reduction", 1, 5, 50.0f, false, 2000.0f},
      {"kind 1 with h 90: nothing left", 1, 1, 90.0f, false, 0.0f},
  };
  for (const Case& c : cases)
    EXPECT_EQ(unitFinal(c.type, c.kind, c.h, c.flag), c.want) << c.name;

  // Type 0 gives 0 whatever the caller's factors.
  EXPECT_EQ(calcFinalDamage(atk, def, 5.0f, 7.0f, true, 3.0f, 1, 1, 2.0f, 0, 9.0f, 0.0f, 4.0f, 8.0f, nullptr, 0.0f, 0),
            0.0f);
  // Caller factors multiply.
  EXPECT_EQ(calcFinalDamage(atk, def, 2.0f, 3.0f, false, 0.5f, 0, 0, 2.0f, 1, 1.0f, 0.0f, 1.0f, 0.25f, nullptr, 0.0f,
                            0),
            3000.0f);

  // Caps: 1e8 against an opponent, 999999 against the party.
  atk.stats[0] = 90000.0f;
  def.opponent = 1;
  EXPECT_EQ(calcFinalDamage(atk, def, 1000.0f, 1.0f, false, 1.0f, 0, 0, 1.0f, 1, 1.0f, 0.0f, 1.0f, 1.0f, nullptr, 0.0f,
                            0),
            100000000.0f);
  EXPECT_EQ(calcFinalDamage(atk, def, 1.0f, 1.0f, false, 1.0f, 0, 0, 1.0f, 1, 1.0f, 0.0f, 1.0f, 1.0f, nullptr, 0.0f, 0),
            180000.0f);
  EXPECT_EQ(calcFinalDamage(atk, def, 10.0f, 1.0f, false, 1.0f, 0, 0, 1.0f, 1, 1.0f, 0.0f, 1.0f, 1.0f, nullptr, 0.0f,
                            0),
            1800000.0f);
  def.opponent = 0;
  EXPECT_EQ(calcFinalDamage(atk, def, 1000.0f, 1.0f, false, 1.0f, 0, 0, 1.0f, 1, 1.0f, 0.0f, 1.0f, 1.0f, nullptr, 0.0f,
                            0),
            999999.0f);
}

TEST_F(BattleFormulasTest, BreakTypeFloorRaisesTheTypeFactor) {
  BattleCalcRecord().plain().typeRate(1, 0.1f).typeRate(2, 0.8f).typeRate(3, -1.0f).publish();
  const SKILL_DATA breaker = SkillRecord().type(11).record();
  atk.skillId = true;
  atk.breakSkill = true;
  atk.skill = &breaker;
  atk.weaponAttack2 = 100.0f;
  struct Case {
    uint8_t floorType;
    float want;
  };
  for (const Case& c : {Case{0, 10.0f}, Case{2, 80.0f}, Case{3, 10.0f}, Case{9, 100.0f}}) {
    atk.breakTypeFloor = c.floorType;
    EXPECT_EQ(unitFinal(1), c.want) << int(c.floorType);
  }
  atk.breakSkill = false; // the floor is asked for break skills only
  atk.breakTypeFloor = 2;
  atk.skill = nullptr;
  atk.skillId = false;
  atk.stats[0] = 100.0f;
  atk.ignoreDefence = true;
  atk.attack = 1.0f;
  EXPECT_EQ(unitFinal(1), 10.0f);
}

// ---------------------------------------------------------------- hit chance

TEST_F(BattleFormulasTest, HitChance) {
  BattleCalcRecord().plain().hitBase(50).hitFactors(0.5f, 2.0f, 3.0f).levelMargin(0).hitGap(2, 3).hitGapBounds(10, -10)
      .hitBoundsParty(5, 95).hitBoundsOpponent(1.5f, 99.9f).publish();
  struct Case {
    const char* name;
    float accuracy, evasion, evasion2;
    bool category45;
    uint8_t opponent;
    float s2, d1, d3;
    uint16_t atkLevel, defLevel;
    float want;
  };
  const Case cases[] = {
      {"even", 100, 100, 0, false, 0, 0, 0, 0, 10, 10, 50},
      {"ahead 20 x 0.5", 120, 100, 0, false, 0, 0, 0, 0, 10, 10, 60},
      {"behind, party x 2", 90, 100, 0, false, 0, 0, 0, 0, 10, 10, 30},
      {"behind, opponent x 3", 90, 100, 0, false, 1, 0, 0, 0, 10, 10, 20},
      {"category 45 reads evasion 2 and stat 1", 100, 0, 100, true, 0, 20, 5, 999, 10, 10, 65},
      {"stats 3 apart", 100, 100, 0, false, 0, 20, 0, 17, 10, 10, 53},
      {"level 100 defender: stats x 0.1", 100, 100, 0, false, 0, 40, 0, 10, 100, 100, 53},
      {"defender 2 levels above (far x 3)", 100, 100, 0, false, 0, 0, 0, 0, 10, 12, 44},
      {"attacker far above: bounded at +10", 100, 100, 0, false, 0, 0, 0, 0, 50, 10, 60},
      {"party upper bound", 500, 0, 0, false, 0, 0, 0, 0, 10, 10, 95},
      {"party lower bound", 0, 500, 0, false, 0, 0, 0, 0, 10, 10, 5},
      {"opponent bounds truncated: 99", 500, 0, 0, false, 1, 0, 0, 0, 10, 10, 99},
      {"opponent bounds truncated: 1", 0, 500, 0, false, 1, 0, 0, 0, 10, 10, 1},
  };
  for (const Case& c : cases) {
    atk.accuracy = c.accuracy;
    def.evasion = c.evasion;
    def.evasion2 = c.evasion2;
    def.firstItemCategory45 = c.category45;
    atk.opponent = c.opponent;
    atk.stats[2] = c.s2;
    def.stats[1] = c.d1;
    def.stats[3] = c.d3;
    atk.level = c.atkLevel;
    def.level = c.defLevel;
    EXPECT_EQ(calcHitChance(atk, def), c.want) << c.name;
  }
}

TEST_F(BattleFormulasTest, HitChanceOfASkill) {
  BattleCalcRecord().plain().hitBase(50).hitBounds(0, 100).publish();
  atk.accuracy = 1000.0f;
  const SKILL_DATA capped = SkillRecord().hitCap(30).record();
  atk.skill = &capped;
  EXPECT_EQ(calcHitChance(atk, def), 30.0f) << "the skill's cap";
  const SKILL_DATA bonus = SkillRecord().hitCap(255).hitBonus(7).record();
  atk.skill = &bonus;
  atk.accuracy = 0.0f;
  EXPECT_EQ(calcHitChance(atk, def), 57.0f);
  // Equal bounds: that bound whatever the stats.
  BattleCalcRecord().plain().hitBase(50).hitBounds(42, 42).publish();
  atk.skill = nullptr;
  for (float accuracy : {0.0f, 50.0f, 5000.0f}) {
    atk.accuracy = accuracy;
    for (uint8_t opponent : {0, 1}) {
      atk.opponent = opponent;
      EXPECT_EQ(calcHitChance(atk, def), 42.0f);
    }
  }
}

// ---------------------------------------------------------------- critical chance

TEST_F(BattleFormulasTest, CriticalChance) {
  struct Case {
    const char* name;
    float rate, param5, s2, d3, add, resist, pct;
    uint8_t skillBonus;
    float want;
  };
  const Case cases[] = {
      {"rate 10", 10, 0, 0, 0, 0, 0, 0, 0, 10.0f},
      {"at least 5 from the base part", 0, 0, 0, 0, 0, 0, 0, 0, 5.0f},
      {"base part at most 50", 100, 0, 0, 0, 0, 0, 0, 0, 50.0f},
      {"stats: (30 - 10) / 2 + 10 + skill 4 + param5 1", 10, 1, 30, 10, 0, 0, 0, 4, 25.0f},
      {"revision add 30 minus resist 10", 10, 0, 0, 0, 30, 10, 0, 0, 30.0f},
      {"add bounded at 35", 50, 0, 0, 0, 90, 0, 0, 0, 85.0f},
      {"at most 85", 50, 0, 0, 0, 35, 0, 100, 0, 85.0f},
      {"percent -50", 20, 0, 0, 0, 0, 0, -50, 0, 10.0f},
      {"percent below -100: 0", 50, 0, 0, 0, 35, 0, -101, 0, 0.0f},
      {"negative r moves toward zero with +50 %", 5, 0, 0, 0, 0, 60, 50, 0, 0.0f},
  };
  for (const Case& c : cases) {
    SKILL_DATA skill = SkillRecord().criticalBonus(c.skillBonus).record();
    atk.skill = c.skillBonus != 0 ? &skill : nullptr;
    atk.criticalRate = c.rate;
    atk.equipParam5Sum = c.param5;
    atk.stats[2] = c.s2;
    def.stats[3] = c.d3;
    atk.criticalAdd = c.add;
    def.criticalResist = c.resist;
    atk.criticalPercent = c.pct;
    EXPECT_FLOAT_EQ(calcCriticalChance(atk, def), c.want) << c.name;
  }
}

// ---------------------------------------------------------------- effect chance

TEST_F(BattleFormulasTest, EffectChance) {
  BattleCalcRecord().plain().effectFactors(0.5f, 2.0f, 3.0f).levelMargin(0).effectGap(1, 2).effectGapBounds(-5, 5)
      .effectBounds(100, 0).kind3EffectBounds(10, 60).publish();
  struct Case {
    const char* name;
    float power, resist;
    uint8_t opponent;
    float s5, d1;
    uint16_t atkLevel, defLevel;
    float stageBonus;
    int32_t kind;
    float base, sideFactor;
    float want;
  };
  const Case cases[] = {
      {"base only, not floored", 0, 0, 0, 0, 0, 10, 10, 0.0f, 1, 12.5f, 1.0f, 12.5f},
      {"power ahead: 7 x 0.5 floored", 7, 0, 0, 0, 0, 10, 10, 0.0f, 1, 10.0f, 1.0f, 13.0f},
      {"behind, party x 2", 0, 5, 0, 0, 0, 10, 10, 0.0f, 1, 20.0f, 1.0f, 10.0f},
      {"behind, opponent x 3", 0, 5, 1, 0, 0, 10, 10, 0.0f, 1, 20.0f, 1.0f, 5.0f},
      {"stats", 0, 0, 0, 30, 10, 10, 10, 0.0f, 1, 0.0f, 1.0f, 20.0f},
      {"level gap bounded at 5", 0, 0, 0, 0, 0, 30, 10, 0.0f, 1, 0.0f, 1.0f, 5.0f},
      {"stage bonus", 0, 0, 0, 0, 0, 10, 10, 0.5f, 1, 20.0f, 1.0f, 30.0f},
      {"bounds either order", 0, 0, 0, 0, 0, 10, 10, 0.0f, 1, 250.0f, 1.0f, 100.0f},
      {"kind 3 scaled by the side factor", 0, 0, 0, 0, 0, 10, 10, 0.0f, 3, 50.0f, 0.5f, 25.0f},
      {"kind 3 bounds", 0, 0, 0, 0, 0, 10, 10, 0.0f, 3, 90.0f, 1.0f, 60.0f},
      {"kind 3 lower bound", 0, 0, 0, 0, 0, 10, 10, 0.0f, 3, 2.0f, 1.0f, 10.0f},
  };
  for (const Case& c : cases) {
    atk.effectPower = c.power;
    def.effectResist = c.resist;
    atk.opponent = c.opponent;
    atk.stats[5] = c.s5;
    def.stats[1] = c.d1;
    atk.level = c.atkLevel;
    def.level = c.defLevel;
    atk.stageBonus = c.stageBonus;
    def.sideDamageFactor = c.sideFactor;
    EXPECT_FLOAT_EQ(calcEffectChance(atk, def, c.kind, c.base), c.want) << c.name;
  }
}

// Every formula reads a tuned block once it is published.
TEST_F(BattleFormulasTest, TunedConstantsTakeEffect) {
  atk.accuracy = 1000.0f;
  BattleCalcRecord().plain().hitBounds(0, 70).publish();
  EXPECT_EQ(calcHitChance(atk, def), 70.0f);
  BattleCalcRecord().plain().hitBounds(0, 80).publish();
  EXPECT_EQ(calcHitChance(atk, def), 80.0f);
}

} // namespace
