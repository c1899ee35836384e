// The battle formulas over views bound from test characters: the draws they
// make from the attacker's counter, the caps by the defender's side and the
// edge cases that involve the views' own answers.
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "game/battle/battle_calc.h"
#include "game/battle/battle_param.h"
#include "game/battle/testsupport/battle_calc_record.h"
#include "game/battle/testsupport/final_damage_reference.h"
#include "game/battle/testsupport/skill_record.h"
#include "game/character/chr_base.h"
#include "game/character/chr_static.h"
#include "game/character/testsupport/test_chr.h"

namespace {

using namespace BattleCalc;

class BattleFormulasViewTest : public ::testing::Test {
protected:
  void SetUp() override {
    BattleCalcRecord().plain().variance(0.9f, 1.1f, 0.9f, 1.1f).publish();
    setStatusCalcBlock(nullptr);
  }
  void TearDown() override { BattleCalcRecord().publish(); }

  CTestChr& make(uint32_t charaId, int32_t side) {
    cells.push_back(std::make_unique<CChrBase*>(nullptr));
    chars.push_back(std::make_unique<CTestChr>(cells.back().get(), charaId << 16));
    return chars.back()->withSide(side);
  }
  float unitFinal(CAtkChara& atk, CDefChara& def, int32_t type = 1) {
    return calcFinalDamage(atk, def, 1.0f, 1.0f, false, 1.0f, 0, 0, 1.0f, type, 1.0f, 0.0f, 1.0f, 1.0f, nullptr, 0.0f,
                           0);
  }

  CChrStatic table;
  CSkillDataRegistry skills;
  CSkillDataScope scope{&skills};
  std::vector<std::unique_ptr<CChrBase*>> cells;
  std::vector<std::unique_ptr<CTestChr>> chars;
};

TEST_F(BattleFormulasViewTest, EqualStatsAndNoWeaponGiveAPlainBaseOfZero) {
  CTestChr& a = make(1, CChrBase::kSideParty).withLevel(10).withStats({50, 0, 0, 0, 0, 0, 0});
  CTestChr& d = make(2, CChrBase::kSideEnemy).withLevel(10).withStats({0, 50, 0, 0, 0, 0, 0});
  CAtkChara atk(a.ref(), 0);
  CDefChara def(d.ref());
  EXPECT_EQ(calcPlainDamageBase(atk, def, 0), 0.0f);
  EXPECT_EQ(calcPlainDamageBase(atk, def, -1), 0.0f);
}

TEST_F(BattleFormulasViewTest, EveryAttackDrawsOnceAndBreakSkillsNever) {
  SkillRecord().type(11).addTo(skills, 700);
  SkillRecord().type(1).addTo(skills, 701);
  CTestChr& a = make(1, CChrBase::kSideParty).withLevel(10).withStats({500, 0, 0, 0, 0, 0, 0});
  CTestChr& d = make(2, CChrBase::kSideEnemy).withLevel(10).withStats({0, 10, 0, 0, 0, 0, 0});
  struct Case {
    const char* name;
    uint16_t skillId;
    uint32_t draws;
  };
  for (const Case& c : {Case{"no skill", 0, 1}, Case{"other skill", 701, 1}, Case{"break skill", 700, 0}}) {
    a.random().counter = 40;
    CAtkChara atk(a.ref(), c.skillId);
    CDefChara def(d.ref());
    unitFinal(atk, def);
    EXPECT_EQ(a.randomCounter(), 40u + c.draws) << c.name;
    calcHitChance(atk, def);
    calcCriticalChance(atk, def);
    calcEffectChance(atk, def, 1, 10.0f);
    EXPECT_EQ(a.randomCounter(), 40u + c.draws) << c.name << ": the chances draw nothing";
  }
}

TEST_F(BattleFormulasViewTest, TheSameCounterGivesTheSameDamage) {
  CTestChr& a = make(1, CChrBase::kSideParty).withLevel(10).withStats({500, 0, 0, 0, 0, 0, 0});
  CTestChr& d = make(2, CChrBase::kSideEnemy).withLevel(10).withStats({0, 10, 0, 0, 0, 0, 0});
  CAtkChara atk(a.ref(), 0);
  CDefChara def(d.ref());
  std::vector<float> first;
  a.random().counter = 0;
  for (int32_t i = 0; i < 50; ++i)
    first.push_back(unitFinal(atk, def));
  a.random().counter = 0;
  for (int32_t i = 0; i < 50; ++i)
    EXPECT_EQ(unitFinal(atk, def), first[static_cast<size_t>(i)]) << i;
  // The draws vary the damage within the variance's 0.9 to 1.1.
  float low = first[0], high = first[0];
  for (float damage : first) {
    low = damage < low ? damage : low;
    high = damage > high ? damage : high;
  }
  EXPECT_GT(low, 0.0f);
  EXPECT_LT(low, high);
  EXPECT_LE(high, low * (1.1f / 0.9f) + 1.0f);
}

TEST_F(BattleFormulasViewTest, ThePartySideNeverTakesMoreThan999999) {
  const ScopedPlayerParty partySide1({});
  CTestChr& a = make(1, CChrBase::kSideEnemy).withLevel(10).withStats({1000000, 0, 0, 0, 0, 0, 0});
  CTestChr& partyMember = make(2, CChrBase::kSideParty).withLevel(10);
  CTestChr& enemy = make(3, CChrBase::kSideEnemy).withLevel(10);
  CAtkChara atk(a.ref(), 0);
  CDefChara toParty(partyMember.ref());
  CDefChara toEnemy(enemy.ref());
  ASSERT_EQ(static_cast<const IDefBase&>(toParty).isOpponentSide(), 0);
  ASSERT_EQ(static_cast<const IDefBase&>(toEnemy).isOpponentSide(), 1);
  const auto big = [&](CDefChara& def) {
    return calcFinalDamage(atk, def, 1000.0f, 1.0f, false, 1.0f, 0, 0, 1.0f, 1, 1.0f, 0.0f, 1.0f, 1.0f, nullptr, 0.0f,
                           0);
  };
  EXPECT_EQ(big(toParty), 999999.0f);
  EXPECT_EQ(big(toEnemy), 100000000.0f);
  EXPECT_EQ(unitFinal(atk, toEnemy, 0), 0.0f) << "damage type 0";
}

} // namespace

