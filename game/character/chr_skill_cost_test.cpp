// Action costs, the usable-skill lists and skill levels of a character.
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <random>
#include <vector>

#include "game/battle/skill_lists.h"
#include "game/battle/testsupport/skill_list_fixture.h"
#include "game/battle/testsupport/skill_record.h"
#include "game/character/chr_base.h"
#include "game/character/chr_controller.h"
#include "game/character/testsupport/test_chr.h"
#include "game/data/game_constants.h"
#include "game/data/info_message.h"
#include "game/data/limited_value.h"
#include "game/ui/game_option_flags.h"

namespace {

constexpr uint16_t kChara = 7;
constexpr uint32_t kStyle = 3;
// Skills of the fixture.
constexpr uint16_t kPlain = 1201, kMagic = 1301, kUpgrade = 1302, kGroupA = 1401, kStance = 1501, kBuffed = 1601;
constexpr uint16_t kRequiredBuff = 30001, kReserveBuff = 30201, kReserveBuffB = 30202;

class ChrSkillCost : public ::testing::Test {
protected:
  void SetUp() override {
    SkillRecord().id(kPlain).costs(40, 30).group(5, 1).addTo(m_skills, kPlain);
    SkillRecord().id(kMagic).skillClass(3).costs(20, 10).chargeValue(100).effect(0, kReserveBuff)
        .upgrade(0, kUpgrade).addTo(m_skills, kMagic);
    SkillRecord().id(kUpgrade).skillClass(3).costs(5, 4).chargeValue(20).effect(0, kReserveBuffB)
        .addTo(m_skills, kUpgrade);
    SkillRecord().id(kGroupA).skillClass(1).type(2).costs(40, 0).addTo(m_skills, kGroupA);
    SkillRecord().id(kStance).flags(SkillField::kFlagStance).addTo(m_skills, kStance);
    SkillRecord().id(kBuffed).requiredBuff(kRequiredBuff).addTo(m_skills, kBuffed);
    BUFF_DATA required;
    required.id = kRequiredBuff;
    registerBuffRecord(required);
    chr = std::make_unique<CTestChr>(&m_cell, uint32_t{kChara} << 16);
    chr->withGaugePair(1000, 1000);
    chr->param.param.poolB = 1000;
    chr->param.param.poolBMax = 1000;
    chr->weaponStyle = kStyle;
    chr->humanModel = true;
    lists.weaponStyle(kChara, kStyle);
  }
  void TearDown() override {
    chr.reset();
    setGameOptionFlags(0);
    gameConstants().boostModeRate = 1.0f;
    clearBuffData();
  }
  const SKILL_DATA* skill(uint16_t id) const { return m_skills.find(id); }
  // payActionCost with the mask; the costs land in gauge and point (-1 when not written).
  bool pay(uint16_t id, uint8_t mask, bool notify = false, float gaugeRate = 1.0f, uint8_t mode = 1,
           int32_t limit = 0) {
    gauge = point = -1;
    return chr->payActionCost(skill(id), notify, &mask, &gauge, &point, gaugeRate, 1.0f, mode, limit);
  }

