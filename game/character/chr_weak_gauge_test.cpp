// Member breaks, the parts-break lock, early revives, member state flags and
// the weak gauge: its gain, feed, value per hit and reset.
#include <cmath>
#include <cstring>

#include <gtest/gtest.h>

#include "game/ai/battle_notices.h"
#include "game/battle/hit_world.h"
#include "game/battle/parts_break.h"
#include "game/character/chr_controller.h"
#include "game/character/testsupport/members_fixture.h"
#include "game/data/game_constants.h"
#include "game/ui/game_option_flags.h"

namespace {

constexpr int32_t kInfoRoleBroken = 2500, kInfoMemberBroken = 2512, kInfoWeakReset = 1517;

class PlayerController : public CChrControllerBase {
public:
  explicit PlayerController(int32_t kind) : CChrControllerBase(kind) {}
};

class WeakGauge : public MembersFixture {
protected:
  void SetUp() override {
    MembersFixture::SetUp();
    saved = gameConstants();
    CGameConstants& k = gameConstants();
    k.weakDelay = 90.0f;
    k.weakSkillActionShare = 0.0f;
    k.weakCollaborationShare = 0.0f;
    k.weakBackHitShare = 0.0f;
    for (int32_t i = 0; i < 5; ++i) {
      k.weakKindFlat[i] = 0.0f;
      k.weakKindCapPercent[i] = 0.0f;
    }
    attacker = std::make_unique<CMemberTestChr>(20);
    attacker->controller = &player;
    owner().weakRate = 1.0f;
    owner().weakGauge.maximum = 100.0f;
    owner().weakGauge.value = 0.0f;
  }
  void TearDown() override {
    gameConstants() = saved;
    MembersFixture::TearDown();
  }