// The benchmark's reference twin computes what the formula computes over the
// same characters, draw for draw.
TEST_F(BattleFormulasViewTest, TheReferenceArithmeticAgreesWithTheFormula) {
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
  // Revision entries on the ids the plain attack revises (stat 0, stat 1, the
  // progress attack) in two layers each; the conditional revisions pick none.
  CHR_PARAM_REVISE_ENTRY plus{};
  plus.pair[0] = {25.0f, 10.0f};
  plus.pair[1] = {-5.0f, 0.0f};
  CHR_PARAM_REVISE_ENTRY minus{};
  minus.pair[0] = {0.0f, -20.0f};
  CTestChr& a = make(1, CChrBase::kSideParty).withLevel(37).withStats({812, 90, 70, 40, 30, 20, 10});
  a.withRevision(0, plus).withRevision(0, minus, 3).withRevision(11, plus, 2);
  CTestChr& d = make(2, CChrBase::kSideEnemy).withLevel(41).withStats({300, 455, 60, 50, 40, 30, 20});
  d.withRevision(1, minus).withRevision(1, plus, 5);
  CAtkChara atk(a.ref(), 0);
  CDefChara def(d.ref());
  uint32_t counter = 1234;
  PlainAttacker pa;
  PlainDefender pd;
  snapshotPlainHit(atk, def, 0, &atk.param.param.revise, &def.param.param.revise, &counter, &pa, &pd);
  a.random().counter = 1234;
  float lowest = 1.0e9f, highest = 0.0f;
  for (int32_t i = 0; i < 1000; ++i) {
    const float want = referenceFinalDamage(*liveConstants(), pa, pd);
    ASSERT_EQ(unitFinal(atk, def), want) << i;
    lowest = want < lowest ? want : lowest;
    highest = want > highest ? want : highest;
  }
  EXPECT_EQ(a.randomCounter(), counter);
  EXPECT_GT(lowest, 0.0f);
  EXPECT_LT(lowest, highest);
}