  CSkillDataRegistry m_skills;
  CSkillDataScope m_scope{&m_skills};
  SkillListFixture lists;
  SkillRefusalRecorder refusals;
  CChrBase* m_cell = nullptr;
  std::unique_ptr<CTestChr> chr;
  int32_t gauge = -1;
  int32_t point = -1;
};

TEST_F(ChrSkillCost, CostMasksDecideWhatIsComputedAndWhatMayRefuse) {
  struct Case {
    uint8_t mask;
    int32_t poolA, poolB;
    bool passes;
    int32_t gauge, point;
  };
  const Case cases[] = {
      {0x3F, 1000, 1000, true, 40, 30},
      {0x01, 10, 10, true, 40, 0},    // computed, never refused
      {0x02, 10, 10, true, 0, 30},
      {0x03, 0, 0, true, 40, 30},
      {0x08, 39, 1000, false, -1, -1}, // pool A short
      {0x08, 40, 0, true, 40, 0},
      {0x10, 0, 29, false, -1, -1},    // pool B short
      {0x10, 0, 30, true, 0, 30},
      {0x00, 0, 0, true, 0, 0},        // only the stance, buff and reserve checks
  };
  for (const Case& c : cases) {
    chr->param.param.hp2 = c.poolA;
    chr->param.param.poolB = c.poolB;
    EXPECT_EQ(pay(kPlain, c.mask), c.passes) << int(c.mask);
    EXPECT_EQ(gauge, c.gauge) << int(c.mask);
    EXPECT_EQ(point, c.point) << int(c.mask);
  }
  EXPECT_FALSE(chr->payActionCost(nullptr, false, nullptr, nullptr, nullptr, 1.0f, 1.0f, 1, 0));
  EXPECT_TRUE(refusals.told.empty()) << "nothing is told without notify";
  EXPECT_EQ(refusals.sounds, 0);
}

TEST_F(ChrSkillCost, CostFreePassesEverythingAndReportsNoCosts) {
  chr->param.param.hp2 = 0;
  chr->param.param.poolB = 0;
  chr->costFree = 1;
  EXPECT_TRUE(pay(kPlain, 0x3F, true));
  EXPECT_EQ(gauge, 0);
  EXPECT_EQ(point, 0);
  EXPECT_TRUE(refusals.told.empty());
}

TEST_F(ChrSkillCost, ShortfallsAreToldOnlyWithNotify) {
  chr->param.param.poolB = 5;
  EXPECT_FALSE(pay(kPlain, 0x10, true));
  ASSERT_EQ(refusals.told.size(), 1u);
  EXPECT_EQ(refusals.told[0].id, 1501);
  EXPECT_EQ(refusals.told[0].values[0], 30);
  EXPECT_EQ(refusals.told[0].values[1], -1);
  EXPECT_EQ(refusals.sounds, 1);

  // The gauge message by the skill: class-1 group-A 1518, class 3 1519, else 1500.
  struct Case {
    uint16_t skill;
    int32_t message;
    int32_t value0, value1;
  };
  const Case cases[] = {{kGroupA, 1518, static_cast<int32_t>(chr->getKey()), kGroupA},
                        {kMagic, 1519, static_cast<int32_t>(chr->getKey()), kMagic},
                        {kPlain, 1500, 41, -1}};
  chr->param.param.hp2 = 0;
  for (const Case& c : cases) {
    refusals.clear();
    EXPECT_FALSE(chr->checkGaugeCost(41, true, skill(c.skill)));
    ASSERT_EQ(refusals.told.size(), 1u) << c.skill;
    EXPECT_EQ(refusals.told[0].id, c.message);
    EXPECT_EQ(refusals.told[0].values[0], c.value0);
    EXPECT_EQ(refusals.told[0].values[1], c.value1);
  }
  EXPECT_TRUE(chr->checkGaugeCost(0, true, skill(kPlain)));
}

TEST_F(ChrSkillCost, PointCostFollowsRevision61) {
  EXPECT_TRUE(pay(kPlain, 0x02));
  EXPECT_EQ(point, 30) << "rate 1.0 and the default pair leave the record's cost";
  CHR_PARAM_REVISE_ENTRY e{};
  e.pair[0].percent = 50.0f;
  e.pair[0].value = 1.0f;
  chr->withRevision(61, e);
  EXPECT_TRUE(pay(kPlain, 0x02));
  EXPECT_EQ(point, 46) << "(30 + 1) x 1.5 truncated";
}

// The point cost skips the double arithmetic for a zero pair and both costs
// skip the float product at rate 1: random costs, rates (with non-finite
// ones) and pairs (zero, signed zeros, small and below -100 %) against the
// plain rules.
TEST_F(ChrSkillCost, PointCostShortcutAgreesWithThePlainRule) {
  std::mt19937 random(2024);
  const float rates[] = {1.0f, 0.5f, 1.25f, 0.0f, -1.0f, 3.0e9f, std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()};
  const float values[] = {0.0f, -0.0f, 1.0f, -7.5f, 40.0f};
  const float percents[] = {0.0f, -0.0f, 50.0f, -100.0f, -150.0f, 12.5f};
  for (int32_t round = 0; round < 300; ++round) {
    CHR_PARAM_REVISE_ENTRY e{};
    const bool zero = round % 3 == 0;
    e.pair[0].value = zero ? values[random() % 2] : values[random() % 5];
    e.pair[0].percent = zero ? percents[random() % 2] : percents[random() % 6];
    chr->withRevision(61, e);
    const auto cost = static_cast<int16_t>(static_cast<int32_t>(random() % 2001) - 1000);
    const auto gaugeCost = static_cast<int16_t>(static_cast<int32_t>(random() % 65536) - 32768);
    m_skills.add(kPlain, SkillRecord().id(kPlain).costs(gaugeCost, cost).group(5, 1).record());
    const float rate = rates[random() % 9];
    const uint8_t mask = 0x02;
    int32_t paid = -1;
    ASSERT_TRUE(chr->payActionCost(skill(kPlain), false, &mask, nullptr, &paid, 1.0f, rate, 1, 0));
    const RevisionPair pair = chr->getRevisedPair(61, 0.0f);
    EXPECT_EQ(paid, truncFloatToInt32(applyRevision(static_cast<float>(cost) * rate, pair)))
        << "cost " << cost << " rate " << rate << " pair " << pair.value << "/" << pair.percent;
    int32_t raw = -1;
    EXPECT_EQ(chr->calcGaugeCost(skill(kPlain), rate, 1, 0, &raw),
              truncFloatToInt32(static_cast<float>(gaugeCost) * rate))
        << "gauge cost " << gaugeCost << " rate " << rate;
  }
}

TEST_F(ChrSkillCost, GaugeShortfallIsJudgedOnTheRawCost) {
  // Condition 215 in mode 0 with revision 241 over the limit doubles the
  // reported cost; the pool is tested against the cost without it.
  CHR_PARAM_REVISE_ENTRY e{};
  e.pair[0].value = 10.0f;
  e.pair[0].percent = 100.0f;
  chr->withRevision(241, e);
  chr->withCondition(215);
  chr->param.param.hp2 = 50;
  EXPECT_TRUE(pay(kPlain, 0x09, false, 1.0f, 0, 5));
  EXPECT_EQ(gauge, 80);
  int32_t raw = 0;
  EXPECT_EQ(chr->reviseGaugeCost(40, 0, false, 5, &raw, false), 80);
  EXPECT_EQ(raw, 40);
  EXPECT_EQ(chr->reviseGaugeCost(40, 0, false, 10, &raw, false), 40) << "not over the limit";
  EXPECT_EQ(chr->reviseGaugeCost(40, 1, false, 5, &raw, false), 40) << "mode 1 never counts as over";
  chr->param.param.hp2 = 39;
  EXPECT_FALSE(pay(kPlain, 0x09, false, 1.0f, 0, 5));
}

TEST_F(ChrSkillCost, GaugeRevisionGroupsTakeTheirConditions) {
  CHR_PARAM_REVISE_ENTRY minus50{};
  minus50.pair[0].percent = -50.0f;
  CHR_PARAM_REVISE_ENTRY plus10{};
  plus10.pair[0].value = 10.0f;
  chr->withRevision(60, minus50).withRevision(115, plus10).withRevision(123, plus10).withRevision(308, plus10);
  int32_t raw = 0;
  struct Case {
    int32_t condition;
    bool groupA, groupB;
    int32_t expected;
  };
  const Case cases[] = {
      {100, false, false, 50},  // 100 x 0.5
      {225, true, false, 110},
      {225, false, false, 100}, // the group flag is missing
      {260, false, true, 110},
      {259, false, true, 110},
      {259, true, false, 100},
  };
  for (const Case& c : cases) {
    chr->setCondition(c.condition, true);
    EXPECT_EQ(chr->reviseGaugeCost(100, 1, c.groupA, 0, &raw, c.groupB), c.expected) << c.condition;
    EXPECT_EQ(raw, c.expected);
    chr->setCondition(c.condition, false);
  }
}

TEST_F(ChrSkillCost, GaugeRateTakesBoostControllerAndAssist) {
  CTestController player(CChrControllerBase::kKindPlayer);
  player.boostMode = true;
  player.gaugeCostRate = 0.5f;
  chr->controller = &player;
  gameConstants().boostModeRate = 3.0f;
  EXPECT_TRUE(pay(kPlain, 0x01));
  EXPECT_EQ(gauge, 20) << "no manager: no local player to ask for boost mode; the controller's rate 0.5";
  chr->controller = nullptr;

  struct Case {
    uint32_t options;
    int8_t assist;
    int32_t gauge;
  };
  const Case cases[] = {{0, 0, 80}, {kGameOptionWeaponSkillAssist, 0, 0}, {kGameOptionWeaponSkillAssist, 1, 40},
                        {kGameOptionWeaponSkillAssist, 2, 80}, {kGameOptionWeaponSkillAssist, -1, 80}};
  for (const Case& c : cases) {
    setGameOptionFlags(c.options);
    chr->assistByte = c.assist;
    EXPECT_TRUE(pay(kPlain, 0x01, false, 2.0f));
    EXPECT_EQ(gauge, c.gauge) << int(c.assist);
  }
}

TEST_F(ChrSkillCost, UpgradesCountOnTheLocalSideOnly) {
  lists.learn(kChara, kStyle, kMagic, 1, 0x01);
  EXPECT_EQ(chr->getSkillLevel(kMagic), 1);
  CTestController player(CChrControllerBase::kKindPlayer);
  chr->controller = &player;
  EXPECT_TRUE(pay(kMagic, 0x03));
  EXPECT_EQ(gauge, 25);
  EXPECT_EQ(point, 14);
  chr->controller = nullptr;
  ASSERT_EQ(chr->getSideRelation(0), 2);
  EXPECT_TRUE(pay(kMagic, 0x03));
  EXPECT_EQ(gauge, 20);
  EXPECT_EQ(point, 10);
}

TEST_F(ChrSkillCost, ReserveRefusesNegativeBuffSumsBeyondIt) {
  // The type-201 values: the skill's -30, and with the upgrade unlocked -14.6
  // twice, each step truncated (-14, then -28).
  struct Case {
    float skillValue, upgradeValue;
    uint8_t levelMask;
    float reserve;
    bool passes;
  };
  const Case cases[] = {
      {-30.0f, 0.0f, 0, 29.9f, false}, {-30.0f, 0.0f, 0, 30.0f, true},   {-14.6f, -14.6f, 1, 28.0f, true},
      {-14.6f, -14.6f, 1, 27.9f, false}, {-14.6f, -14.6f, 0, 14.0f, true}, {10.0f, 0.0f, 0, -5.0f, true},
  };
  CTestController player(CChrControllerBase::kKindPlayer);
  chr->controller = &player;
  for (const Case& c : cases) {
    BUFF_DATA a;
    a.id = kReserveBuff;
    a.type = 201;
    a.value = c.skillValue;
    registerBuffRecord(a);
    BUFF_DATA b = a;
    b.id = kReserveBuffB;
    b.value = c.upgradeValue;
    registerBuffRecord(b);
    lists.clear();
    lists.weaponStyle(kChara, kStyle);
    lists.learn(kChara, kStyle, kMagic, 1, c.levelMask);
    player.reserveValue = c.reserve;
    refusals.clear();
    EXPECT_EQ(pay(kMagic, 0x00, true), c.passes) << c.skillValue << " " << c.reserve;
    if (!c.passes) {
      ASSERT_EQ(refusals.told.size(), 1u);
      EXPECT_EQ(refusals.told[0].id, 1531);
      EXPECT_EQ(refusals.told[0].values[0], static_cast<int32_t>(chr->getKey()));
      EXPECT_EQ(refusals.told[0].values[1], kMagic);
    }
  }
  chr->controller = nullptr;
  player.reserveValue = 0.0f;
  EXPECT_TRUE(pay(kMagic, 0x00)) << "only a player-controlled character keeps a reserve";
}

TEST_F(ChrSkillCost, StanceRequiredBuffAndCooldown) {
  EXPECT_FALSE(pay(kStance, 0x00));
  chr->partTable[0].word0 = 45u << 16;
  EXPECT_TRUE(pay(kStance, 0x00));

  EXPECT_FALSE(pay(kBuffed, 0x00));
  ASSERT_TRUE(chr->buff.addBuff(kRequiredBuff));
  EXPECT_TRUE(pay(kBuffed, 0x00));

  ASSERT_TRUE(chr->coolList.start(9, kPlain, 45.0f));
  EXPECT_TRUE(pay(kPlain, 0x1F)) << "bit 5 asks for the cool-down";
  EXPECT_FALSE(pay(kPlain, 0x3F, true));
  ASSERT_EQ(refusals.told.size(), 1u);
  EXPECT_EQ(refusals.told[0].id, 1503);
  EXPECT_EQ(refusals.told[0].values[0], 1);
  chr->humanModel = false;
  EXPECT_TRUE(pay(kPlain, 0x3F)) << "cool-downs apply to humanoid models only";
}

TEST_F(ChrSkillCost, WhoPaysAndWhoCoolsDown) {
  CTestController chain(CChrControllerBase::kKindChain);
  struct Case {
    bool chain, human;
    uint8_t byte29, noCost, costFree;
    bool pays, cools;
  };
  const Case cases[] = {
      {false, true, 0, 0, 0, true, true},   {true, true, 0, 0, 0, false, false}, {false, false, 1, 0, 0, false, false},
      {false, true, 1, 0, 0, true, true},   {false, false, 0, 0, 0, true, false}, {false, true, 0, 1, 0, false, true},
      {false, true, 0, 0, 1, true, false},
  };
  for (const Case& c : cases) {
    chr->controller = c.chain ? &chain : nullptr;
    chr->humanModel = c.human;
    chr->settingRecord.bytes[29] = c.byte29;
    chr->setting = &chr->settingRecord;
    chr->noCost = c.noCost;
    chr->costFree = c.costFree;
    EXPECT_EQ(chr->paysActionCosts(), c.pays) << &c - cases;
    EXPECT_EQ(chr->isCooldownApplied(), c.cools) << &c - cases;
  }
  chr->controller = nullptr;
}

TEST_F(ChrSkillCost, SkillLevelAndHasSkill) {
  lists.learn(kChara, kStyle, kMagic, 1, 0x05);
  lists.learn(kChara, kStyle, kPlain, 0, 0x05);
  EXPECT_EQ(chr->getSkillLevel(kMagic), 5);
  EXPECT_EQ(chr->getSkillLevel(kPlain), 0) << "class-3 skills only";
  EXPECT_EQ(chr->getSkillLevel(999), 0);
  chr->remote = true;
  EXPECT_EQ(chr->getSkillLevel(kMagic), 0);
  chr->remote = false;

  CTestController player(CChrControllerBase::kKindPlayer);
  chr->controller = &player;
  EXPECT_TRUE(chr->hasSkill(kMagic)) << "learned with state 1";
  EXPECT_FALSE(chr->hasSkill(kPlain)) << "listed with state 0";
  chr->extraSkillIds[2] = kPlain;
  EXPECT_TRUE(chr->hasSkill(kPlain));
  EXPECT_FALSE(chr->hasSkill(0));
  chr->assistByte = 0;
  setGameOptionFlags(kGameOptionWeaponSkillAssist);
  EXPECT_TRUE(chr->hasSkill(kGroupA));
  chr->assistByte = -1;
  EXPECT_FALSE(chr->hasSkill(kGroupA));
  setGameOptionFlags(0);

  // The other side asks the skill set of the chara and style.
  chr->controller = nullptr;
  ASSERT_EQ(chr->getSideRelation(0), 2);
  chr->withLevel(20);
  lists.skillSetEntry(kChara, kStyle, 0, kGroupA, 2, 21);
  EXPECT_FALSE(chr->hasSkill(kGroupA));
  chr->withLevel(21);
  EXPECT_TRUE(chr->hasSkill(kGroupA));
}

TEST_F(ChrSkillCost, ChargeValueAddsUnlockedUpgrades) {
  EXPECT_EQ(chr->calcChargeValue(nullptr, 1.0f), 0);
  EXPECT_EQ(chr->calcChargeValue(skill(kMagic), 1.5f), 150);
  lists.learn(kChara, kStyle, kMagic, 1, 0x01);
  EXPECT_EQ(chr->calcChargeValue(skill(kMagic), 1.5f), 180);
}

// ---- Usable-skill lists ----------------------------------------------------------

class ChrUsableSkills : public ChrSkillCost {
protected:
  const SKILL_DATA* add(uint16_t id, uint16_t group, uint16_t tier, uint8_t kind = 0, int16_t gaugeCost = 0) {
    SkillRecord r;
    r.id(id).group(group, tier).kind(kind).costs(gaugeCost, 0);
    if (kind != 0)
      r.effect(0, 1);
    return r.addTo(m_skills, id);
  }
  static CHR_SKILL_SET_ENTRY entry(const SKILL_DATA* record, int32_t kind = 1, int32_t level = 0) {
    return CHR_SKILL_SET_ENTRY{record, kind, level};
  }
  int32_t collect(const SKILL_DATA** out, int32_t capacity, int32_t group, int32_t tier = 0, int32_t kind = 15,
                  bool costs = false, bool levels = false, uint32_t chara = 0) {
    return chr->collectUsableSkills(out, capacity, group, tier, false, kind, costs, levels, chara);
  }
};

TEST_F(ChrUsableSkills, EachSkillOnceAndOnlyTheTopTierCopiedOut) {
  const SKILL_DATA* a = add(2001, 8, 1);
  const SKILL_DATA* b = add(2002, 8, 2);
  const SKILL_DATA* c = add(2003, 8, 2);
  chr->skillSetList = &lists.pages({{entry(a), entry(b)}, {}, {entry(c), entry(b)}});
  EXPECT_EQ(collect(nullptr, 0, 8), 3) << "the duplicate in page 2 counts once";
  const SKILL_DATA* out[4] = {};
  ASSERT_EQ(collect(out, 4, 8), 2);
  EXPECT_EQ(out[0], b);
  EXPECT_EQ(out[1], c);
  ASSERT_EQ(collect(out, 1, 8), 1);
  EXPECT_EQ(out[0], b);
  EXPECT_EQ(collect(out, 4, 9), 0);
  chr->skillSetList = nullptr;
  EXPECT_EQ(collect(out, 4, 8), 0);
}

TEST_F(ChrUsableSkills, FiltersByKindTierLevelCostsAndPage) {
  const SKILL_DATA* plain = add(2101, 8, 1);
  const SKILL_DATA* kind1 = add(2102, 8, 1, 1);
  const SKILL_DATA* kind13 = add(2103, 8, 1, 13);
  const SKILL_DATA* tier3 = add(2104, 8, 3);
  const SKILL_DATA* levelled = add(2105, 8, 1);
  const SKILL_DATA* costly = add(2106, 8, 1, 0, 900);
  const SKILL_DATA* otherPage = add(2107, 8, 1);
  SkillRecord().id(2108).group(8, 1).kind(1).addTo(m_skills, 2108); // kind 1 without an effect
  const SKILL_DATA* unlinked = m_skills.find(2108);
  chr->skillSetList = &lists.pages({{entry(plain), entry(kind1), entry(kind13), entry(tier3), entry(levelled, 2, 30),
                                     entry(costly), entry(unlinked)},
                                    {entry(otherPage)}});
  chr->withLevel(29);
  chr->param.param.hp2 = 500;
  struct Case {
    int32_t kind, tier;
    bool costs, levels;
    uint32_t chara;
    int32_t expected;
  };
  const Case cases[] = {
      {15, 0, false, false, 0, 7},
      {1, 0, false, false, 0, 2},     // kind 1 takes kind 13; the unlinked record drops
      {13, 0, false, false, 0, 1},
      {0, 0, false, false, 0, 4},
      {15, 2, false, false, 0, 6},    // tiers up to 2 (not exact)
      {15, 0, true, false, 0, 6},     // 900 is above pool A
      {15, 0, false, true, 0, 6},     // level 30 needed
      {15, 0, false, false, 99, 1},   // another chara: page 1 instead of page 0
  };
  for (const Case& c : cases)
    EXPECT_EQ(collect(nullptr, 0, 8, c.tier, c.kind, c.costs, c.levels, c.chara), c.expected) << &c - cases;
  EXPECT_EQ(chr->collectUsableSkills(nullptr, 0, 8, 1, true, 15, false, false, 0), 6) << "exact tier 1";
  chr->fixedSkills = 1;
  EXPECT_EQ(collect(nullptr, 0, 8, 0, 15, false, true), 6) << "fixed skills: kind-1 entries only";
  chr->humanModel = false;
  chr->settingRecord.bytes[29] = 1;
  chr->setting = &chr->settingRecord;
  EXPECT_EQ(collect(nullptr, 0, 8, 0, 15, true), 7) << "a cost-exempt body checks no costs";
}

TEST_F(ChrUsableSkills, MultiFormTakesAnyGroupAndStopsAt137) {
  std::vector<CHR_SKILL_SET_ENTRY> many;
  for (uint16_t i = 0; i < 150; ++i)
    many.push_back(entry(add(static_cast<uint16_t>(3000 + i), static_cast<uint16_t>(10 + i % 3), 1)));
  chr->skillSetList = &lists.pages({many});
  const int32_t groups[] = {10, 12};
  EXPECT_EQ(chr->collectUsableSkillsMulti(nullptr, 0, groups, 2, 0, false, 15, false, false, 0, 0), 100);
  EXPECT_EQ(chr->collectUsableSkillsMulti(nullptr, 0, groups, 0, 0, false, 15, false, false, 0, 0), 0);
  const int32_t all[] = {10, 11, 12};
  const SKILL_DATA* out[140] = {};
  EXPECT_EQ(chr->collectUsableSkillsMulti(out, 140, all, 3, 0, false, 15, false, false, 0, 0), 137);
  EXPECT_EQ(out[136], many[136].record);
  EXPECT_EQ(chr->collectUsableSkillsMulti(nullptr, 0, all, 3, 0, false, 15, false, false, 99, 17), 137)
      << "style 17 keeps page 0 for another chara";
}

} // namespace

