#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "game/ai/battle_notices.h"
#include "game/battle/blt_services.h"
#include "game/battle/mvr_geometry.h"
#include "game/character/chr_base.h"
#include "game/character/chr_game_view.h"
#include "game/character/testsupport/chr_battle_fixture.h"

namespace {

constexpr float kPi = 3.14159265f;
float deg(float d) { return d * kPi / 180.0f; }

class Guard : public ::testing::Test {
protected:
  void SetUp() override {
    defender.position = float4{0.0f, 0.0f, 0.0f, 0.0f};
    defender.yaw = 0.0f;
    attacker.placeAround(defender, 0.0f);
  }
  void TearDown() override { resetChrGameView(); }
  // The defender acts with a skill of the given kind (main state 1).
  void actWith(uint16_t skillId) {
    defender.mainStatus.forceStatus(1, 0, defender);
    defender.heldItemId = skillId;
  }

  CSkillDataRegistry skills;
  CSkillDataScope scope{&skills};
  CBattleTestChr defender{300};
  CBattleTestChr attacker{301};
};

TEST(ClassifyAngle, LimitsAndSides) {
  const float front = 1.0471976f;
  const float side = 2.0071287f;
  struct Case {
    float angle;
    int32_t expected;
  } cases[] = {
      {0.0f, 0},
      {front, 0},
      {-front, 0},
      {std::nextafter(front, 4.0f), 1},
      {-std::nextafter(front, 4.0f), 2},
      {side, 1},
      {-side, 2},
      {std::nextafter(side, 4.0f), 3},
      {kPi, 3},
      {-kPi, 3},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.expected, classifyAngleDirection(c.angle)) << c.angle;
}

TEST(HitDirection, ClassAndSectorCodes) {
  struct Case {
    float yaw;
    int32_t classCode;
    int32_t sectorCode;
  } cases[] = {
      {0.0f, 68, 60},        {deg(22.0f), 68, 60},   {deg(30.0f), 68, 67},  {deg(-30.0f), 68, 61},
      {deg(60.0f), 68, 67},  {deg(65.0f), 71, 67},   {deg(90.0f), 71, 66},  {deg(113.0f), 71, 65},
      {deg(-65.0f), 69, 61}, {deg(-90.0f), 69, 62},  {deg(-113.0f), 69, 63}, {deg(130.0f), 70, 65},
      {deg(-130.0f), 70, 63}, {deg(160.0f), 70, 64}, {kPi, 70, 64},         {-kPi, 70, 64},
  };
  for (const Case& c : cases) {
    int32_t first = 0;
    int32_t second = 0;
    CChrBase::hitDirectionCodes(c.yaw, &first, &second);
    EXPECT_EQ(c.classCode, first) << c.yaw;
    EXPECT_EQ(c.sectorCode, second) << c.yaw;
  }
}

TEST_F(Guard, HitDirectionFromAttackerPlace) {
  attacker.placeAround(defender, kPi);
  defender.reportHitDirection(&attacker);
  EXPECT_EQ((std::vector<int32_t>{70, 64}), defender.events);

  defender.events.clear();
  defender.yaw = 1.0f;  // the direction is relative to the facing
  attacker.placeAround(defender, deg(-130.0f));
  defender.reportHitDirection(&attacker);
  EXPECT_EQ((std::vector<int32_t>{70, 63}), defender.events);
}

TEST_F(Guard, CounterCodeByClassOfTheSecondSkill) {
  struct Case {
    uint8_t secondClass;
    uint8_t counterCode;
    int32_t expected;
  } cases[] = {
      {1, 5, 5}, {1, 15, 15}, {1, 1, 0},  {2, 1, 1},   {2, 11, 11}, {3, 4, 4}, {3, 14, 14},
      {6, 2, 2}, {6, 12, 12}, {7, 3, 3},  {7, 13, 13}, {7, 5, 0},   {4, 5, 0}, {0, 0, 0},
  };
  for (const Case& c : cases) {
    skills.add(10, BattleSkillRecord{}.counterCode(c.counterCode).record);
    skills.add(20, BattleSkillRecord{}.type(c.secondClass).record);
    EXPECT_EQ(c.expected, CChrBase::checkCounter(&defender, 10, 20))
        << int(c.secondClass) << " " << int(c.counterCode);
  }
  skills.add(20, BattleSkillRecord{}.type(1).record);
  EXPECT_EQ(0, CChrBase::checkCounter(nullptr, 10, 20));
  EXPECT_EQ(0, CChrBase::checkCounter(&defender, 10, 21));  // no second record
  EXPECT_EQ(0, CChrBase::checkCounter(&defender, 11, 20));  // no first record: code 0
}

TEST_F(Guard, AvoidAreaByActionSkillKind) {
  skills.add(18, BattleSkillRecord{}.type(18).record);
  skills.add(19, BattleSkillRecord{}.type(19).record);
  skills.add(30, BattleSkillRecord{}.type(3).record);
  struct Case {
    uint16_t skill;
    int32_t area;
    bool expected;
  } cases[] = {
      {18, 1, true}, {18, 3, false}, {19, 3, true}, {19, 1, false},
      {30, 1, false}, {40, 1, false}, {18, -1, false}, {19, -1, false},
  };
  for (const Case& c : cases) {
    actWith(c.skill);
    EXPECT_EQ(c.expected, defender.isInAvoidArea(c.area)) << c.skill << " " << c.area;
  }
  defender.mainStatus.forceStatus(0, 0, defender);
  EXPECT_FALSE(defender.isInAvoidArea(1));  // no action skill
}

TEST_F(Guard, OutcomeTable) {
  skills.add(18, BattleSkillRecord{}.type(18).record);
  struct Case {
    const char* name;
    bool special;
    bool front;  // the attacker stands inside the guard arc
    bool missed;
    int32_t actionKind;
    bool unblockable;
    float counterWindow;
    float avoidWindow;
    int32_t area;
    int32_t expected;
    bool perfect;
  } cases[] = {
      {"idle", false, true, false, 0, false, 0.0f, 0.0f, 1, 0, false},
      {"avoid window in arc", false, true, false, 0, false, 0.0f, 5.0f, 1, 9, false},
      {"avoid window, other area", false, true, false, 0, false, 0.0f, 5.0f, 3, 0, false},
      {"avoid window behind", false, false, false, 0, false, 0.0f, 5.0f, 1, 0, false},
      {"guarded", true, true, false, 0, false, 0.0f, 0.0f, -1, 1, false},
      {"just guard", true, true, false, 0, false, 3.0f, 0.0f, -1, 8, false},
      {"action kind 1", true, true, false, 1, false, 0.0f, 0.0f, -1, 6, false},
      {"unblockable", true, true, false, 0, true, 0.0f, 0.0f, -1, 0, true},
      {"behind", true, false, false, 0, false, 0.0f, 0.0f, -1, 0, false},
      {"missed, not breakable", true, true, true, 0, false, 0.0f, 0.0f, -1, 2, false},
      {"missed, breakable behind", true, false, true, 2, false, 0.0f, 0.0f, -1, 2, false},
      {"missed, breakable in arc", true, true, true, 2, false, 0.0f, 0.0f, -1, 11, false},
      {"missed unblockable", true, true, true, 0, true, 0.0f, 0.0f, -1, 0, true},
      {"breakable strong guard", true, true, false, 2, false, 0.0f, 0.0f, -1, 11, false},
      {"special state ignores avoid", true, false, false, 0, false, 0.0f, 5.0f, 1, 0, false},
  };
  for (const Case& c : cases) {
    defender.holdTimer = c.special ? 10.0f : 0.0f;
    defender.counterWindow = c.counterWindow;
    defender.avoidWindow = c.avoidWindow;
    actWith(18);
    attacker.placeAround(defender, c.front ? 0.2f : kPi);
    bool perfect = false;
    EXPECT_EQ(c.expected, defender.judgeGuard(&attacker, c.missed, c.area, c.actionKind, c.unblockable, &perfect))
        << c.name;
    EXPECT_EQ(c.perfect, perfect) << c.name;
  }
}

TEST_F(Guard, NoGuardConditionWordsGiveNothing) {
  defender.holdTimer = 10.0f;
  for (int32_t condition : {9, 41, 73, 105}) {
    defender.buff.setBaseCondition(condition, true);
    EXPECT_EQ(0, defender.judgeGuard(&attacker, false, -1, 0, false, nullptr)) << condition;
    defender.buff.setBaseCondition(condition, false);
  }
  defender.buff.setBaseCondition(137, true);  // bit 9 of the fifth word counts not
  EXPECT_EQ(1, defender.judgeGuard(&attacker, false, -1, 0, false, nullptr));
}

TEST_F(Guard, OwnersArcCountsForAMember) {
  CBattleTestChr owner{302};
  owner.guardHalfAngle = kPi;
  defender.guardHalfAngle = 0.1f;
  defender.holdTimer = 10.0f;
  attacker.placeAround(defender, 2.0f);
  EXPECT_EQ(0, defender.judgeGuard(&attacker, false, -1, 0, false, nullptr));
  defender.ownerHandle = owner.handle();
  EXPECT_EQ(1, defender.judgeGuard(&attacker, false, -1, 0, false, nullptr));
}

// The codes a hit raises: on the attacker (A) and on the defender (D).
TEST_F(Guard, HitEventCodes) {
  struct Case {
    const char* name;
    int32_t outcome;
    bool missed;
    bool justAvoided;
    bool perfect;
    std::vector<int32_t> onAttacker;
    std::vector<int32_t> onDefender;
  } cases[] = {
      {"landed", 0, false, false, false, {20, 58}, {}},
      {"guarded", 1, false, false, false, {20, 44}, {35, 68, 60}},
      {"guard broken", 2, false, false, false, {20, 25, 58}, {}},
      {"just guard", 8, false, false, false, {20, 44}, {35, 68, 60, 49}},
      {"just guard, just avoided", 8, false, true, false, {20, 44}, {35, 68, 60, 49, 51}},
      {"avoided", 9, false, false, false, {20, 44}, {35, 68, 60, 51}},
      {"strong guard", 11, false, false, false, {20, 44}, {35, 68, 60}},
      {"missed", 0, true, false, false, {}, {}},
      {"missed, perfect", 0, true, false, true, {}, {35}},
  };
  for (const Case& c : cases) {
    attacker.events.clear();
    defender.events.clear();
    defender.reportHit(&attacker, &attacker, c.outcome, c.missed, c.justAvoided, c.perfect, false);
    EXPECT_EQ(c.onAttacker, attacker.events) << c.name;
    EXPECT_EQ(c.onDefender, defender.events) << c.name;
  }
}

TEST_F(Guard, HitEventsOfTargetStaggerAndPlay) {
  attacker.setTargetHandle(defender.handle());
  defender.attacked.attackerHandle = attacker.handle();
  defender.attacked.reaction = 2;
  defender.attacked.hold = 1;
  defender.skillAction.playing = true;
  defender.allowsHitEvent = true;
  attacker.weaponStyle = 6;
  defender.reportHit(&attacker, nullptr, 0, false, false, false, false);
  EXPECT_EQ((std::vector<int32_t>{20, 21, 23, 42, 30, 29, 76, 58}), attacker.events);

  // A scripted hit of the local party's side skips the first group (and 76).
  CBattleTestController player(CChrControllerBase::kKindPlayer);
  attacker.controller = &player;
  attacker.events.clear();
  defender.reportHit(&attacker, nullptr, 0, false, false, false, true);
  EXPECT_EQ((std::vector<int32_t>{30, 29, 58}), attacker.events);
  // Not scripted, the same attacker raises the first group again.
  attacker.events.clear();
  defender.reportHit(&attacker, nullptr, 0, false, false, false, false);
  EXPECT_EQ((std::vector<int32_t>{20, 21, 23, 42, 30, 29, 76, 58}), attacker.events);
  attacker.controller = nullptr;
}

TEST_F(Guard, OwnedAttackObjectRaisesOnTheDefender) {
  skills.add(50, BattleSkillRecord{}.record);
  skills.add(51, BattleSkillRecord{}.actionFlags(0x10).record);
  CBattleTestChr summon{303};
  summon.ownerHandle = attacker.handle();
  summon.mainStatus.forceStatus(1, 0, summon);
  summon.heldItemId = 50;
  defender.reportHit(&attacker, &summon, 0, false, false, false, false);
  EXPECT_EQ((std::vector<int32_t>{72}), defender.events);
  defender.events.clear();
  summon.heldItemId = 51;
  defender.reportHit(&attacker, &summon, 0, false, false, false, false);
  EXPECT_TRUE(defender.events.empty());
}

TEST_F(Guard, AvoidNoticesTurnAndEvent) {
  CBattleTestController npc;
  CBattleTestController player(CChrControllerBase::kKindPlayer);
  CBltRecorder effects;
  CBltServicesScope services(&effects);
  DAMAGE_INFO record;
  initDamageInfo(&record);
  record.contactPoint[0] = 4.0f;
  record.contactPoint[2] = 5.0f;
  defender.controller = &npc;
  attacker.placeAround(defender, 1.5f);
  defender.handleAvoid(&attacker, record, false);
  ASSERT_EQ(1u, effects.effects.size());
  EXPECT_EQ(3003, effects.effects[0].effectId);
  EXPECT_EQ(defender.getDisplayKind(40), effects.effects[0].displayKind);
  EXPECT_FLOAT_EQ(4.0f, effects.effects[0].position.x);
  EXPECT_FLOAT_EQ(5.0f, effects.effects[0].position.z);
  EXPECT_EQ(1, npc.avoids);
  EXPECT_EQ(0, npc.justAvoids);
  EXPECT_EQ(0, chrGameView().avoidPresentationStarts);

  defender.controller = &player;
  defender.handleAvoid(&attacker, record, true);
  EXPECT_EQ(1, player.justAvoids);
  EXPECT_EQ(1, chrGameView().avoidPresentationStarts);
  EXPECT_EQ(1, chrGameView().avoidPresentationStarted);
  defender.controller = nullptr;
}

}  // namespace