  CGameConstants saved;
  PlayerController player{CChrControllerBase::kKindPlayer};
  std::unique_ptr<CMemberTestChr> attacker;
};

TEST_F(WeakGauge, GainClampsPausesAndFillsOncePerFilling) {
  struct Case {
    float cap, before;
    int32_t amount;
    bool full;
    float after;
  };
  const Case cases[] = {
      {100.0f, 0.0f, 100, true, 100.0f},    // exactly full: triggers
      {100.0f, 100.0f, 10, false, 100.0f},  // already full: no second trigger
      {100.0f, 90.0f, 50, true, 100.0f},
      {100.0f, 50.0f, 20, false, 70.0f},
      {100.0f, 50.0f, -80, false, 0.0f},
      {100.0f, 50.0f, 0, false, 50.0f},     // still pauses and delays
      {-50.0f, 0.0f, -80, false, -50.0f},   // a negative cap clamps into cap..0
      {-50.0f, -10.0f, 30, false, 0.0f},
  };
  for (const Case& c : cases) {
    CChrBase& chr = owner();
    chr.weakGauge.maximum = c.cap;
    chr.weakGauge.value = c.before;
    chr.weakGauge.mode = 1;
    chr.weakReportDelay = 0.0f;
    EXPECT_EQ(chr.addWeakGauge(c.amount, false, 0), c.full) << c.cap << " " << c.before << " " << c.amount;
    EXPECT_FLOAT_EQ(chr.weakGauge.value, c.after);
    EXPECT_EQ(chr.weakGauge.mode, CChrGauge::kModeStopped);
    EXPECT_FLOAT_EQ(chr.weakReportDelay, 90.0f);
  }
}

TEST_F(WeakGauge, ExactFillTriggersOnceAcrossHits) {
  EXPECT_FALSE(owner().addWeakGauge(60, true, 0));
  EXPECT_TRUE(owner().addWeakGauge(40, true, 0));
  EXPECT_FALSE(owner().addWeakGauge(40, true, 0));
  owner().resetWeakGauge();
  EXPECT_TRUE(owner().addWeakGauge(100, true, 0));
}

TEST_F(WeakGauge, LowLevelFactorUnderOptionBit18) {
  gameConstants().weakLowLevelFactor = 2.0f;
  const uint32_t previous = gameOptionFlags();
  setGameOptionFlags(1u << 18);
  owner().param.param.level = 50;
  owner().addWeakGauge(10, false, 0);
  EXPECT_FLOAT_EQ(owner().weakGauge.value, 20.0f);
  owner().param.param.level = 51;
  owner().addWeakGauge(10, false, 0);
  EXPECT_FLOAT_EQ(owner().weakGauge.value, 30.0f);
  setGameOptionFlags(previous);
}

TEST_F(WeakGauge, ResetPostsOnlyWhenTheGaugeHeldSomething) {
  owner().resetWeakGauge();
  EXPECT_EQ(countPosts(kInfoWeakReset), 0);
  owner().weakGauge.value = 5.0f;
  owner().resetWeakGauge();
  EXPECT_FLOAT_EQ(owner().weakGauge.value, 0.0f);
  EXPECT_EQ(countPosts(kInfoWeakReset), 1);
}

TEST_F(WeakGauge, FeedGoesToTheRootOfTheOwnerChain) {
  // A member of a member: both feed the top owner's gauge.
  CMemberTestChr sub(70);
  sub.ownerHandle = handleOf(member(0));
  for (CChrBase* hit : {static_cast<CChrBase*>(&member(0)), static_cast<CChrBase*>(&sub)}) {
    hit->weakRate = 1.0f;
    member(0).weakRate = 1.0f;
    hit->weakGauge.maximum = 100.0f;
    owner().weakGauge.value = 0.0f;
    EXPECT_FALSE(hit->feedWeakGauge(30, nullptr, attacker.get()));
    EXPECT_FLOAT_EQ(owner().weakGauge.value, 30.0f);
    EXPECT_FLOAT_EQ(hit->weakGauge.value, 0.0f);
    EXPECT_FLOAT_EQ(member(0).weakGauge.value, 0.0f);
  }
}

TEST_F(WeakGauge, FeedRefusals) {
  struct Case {
    const char* name;
    float rate;
    int32_t amount;
    int32_t controllerKind;  // -1: none
    bool withAttacker;
    float after;
  };
  const Case cases[] = {
      {"player", 1.0f, 30, CChrControllerBase::kKindPlayer, true, 30.0f},
      {"chain", 1.0f, 30, CChrControllerBase::kKindChain, true, 30.0f},
      {"weak rate 0", 0.0f, 30, CChrControllerBase::kKindPlayer, true, 0.0f},
      {"amount 0", 1.0f, 0, CChrControllerBase::kKindPlayer, true, 0.0f},
      {"enemy attacker", 1.0f, 30, CChrControllerBase::kKindEnemy, true, 0.0f},
      {"no controller", 1.0f, 30, -1, true, 0.0f},
      {"no attacker", 1.0f, 30, CChrControllerBase::kKindPlayer, false, 0.0f},
  };
  for (const Case& c : cases) {
    PlayerController controller(c.controllerKind < 0 ? 0 : c.controllerKind);
    attacker->controller = c.controllerKind < 0 ? nullptr : &controller;
    owner().weakRate = c.rate;
    owner().weakGauge.value = 0.0f;
    owner().feedWeakGauge(c.amount, nullptr, c.withAttacker ? attacker.get() : nullptr);
    EXPECT_FLOAT_EQ(owner().weakGauge.value, c.after) << c.name;
  }
  attacker->controller = &player;
}

TEST_F(WeakGauge, ValueOfAHit) {
  SKILL_DATA skill{};
  const uint16_t power = 40, bonus = 10;
  std::memcpy(skill.bytes + 332, &power, 2);
  std::memcpy(skill.bytes + 348, &bonus, 2);
  owner().weakRate = 0.5f;
  owner().weakGauge.maximum = 200.0f;
  owner().yaw = 0.0f;
  attacker->position = float4{0.0f, 0.0f, 5.0f, 1.0f};  // in front
  EXPECT_EQ(owner().calcWeakValue(&skill, attacker.get(), false, 0, 0), 20);
  EXPECT_EQ(owner().calcWeakValue(&skill, attacker.get(), true, 3, 0), 33);
  // A member's hit is valued with its owner's rate and cap.
  member(1).weakRate = 0.0f;
  EXPECT_EQ(member(1).calcWeakValue(&skill, attacker.get(), false, 0, 0), 20);

  CGameConstants& k = gameConstants();
  k.weakBackHitShare = 0.5f;
  k.weakKindFlat[1] = 1.5f;
  k.weakKindCapPercent[1] = 5.0f;
  EXPECT_EQ(owner().calcWeakValue(&skill, attacker.get(), false, 0, 0), 20);  // not from behind
  attacker->position = float4{0.0f, 0.0f, -5.0f, 1.0f};
  EXPECT_EQ(owner().calcWeakValue(&skill, attacker.get(), false, 0, 0), 30);
  // Kind 2: + ceil(200 * 5 / 100 + 1.5) = 12.
  EXPECT_EQ(owner().calcWeakValue(&skill, attacker.get(), false, 0, 2), 42);
  EXPECT_EQ(owner().calcWeakValue(nullptr, attacker.get(), false, 0, 6), 0);
}

TEST_F(WeakGauge, FormulaTable) {
  CGameConstants& k = gameConstants();
  k.weakSkillActionShare = 0.25f;
  k.weakCollaborationShare = 0.5f;
  k.weakBackHitShare = 1.0f;
  k.weakKindFlat[0] = 0.2f;
  k.weakKindCapPercent[0] = 10.0f;
  struct Case {
    float v;
    bool sa, co, back;
    int32_t kind;
    float cap;
    int32_t expect;
  };
  const Case cases[] = {
      {10.0f, false, false, false, 0, 100.0f, 10}, {10.0f, true, false, false, 0, 100.0f, 12},
      {10.0f, true, true, true, 0, 100.0f, 27},    {10.0f, false, false, false, 1, 100.0f, 21},
      {10.0f, false, false, false, 1, 0.0f, 11},   {2.9f, false, false, false, 0, 0.0f, 2},
      {0.0f, false, false, false, 6, 100.0f, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(owner().param.calcWeakFormula(c.v, c.sa, c.co, c.back, c.kind, c.cap), c.expect)
        << c.v << c.sa << c.co << c.back << " kind " << c.kind;
}

TEST_F(WeakGauge, CollaborationCountsForPlayerAttackers) {
  CGameConstants& k = gameConstants();
  k.weakCollaborationShare = 1.0f;
  SKILL_DATA skill{};
  const uint16_t power = 10;
  std::memcpy(skill.bytes + 332, &power, 2);
  attacker->position = float4{0.0f, 0.0f, 5.0f, 1.0f};
  CPartyCollabo collabo;
  CHitWorld world;
  world.partyCollabo = &collabo;
  const CHitWorld* previous = installHitWorld(&world);
  struct Case {
    int32_t activeCount;
    float rates[2];
    bool slotInUse;
    float time;
    int32_t expect;
  };
  // The local party has no members here: condition 226 keeps the flag.
  attacker->setCondition(226, true);
  const Case cases[] = {
      {0, {0.0f, 0.0f}, false, 0.0f, 10}, {1, {1.0f, 2.0f}, false, 0.0f, 20}, {1, {1.0f, 1.0f}, true, 5.0f, 10},
      {0, {0.0f, 0.0f}, true, 5.0f, 20},  {0, {0.0f, 0.0f}, true, 0.0f, 10},
  };
  for (const Case& c : cases) {
    collabo.activeCount = c.activeCount;
    collabo.rates[0] = c.rates[0];
    collabo.rates[1] = c.rates[1];
    collabo.slots[3].inUse = c.slotInUse;
    collabo.slots[3].activeTime = c.time;
    EXPECT_EQ(owner().calcWeakValue(&skill, attacker.get(), false, 0, 0), c.expect) << c.activeCount;
  }
  // Without condition 226 the controller must confirm it.
  collabo.slots[3].activeTime = 5.0f;
  ASSERT_EQ(owner().calcWeakValue(&skill, attacker.get(), false, 0, 0), 20);
  attacker->setCondition(226, false);
  EXPECT_EQ(owner().calcWeakValue(&skill, attacker.get(), false, 0, 0), 10);
  // A chain attacker never gets the flag.
  PlayerController chain(CChrControllerBase::kKindChain);
  attacker->controller = &chain;
  attacker->setCondition(226, true);
  EXPECT_EQ(owner().calcWeakValue(&skill, attacker.get(), false, 0, 0), 10);
  attacker->controller = &player;
  installHitWorld(previous);
}

// ---- Member break

TEST_F(WeakGauge, BreakReactionGroupOrOwn) {
  // Group 0 (members 0 and 1) has reaction 3.
  EXPECT_EQ(owner().getBreakReaction(0), 1);  // member 1 still stands
  member(0).param.param.hp = 0;
  EXPECT_EQ(owner().getBreakReaction(0), 1);
  member(1).param.param.hp = 0;
  EXPECT_EQ(owner().getBreakReaction(0), 3);  // the whole group is down
  EXPECT_EQ(owner().getBreakReaction(1), 3);
  EXPECT_EQ(owner().getBreakReaction(2), 0);  // group 1 has no reaction; its own code is 0
  EXPECT_EQ(owner().getBreakReaction(3), 0);  // not in use
  EXPECT_EQ(owner().getBreakReaction(8), 0);
  EXPECT_EQ(owner().getBreakReaction(-1), 0);
}

TEST_F(WeakGauge, BreakAppliesMasksAndPostsTheBreak) {
  owner().memberEntries[0].breakMaskA = 0x05;
  owner().memberEntries[0].breakMaskB = 0x02;
  for (CChrEffectAura& a : owner().auras)
    a.enabled = 0;
  owner().auras[1].enabled = 1;
  owner().breakMember(0);
  EXPECT_EQ(owner().auras[0].enabled, 1);
  EXPECT_EQ(owner().auras[1].enabled, 0);
  EXPECT_EQ(owner().auras[2].enabled, 1);
  EXPECT_EQ(owner().memberBreakPending, 1);  // reaction code 1
  ASSERT_EQ(countPosts(kInfoMemberBroken), 1);
  EXPECT_EQ(posts().back().first, static_cast<int32_t>(owner().getKey()));
  EXPECT_EQ(posts().back().second, static_cast<int32_t>(member(0).getKey()));

  owner().restoreMember(0);
  EXPECT_EQ(owner().auras[0].enabled, 0);
  EXPECT_EQ(owner().auras[1].enabled, 1);

  // Out of range, or a member not present: nothing.
  posts().clear();
  owner().breakMember(5);
  owner().breakMember(9);
  EXPECT_TRUE(posts().empty());
}

class PartsBreakLock : public WeakGauge {
protected:
  void SetUp() override {
    WeakGauge::SetUp();
    previous = CPartsBreak::install(&partsBreak);
    member(2).settingRecord.bytes[731] = 1;  // role 1
    member(2).param.param.hp = 0;            // down
  }
  void TearDown() override {
    CPartsBreak::install(previous);
    WeakGauge::TearDown();
  }
  CPartsBreak partsBreak;
  CPartsBreak* previous = nullptr;
};

TEST_F(PartsBreakLock, RequesterKeepsTheLockOnlyForAnAcceptedRequest) {
  struct Case {
    const char* name;
    bool lockedBefore, active, refuse;
    int32_t requests;
    uint32_t lockAfter;
    bool targetSet;
  };
  const Case cases[] = {
      {"accepted", false, false, false, 1, 1, true},
      {"lock taken: message only", true, false, false, 0, 1, false},
      {"refused request", false, false, true, 1, 0, false},
      {"still active", false, true, false, 0, 0, false},
  };
  for (const Case& c : cases) {
    CPartsBreak fresh;
    CPartsBreak::install(&fresh);
    if (c.active) {
      ASSERT_TRUE(fresh.requestState(0, 0));  // a presentation past its lock release
      fresh.requests = 0;
    }
    if (c.lockedBefore) {
      ASSERT_TRUE(fresh.tryLock());
    }
    fresh.refuseRequests = c.refuse;
    posts().clear();
    EXPECT_TRUE(owner().applyRoleBreak(1)) << c.name;
    EXPECT_EQ(fresh.requests, c.requests) << c.name;
    EXPECT_EQ(fresh.lockWord(), c.lockAfter) << c.name;
    EXPECT_EQ(fresh.target.get() == &owner(), c.targetSet) << c.name;
    if (c.targetSet) {
      EXPECT_EQ(fresh.memberIndex, 2);
      EXPECT_EQ(fresh.value, -1);
      EXPECT_EQ(fresh.requestBytes[0], 0);
      EXPECT_EQ(fresh.requestBytes[1], 1);
    }
    EXPECT_EQ(countPosts(kInfoRoleBroken), 1) << c.name;
    CPartsBreak::install(&partsBreak);
  }
}

TEST_F(PartsBreakLock, ARefusedRequestLeavesTheNextBreakItsPresentation) {
  partsBreak.refuseRequests = true;
  EXPECT_TRUE(owner().applyRoleBreak(1));
  partsBreak.refuseRequests = false;
  EXPECT_TRUE(owner().applyRoleBreak(1));
  EXPECT_TRUE(partsBreak.isActive());
  EXPECT_EQ(partsBreak.lockWord(), CPartsBreak::kTaken);
  // A second break in the same frame: its message, no presentation.
  EXPECT_TRUE(owner().applyRoleBreak(1));
  EXPECT_EQ(partsBreak.requests, 2);
  EXPECT_EQ(countPosts(kInfoRoleBroken), 3);
  // The presentation's end frees the lock for the next one.
  partsBreak.finish();
  EXPECT_EQ(partsBreak.lockWord(), CPartsBreak::kFree);
}

TEST_F(PartsBreakLock, StandingRoleMemberBreaksNothing) {
  member(2).param.param.hp = 50;
  EXPECT_FALSE(owner().applyRoleBreak(1));
  EXPECT_EQ(partsBreak.requests, 0);
  EXPECT_EQ(partsBreak.lockWord(), CPartsBreak::kFree);
  EXPECT_FALSE(owner().applyRoleBreak(7));  // no member of that role
  EXPECT_TRUE(posts().empty());
}

// ---- Early revive and state flags

TEST_F(WeakGauge, FlaggedGroupsReviveAtOnce) {
  owner().settingRecord.bytes[596 + 3] = 1;  // group 0 flagged
  member(0).repopCount.stop();
  member(1).repopCount.set(120.0f);
  member(2).repopCount.set(120.0f);
  owner().memberBreakPending = 1;
  owner().reviveFlaggedGroups();
  EXPECT_EQ(member(0).repopCount.count, 0.0f);  // stopped, but a break is pending
  EXPECT_EQ(member(1).repopCount.count, 0.0f);  // running: expires
  EXPECT_EQ(member(2).repopCount.count, 120.0f);
  EXPECT_EQ(owner().memberBreakPending, 0);

  // The pending mark is read for the first member slot in use only.
  member(0).repopCount.set(50.0f);
  member(1).repopCount.stop();
  owner().memberBreakPending = 1;
  owner().reviveFlaggedGroups();
  EXPECT_EQ(member(0).repopCount.count, 0.0f);
  EXPECT_EQ(member(1).repopCount.count, CChrRepopCnt::kOff);

  owner().reviveGroup(1);
  EXPECT_EQ(member(2).repopCount.count, 0.0f);
}

TEST_F(WeakGauge, MemberStateFlag) {
  owner().setMemberStateFlag(1, 24, true);
  EXPECT_TRUE(member(1).testFlag(24));
  owner().setMemberStateFlag(1, 24, false);
  EXPECT_FALSE(member(1).testFlag(24));
  owner().setMemberStateFlag(7, 3, true);  // no member there: nothing
}

TEST(WeakGaugeDeathTest, MemberStateFlagAbove24Aborts) {
  CMemberTestChr chr(80);
  EXPECT_DEATH(chr.setMemberStateFlag(0, 25, true), "invalid bitset<N> position");
}

}  // namespace