namespace {

// The lists share one set of cost terms for all their records; a skill must
// pass the list's cost check exactly when payActionCost alone passes it.
TEST_F(ChrUsableSkills, SharedCostTermsAgreeWithPayActionCostPerSkill) {
  uint32_t seed = 12345;
  const auto next = [&seed](uint32_t n) {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) % n;
  };
  std::vector<CHR_SKILL_SET_ENTRY> entries;
  for (uint16_t i = 0; i < 120; ++i) {
    uint32_t flags = 0;
    flags |= next(2) != 0 ? SkillField::kFlagReviseGroupA : 0u;
    flags |= next(2) != 0 ? SkillField::kFlagReviseGroupB : 0u;
    const SKILL_DATA* record = SkillRecord()
                                   .id(static_cast<uint16_t>(5000 + i))
                                   .group(4, 1)
                                   .costs(static_cast<int16_t>(next(300)), static_cast<int16_t>(next(300)))
                                   .flags(flags)
                                   .addTo(m_skills, 5000u + i);
    entries.push_back(entry(record));
  }
  chr->skillSetList = &lists.pages({entries});
  const int32_t conditions[] = {100, 215, 225, 259, 260};
  const int32_t revisions[] = {60, 115, 123, 308, 241, 61};
  for (int32_t round = 0; round < 40; ++round) {
    for (int32_t c : conditions)
      chr->setCondition(c, next(2) != 0);
    for (int32_t id : revisions) {
      CHR_PARAM_REVISE_ENTRY e{};
      e.pair[0].value = static_cast<float>(static_cast<int32_t>(next(41)) - 20);
      e.pair[0].percent = static_cast<float>(static_cast<int32_t>(next(241)) - 120);
      e.pair[1].value = static_cast<float>(next(3));
      e.pair[1].percent = static_cast<float>(static_cast<int32_t>(next(61)) - 30);
      chr->withRevision(id, e);
    }
    chr->param.param.hp2 = static_cast<int32_t>(next(400));
    chr->param.param.poolB = static_cast<int32_t>(next(400));
    chr->costFree = next(8) == 0 ? 1 : 0;
    std::vector<const SKILL_DATA*> expected;
    for (const CHR_SKILL_SET_ENTRY& e : entries) {
      const uint8_t kinds = CChrBase::kCostAll;
      if (chr->payActionCost(e.record, false, &kinds, nullptr, nullptr, 1.0f, 1.0f, 1, 0))
        expected.push_back(e.record);
    }
    const SKILL_DATA* out[140] = {};
    const int32_t n = collect(out, 140, 4, 0, 15, true);
    ASSERT_EQ(n, static_cast<int32_t>(expected.size())) << "round " << round;
    for (int32_t i = 0; i < n; ++i)
      EXPECT_EQ(out[i], expected[static_cast<size_t>(i)]) << "round " << round;
  }
}

} // namespace