namespace {

// A strong guard passes into a counter (3) only when every condition holds.
TEST_F(Guard, StrongGuardPassesIntoCounter) {
  CSkillAlliedStatus allied;
  CSkillAlliedStatus* previous = installWorldAlliedSkillStatus(&allied);
  const CChrBase* members[] = {&attacker};
  allied.setMembers(members, 1);
  CBattleTestController player(CChrControllerBase::kKindPlayer);
  struct Case {
    const char* name;
    bool playerAttacker;
    bool gaugeEmpty;
    uint16_t guardSkill;
    bool counterSkill;
    bool alliedActive;
    int32_t expected;
  } cases[] = {
      {"all hold", true, true, 5, true, true, 3},
      {"not the player", false, true, 5, true, true, 11},
      {"gauge left", true, false, 5, true, true, 11},
      {"no guard skill", true, true, 0, true, true, 11},
      {"no counter skill", true, true, 5, false, true, 11},
      {"no allied skill", true, true, 5, true, false, 11},
  };
  for (const Case& c : cases) {
    defender.holdTimer = 10.0f;
    defender.holdGauge = {c.gaugeEmpty ? 0.0f : 50.0f, 100.0f, 0.0f};
    defender.counterSkill = c.counterSkill;
    defender.fierceStatus.notice = 0;
    attacker.fierceStatus.notice = 0;
    attacker.guardSkill = c.guardSkill;
    attacker.controller = c.playerAttacker ? &player : nullptr;
    allied.setState(c.alliedActive ? 0 : 0xFF, 0);
    EXPECT_EQ(c.expected, defender.judgeGuard(&attacker, false, -1, 2, false, nullptr)) << c.name;
    const bool countered = c.expected == 3;
    EXPECT_EQ(countered ? 1 : 0, defender.fierceStatus.notice) << c.name;
    EXPECT_EQ(countered ? 1 : 0, attacker.fierceStatus.notice) << c.name;
    if (countered) {
      EXPECT_GE(defender.holdGauge.value, 300.0f) << c.name;  // the gauge was reset
    }
  }
  attacker.controller = nullptr;
  installWorldAlliedSkillStatus(previous);
}

TEST_F(Guard, AlliedSkillHearsOfOutcome18) {
  CSkillAlliedStatus allied;
  CSkillAlliedStatus* previous = installWorldAlliedSkillStatus(&allied);
  allied.setState(0, 0);
  DAMAGE_INFO record;
  initDamageInfo(&record);
  record.flags = DAMAGE_INFO::kFlagMissed;
  uint8_t outcome = 0;
  defender.receiveDamage(&outcome, nullptr, &record);  // no attacker key
  EXPECT_EQ(0, allied.hitNotices());
  record.attackerKey = defender.getKey();
  defender.receiveDamage(&outcome, nullptr, &record);
  EXPECT_EQ(18, outcome);
  EXPECT_EQ(1, allied.hitNotices());
  installWorldAlliedSkillStatus(previous);
}

}  // namespace

namespace {

// The guard judges the arc from a yaw wrapped without a remainder: it keeps
// the answer of the plain relative yaw for attackers all round and facings
// near the wrap.
TEST_F(Guard, ArcAnswerMatchesThePlainRelativeYaw) {
  defender.holdTimer = 10.0f;
  defender.guardHalfAngle = 1.0f;
  int32_t compared = 0;
  for (float facing : {-3.1415925f, -2.0f, -0.5f, 0.0f, 1.0f, 3.1415925f}) {
    defender.yaw = facing;
    for (int32_t step = 0; step < 720; ++step) {
      const float a = static_cast<float>(step) * (2.0f * kPi / 720.0f);
      attacker.position = float4{3.0f * std::sin(a), 0.0f, 3.0f * std::cos(a), 0.0f};
      const bool plain = defender.isInGuardArc(getRelativeYawToPoint(defender, attacker.position));
      ASSERT_EQ(plain ? 1 : 0, defender.judgeGuard(&attacker, false, -1, 0, false, nullptr)) << facing << " " << a;
      ++compared;
    }
  }
  EXPECT_EQ(6 * 720, compared);
}

}  // namespace
