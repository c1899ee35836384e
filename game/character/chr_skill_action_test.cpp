// Skill machines: the start prologue, aiming, stance, bullet knock-off, skill
// charge and holy charge starts, stops and queries, and the bookkeeping of a
// skill use.
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "game/battle/reaction_mng.h"
#include "game/battle/skill_data.h"
#include "game/battle/testsupport/skill_record.h"
#include "game/character/chr_base.h"
#include "game/character/chr_game_view.h"
#include "game/character/chr_static.h"
#include "game/character/testsupport/test_chr.h"
#include "game/techrec/tech_recorder.h"

namespace {

constexpr uint16_t kAimSkill = 3101;
constexpr uint16_t kLockSkill = 3102;

class SkillMachines : public ::testing::Test {
protected:
  void SetUp() override {
    resetChrGameView();
    trClearStanceLeaves();
    c = std::make_unique<CTestChr>(&cell, 0x00010000u);
    c->withHp(100, 100);
    c->mainStatus.forceStatus(0, 0, *c);
    aimSkill = SkillRecord().id(kAimSkill).addTo(registry, kAimSkill);
  }
  void TearDown() override {
    c->controller = nullptr;
    c.reset();
    resetChrGameView();
  }
  static void setPair(CChrStatus& s, uint8_t state, uint8_t sub, uint16_t reserved = 0xFEFE) {
    s.setStatusSet(StatusSet::make(state, sub));
    s.reserved.word = reserved;
  }
  CChrStatic table;
  CSkillDataRegistry registry;
  CSkillDataScope scope{&registry};
  const SKILL_DATA* aimSkill = nullptr;
  CChrBase* cell = nullptr;
  std::unique_ptr<CTestChr> c;
  CTestController npc{CChrControllerBase::kKindNpc};
  CTestController player{CChrControllerBase::kKindPlayer};
};

TEST_F(SkillMachines, AimChargeRateCountsAMissingTimeAsTen) {
  struct Case {
    float value, time;
    bool running;
    float rate;
  };
  const Case cases[] = {
      {5.0f, 0.0f, true, 3.0f},    // 1 + 4 x min(1, 5 / 10)
      {5.0f, -3.0f, true, 3.0f},
      {5.0f, 20.0f, true, 2.0f},
      {30.0f, 10.0f, true, 5.0f},  // capped at 1
      {0.0f, 10.0f, true, 1.0f},
      {5.0f, 20.0f, false, 1.0f},  // not aiming
  };
  for (const Case& k : cases) {
    c->aimingStatus.reset();
    if (k.running)
      setPair(c->aimingStatus, 0, 1);
    c->aimingStatus.chargeValue = k.value;
    c->aimingStatus.chargeTime = k.time;
    EXPECT_FLOAT_EQ(c->getAimChargeRate(), k.rate) << k.value << " / " << k.time;
  }
}

TEST_F(SkillMachines, AimChargeLevelIsTheHighestThresholdBelowTheChargeCapped) {
  CChrStatusAiming& a = c->aimingStatus;
  a.thresholds[0] = 10.0f;
  a.thresholds[1] = 20.0f;
  a.thresholds[2] = 30.0f;
  a.thresholdCount = 3;
  struct Case {
    float value;
    uint8_t maxLevel;
    int32_t level;
  };
  const Case cases[] = {{5.0f, 2, 0}, {10.0f, 2, 0}, {15.0f, 2, 0}, {25.0f, 2, 1}, {35.0f, 2, 2}, {35.0f, 1, 1}};
  for (const Case& k : cases) {
    a.chargeValue = k.value;
    a.maxChargeLevel = k.maxLevel;
    EXPECT_EQ(c->getAimChargeLevel(), k.level) << k.value;
  }
  a.thresholdCount = 100; // a count past the list reads the list only
  a.chargeValue = 35.0f;
  EXPECT_EQ(c->getAimChargeLevel(), 1);
}

TEST_F(SkillMachines, AimQueriesNeedTheStatusRunning) {
  CChrStatusAiming& a = c->aimingStatus;
  a.angleDegrees = 90.0f;
  a.lock = 1;
  a.flag = 1;
  a.skill = aimSkill;
  a.levelSlot = 4;
  EXPECT_FALSE(c->isAiming());
  EXPECT_FLOAT_EQ(c->getAimAngle(), 0.0f);
  EXPECT_FALSE(c->isAimLocked());
  EXPECT_FALSE(c->isAimFlagSet());
  setPair(a, 0, 2);
  EXPECT_TRUE(c->isAiming());
  EXPECT_TRUE(c->isAimingIdle());
  EXPECT_NEAR(c->getAimAngle(), 1.5707964f, 1e-6f);
  EXPECT_TRUE(c->isAimLocked());
  EXPECT_TRUE(c->isAimFlagSet());
  a.levelSlot = 2;
  EXPECT_FALSE(c->isAimLocked()) << "level slots 3 to 5 lock";
  setPair(a, 0, 3);
  EXPECT_FALSE(c->isAimingIdle());
  a.targetKind = 2;
  EXPECT_TRUE(c->isAimTargetKind2());
}

TEST_F(SkillMachines, AimLockedOrActingStrictNeedsTheHoldByteClear) {
  EXPECT_FALSE(c->isAimLockedOrActing(false));
  c->skillAction.playing = true;
  EXPECT_TRUE(c->isAimLockedOrActing(true));
  c->skillActionHold = 1;
  EXPECT_FALSE(c->isAimLockedOrActing(true));
  EXPECT_TRUE(c->isAimLockedOrActing(false));
  c->skillAction.playing = false;
  setPair(c->aimingStatus, 0, 0);
  c->aimingStatus.lock = 1;
  EXPECT_TRUE(c->isAimLockedOrActing(true));
}

TEST_F(SkillMachines, OtherSkillQueriesCompareTheRecordAndTheEffectiveId) {
  const uint32_t same = kAimSkill;
  const uint32_t other = 4000;
  EXPECT_FALSE(c->isAimingOtherSkill(nullptr)) << "no key";
  EXPECT_TRUE(c->isAimingOtherSkill(&same)) << "not running";
  setPair(c->aimingStatus, 0, 0);
  c->aimingStatus.skill = aimSkill;
  EXPECT_FALSE(c->isAimingOtherSkill(&same));
  EXPECT_TRUE(c->isAimingOtherSkill(&other));
  const uint32_t highBits = 0x10000u | kAimSkill;  // the 16-bit id still matches the effective skill
  EXPECT_FALSE(c->isAimingOtherSkill(&highBits));

  setPair(c->stanceStatus, 0, 1);
  c->stanceStatus.skill = aimSkill;
  c->stanceStatus.effectiveSkillId = 4000;
  EXPECT_FALSE(c->isStanceOtherSkill(&same));
  EXPECT_FALSE(c->isStanceOtherSkill(&other)) << "the effective id names it";
  const uint32_t third = 4001;
  EXPECT_TRUE(c->isStanceOtherSkill(&third));
  c->registerStatus(nullptr, 17, false, false);
  EXPECT_TRUE(c->isAimingOtherSkill(nullptr)) << "no aiming status";
}

TEST_F(SkillMachines, StopAimingInTheWaitingPairOnlyAsksForTheRelease) {
  CChrStatusAiming& a = c->aimingStatus;
  setPair(a, 0, 1);
  EXPECT_TRUE(c->stopAiming());
  EXPECT_EQ(a.releaseRequested, 1);
  EXPECT_EQ(a.current, StatusSet::make(0, 1));
  EXPECT_TRUE(c->getAimReleaseFlag());

  a.releaseRequested = 0;
  setPair(a, 0, 2);
  EXPECT_TRUE(c->stopAiming());
  EXPECT_EQ(a.current, StatusSet::make(0, 3));
  EXPECT_EQ(a.releaseRequested, 0);

  setPair(a, 0, 2, StatusSet::make(0, 1).word);  // the reserved pair counts too
  EXPECT_TRUE(c->stopAiming());
  EXPECT_EQ(a.current, StatusSet::make(0, 2));
  EXPECT_EQ(a.releaseRequested, 1);

  c->registerStatus(nullptr, 17, false, false);
  EXPECT_FALSE(c->stopAiming());
}

TEST_F(SkillMachines, FinishAimingRunsTheFinishersOutsideSubStates5And6) {
  CChrStatusAiming& a = c->aimingStatus;
  c->aimTurn = 1;
  setPair(a, 0, 5);
  c->finishAiming();
  EXPECT_EQ(a.finishOps, 0);
  EXPECT_EQ(c->aimTurn, 1);
  setPair(a, 0, 2, StatusSet::make(0, 6).word);
  c->finishAiming();
  EXPECT_EQ(a.finishOps, 0);
  setPair(a, 0, 2);
  c->finishAiming();
  EXPECT_EQ(a.finishOps, 3);
  EXPECT_EQ(c->aimTurn, 0);
  EXPECT_EQ(a.current, StatusSet::make(0, 5));
}

TEST_F(SkillMachines, FinishStanceLeavesARemoteLateStanceAlone) {
  CChrStatusStance& s = c->stanceStatus;
  s.modelState = 1;
  setPair(s, 0, 3, StatusSet::make(0, 8).word);
  c->finishStance();
  EXPECT_EQ(s.endOps, 0) << "reserved sub-state 8";
  c->remote = true;
  setPair(s, 0, 7);
  c->finishStance();
  EXPECT_EQ(s.endOps, 0) << "remote in sub-state 7";
  c->remote = false;
  c->finishStance();
  EXPECT_EQ(s.endOps, 2);
  EXPECT_EQ(s.modelState, 0);
  EXPECT_EQ(s.current, StatusSet::make(0, 7));
}

TEST_F(SkillMachines, StanceQueries) {
  CChrStatusStance& s = c->stanceStatus;
  s.holdTime = 1.5f;
  EXPECT_FALSE(c->isInStance());
  EXPECT_FLOAT_EQ(c->getStanceFrames(), 0.0f);
  struct Case {
    uint8_t state, sub;
    uint16_t reserved;
    bool idle, holding;
  };
  const Case cases[] = {
      {0, 0, 0xFEFE, true, false},
      {0, 3, 0xFEFE, false, true},
      {0, 4, 0xFEFE, false, true},
      {0, 5, 0x0200, true, true},   // reserved (0, 2): idle and holding
      {0, 6, 0xFEFE, false, false},
  };
  for (const Case& k : cases) {
    setPair(s, k.state, k.sub, k.reserved);
    EXPECT_TRUE(c->isInStance());
    EXPECT_EQ(c->isStanceIdle(), k.idle) << int(k.sub);
    EXPECT_EQ(c->isStanceHolding(), k.holding) << int(k.sub);
  }
  EXPECT_FLOAT_EQ(c->getStanceFrames(), 90.0f);
  c->cancelStance();
  EXPECT_EQ(s.current, StatusSet::make(0, 5));
}

TEST_F(SkillMachines, StartAimingForAPlayerWithoutARecordFailsBeforeTheMainStatus) {
  c->mainStatus.forceStatus(3, 1, *c);
  c->controller = &player;
  EXPECT_FALSE(c->startAiming(nullptr, nullptr, 0));
  EXPECT_EQ(c->mainStatus.current, StatusSet::make(3, 1));
  EXPECT_FALSE(c->mainStatus.hasReservation());
  EXPECT_FALSE(c->isAiming());
  EXPECT_TRUE(trStanceLeaves().empty());
}

TEST_F(SkillMachines, StartAimingLeavesTheOldStateAndStartsTheMachine) {
  c->mainStatus.forceStatus(3, 1, *c);
  c->leaveState3 = 1;
  c->controller = &npc;
  EXPECT_TRUE(c->startAiming(aimSkill, nullptr, 7));
  EXPECT_EQ(c->mainStatus.reserved, StatusSet::make(0, 0xFF));
  EXPECT_EQ(c->leaveState3, 0) << "the stance was left";
  EXPECT_EQ(trStanceLeaves().size(), 1u);
  EXPECT_EQ(c->aimingStatus.current, StatusSet::make(0, 0));
  EXPECT_EQ(c->aimingStatus.skill, aimSkill);
  EXPECT_EQ(c->aimingStatus.value, 7);

  // A pending reservation of another state refuses the prologue.
  c->mainStatus.reserved = StatusSet::make(6, 0);
  EXPECT_FALSE(c->startStance(aimSkill, nullptr, 0));
  EXPECT_FALSE(c->isInStance());
  c->mainStatus.reserved.word = StatusSet::kNoReservationWord;
  EXPECT_TRUE(c->startStance(aimSkill, nullptr, 0));
  EXPECT_EQ(c->stanceStatus.effectiveSkillId, kAimSkill);
  EXPECT_TRUE(c->startBulletKnockOffFor(aimSkill, nullptr, 3));
  EXPECT_EQ(c->bltKnockOff.skill, aimSkill);
  EXPECT_EQ(c->bltKnockOff.current, StatusSet::make(0, 0));
}

TEST_F(SkillMachines, KnockOffStartsOnlyFromState0BelowSubState6) {
  struct Case {
    uint8_t state, sub;
    bool started;
  };
  const Case cases[] = {{0, 2, true}, {0, 5, true}, {0, 6, false}, {0, 7, false}, {1, 0, false}, {0xFF, 0xFF, false}};
  for (const Case& k : cases) {
    setPair(c->bltKnockOff, k.state, k.sub);
    c->bltKnockOff.started = 0;
    EXPECT_EQ(c->startBulletKnockOff(false), k.started) << int(k.state) << "," << int(k.sub);
    EXPECT_EQ(c->bltKnockOff.started, 1);
    if (k.started) {
      EXPECT_EQ(c->bltKnockOff.current, StatusSet::make(0, 6));
    }
  }
}

TEST_F(SkillMachines, KnockOffWindowAndIdle) {
  struct Case {
    uint8_t state, sub;
    uint16_t reserved;
    bool window, idle;
  };
  const Case cases[] = {
      {0, 2, 0xFEFE, true, true},  {0, 4, 0xFEFE, true, true},  {0, 5, 0xFEFE, false, true},
      {1, 3, 0xFEFE, false, false}, {1, 5, 0x0300, true, true},  {0xFF, 0xFF, 0xFEFE, false, false},
  };
  for (const Case& k : cases) {
    setPair(c->bltKnockOff, k.state, k.sub, k.reserved);
    EXPECT_EQ(c->isKnockOffWindow(), k.window) << int(k.state) << "," << int(k.sub);
    EXPECT_EQ(c->isKnockOffIdle(), k.idle) << int(k.state) << "," << int(k.sub);
  }
}

TEST_F(SkillMachines, SkillChargeIdsMapForPlayers) {
  const int32_t cases[][2] = {{40, 40},   {43, 43},   {44, -1},   {56, -1},   {57, 57},   {72, 72},
                              {73, 57},   {80, 64},   {88, 72},   {89, -1},   {100, -1},  {111, -1},
                              {112, 112}, {115, 115}, {142, -1},  {143, 143}, {146, 146}, {147, -1}};
  for (const auto& k : cases)
    EXPECT_EQ(CChrBase::mapSkillChargeId(k[0]), k[1]) << k[0];
}

TEST_F(SkillMachines, CommitSkillChargeStoresTheMappedIdAndClearsTheMark) {
  struct Case {
    int32_t kind;
    int32_t id;
    int32_t stored;
  };
  const Case cases[] = {{CChrControllerBase::kKindPlayer, 80, 64},
                        {CChrControllerBase::kKindPlayer, 100, -1},
                        {CChrControllerBase::kKindNpc, 80, -1}};
  for (const Case& k : cases) {
    CTestController ctl(k.kind);
    c->controller = &ctl;
    setPair(c->sklCharge, 0, 1);
    c->sklCharge.marked = 1;
    c->sklCharge.chargeId = 5;
    EXPECT_TRUE(c->commitSkillCharge(k.id));
    EXPECT_EQ(c->sklCharge.chargeId, k.stored) << k.id;
    EXPECT_EQ(c->sklCharge.current, StatusSet::make(0, 3));
    EXPECT_EQ(c->sklCharge.marked, 0);
    c->controller = nullptr;
  }
  // Sub-state 3 drops the charge.
  c->sklCharge.marked = 1;
  EXPECT_FALSE(c->commitSkillCharge(80));
  EXPECT_EQ(c->sklCharge.cancels, 1);
  EXPECT_FALSE(c->isSkillCharging());
  EXPECT_EQ(c->sklCharge.marked, 0);
  // Not charging: only the mark goes.
  c->sklCharge.marked = 1;
  EXPECT_FALSE(c->commitSkillCharge(80));
  EXPECT_EQ(c->sklCharge.marked, 0);
  // Later sub-states leave it alone.
  setPair(c->sklCharge, 0, 4);
  EXPECT_FALSE(c->commitSkillCharge(80));
  EXPECT_EQ(c->sklCharge.current, StatusSet::make(0, 4));
}

TEST_F(SkillMachines, SetSkillChargeStartsFromState0AndStepsTheTutorial) {
  c->controller = &npc;
  const int32_t tutorial[][2] = {{1, 0}, {3, 2}, {4, 5}, {2, 2}, {6, 6}};
  for (const auto& k : tutorial) {
    chrGameView().tutorialCounter = k[0];
    setPair(c->sklCharge, 0, 1);
    EXPECT_TRUE(c->setSkillCharge(true));
    EXPECT_EQ(c->sklCharge.current, StatusSet::make(0, 4));
    EXPECT_EQ(chrGameView().tutorialCounter, k[1]);
  }
  EXPECT_EQ(npc.chargeStarts, 5);
  EXPECT_EQ(c->sklCharge.startedFromInput, 1);
  setPair(c->sklCharge, 1, 0);
  EXPECT_FALSE(c->setSkillCharge(true));
  EXPECT_EQ(npc.chargeStarts, 5);
  EXPECT_TRUE(c->setSkillCharge(false)) << "off stops a running charge";
  EXPECT_FALSE(c->isSkillCharging());
  EXPECT_FALSE(c->setSkillCharge(false));
  EXPECT_TRUE(c->startSkillCharge(1, 2));
  EXPECT_EQ(c->sklCharge.marked, 1);
}

TEST_F(SkillMachines, HolyChargeProgressFollowsTheLevelsThresholds) {
  std::vector<uint8_t> table(300, 0);
  const uint8_t levels[] = {2, 7, 9};
  for (int32_t r = 0; r < 3; ++r) {
    uint8_t* rec = table.data() + 100 * r;
    rec[0] = levels[r];
    const uint16_t t[3] = {static_cast<uint16_t>(r == 2 ? 0 : 100), 200, 300};
    for (int32_t i = 0; i < 3; ++i) {
      rec[8 + 2 * i] = static_cast<uint8_t>(t[i] & 0xFF);
      rec[9 + 2 * i] = static_cast<uint8_t>(t[i] >> 8);
    }
  }
  bindHolySkillTable(table.data(), static_cast<int32_t>(table.size()));
  CChrStatusHolyCharge& h = c->holyCharge;
  h.level = 7;
  setPair(h, 1, 0);
  struct Case {
    float charge, progress;
  };
  const Case cases[] = {{250.0f, 0.5f}, {50.0f, 0.5f}, {300.0f, 1.0f}, {400.0f, 1.0f}, {150.0f, 0.5f}, {0.0f, 0.0f}};
  for (const Case& k : cases) {
    h.chargeValue = k.charge;
    EXPECT_FLOAT_EQ(c->getHolyChargeProgress(), k.progress) << k.charge;
  }
  h.level = 8;
  EXPECT_FLOAT_EQ(c->getHolyChargeProgress(), 0.0f) << "no record";
  h.level = 9;
  h.chargeValue = -5.0f;
  EXPECT_FLOAT_EQ(c->getHolyChargeProgress(), 0.0f) << "a first threshold of 0";
  h.level = 7;
  setPair(h, 2, 0);
  EXPECT_FLOAT_EQ(c->getHolyChargeProgress(), 0.0f) << "outside state 1";
  setPair(h, 2, 0, StatusSet::make(1, 0).word);
  h.chargeValue = 250.0f;
  EXPECT_FLOAT_EQ(c->getHolyChargeProgress(), 0.5f) << "reserved state 1";
  bindHolySkillTable(nullptr, 0);
  EXPECT_FLOAT_EQ(c->getHolyChargeProgress(), 0.0f) << "no table";
}

TEST_F(SkillMachines, HolyChargeStartReleaseAndCancel) {
  CChrStatusHolyCharge& h = c->holyCharge;
  EXPECT_TRUE(c->canHolyCharge(0));
  EXPECT_TRUE(c->startHolyCharge(0, 42, true));
  EXPECT_EQ(h.startValue, 42);
  EXPECT_EQ(h.startFlag, 1);
  setPair(h, 1, 0);
  EXPECT_FALSE(c->startHolyCharge(0, 7, false)) << "already charging";
  EXPECT_EQ(h.startValue, 42);

  EXPECT_FALSE(c->releaseHolyCharge()) << "state 1";
  setPair(h, 4, 0);
  EXPECT_TRUE(c->releaseHolyCharge());
  EXPECT_EQ(h.reserved, StatusSet::make(6, 0xFF));
  setPair(h, 5, 0);
  h.cancelPending = 1;
  EXPECT_FALSE(c->releaseHolyCharge());

  h.reset();
  EXPECT_FALSE(c->cancelHolyCharge()) << "inactive";
  setPair(h, 1, 0);
  EXPECT_TRUE(c->cancelHolyCharge());
  EXPECT_FALSE(h.hasReservation()) << "outside 3-5 nothing is reserved";

  c->controller = &npc;
  c->battleStatus.setStatusSet(StatusSet::make(1, 0));
  h.cancelPending = 0;
  setPair(h, 4, 0);
  EXPECT_TRUE(c->cancelHolyCharge());
  EXPECT_EQ(h.reserved, StatusSet::make(7, 0xFF));
  EXPECT_EQ(npc.battleResets, 1) << "state 4 in battle tells the controller";
  // A pending reservation refuses: the cancel waits.
  setPair(h, 3, 0, StatusSet::make(6, 0xFF).word);
  EXPECT_TRUE(c->cancelHolyCharge());
  EXPECT_EQ(h.cancelPending, 1);
  EXPECT_EQ(npc.battleResets, 1);
  c->battleStatus.setStatusSet(StatusSet::make(2, 0));
  setPair(h, 4, 0);
  EXPECT_TRUE(c->cancelHolyCharge());
  EXPECT_EQ(npc.battleResets, 1) << "battle state 2";

  HolyChargeState state;
  h.level = 3;
  h.stage = 2;
  h.skillId = 77;
  EXPECT_EQ(c->getHolyChargeState(&state), &state);
  EXPECT_EQ(state.current, StatusSet::make(4, 0));
  EXPECT_EQ(state.level, 3);
  uint16_t skill = 0;
  EXPECT_EQ(*c->getHolyChargeSkill(&skill), 77);
  EXPECT_EQ(c->getHolyChargeLevel(), 3);
  EXPECT_EQ(c->getHolyChargeStage(), 2);
}

TEST_F(SkillMachines, SkillUseClearsTheScratchTellsTheControllerAndPostsTheReaction) {
  Reaction::CReactionMng reactions;
  Reaction::CReactionMng::setInstance(&reactions);
  reactions.setReactionKinds(1u << 1);
  c->controller = &npc;
  c->skillUseCounter = 9;
  c->skillUseValue = 3;
  c->skillUseScratch[159] = 1;
  c->skillActionStarting = 1;
  c->onSkillUsed(aimSkill, 12);
  EXPECT_EQ(c->skillUseCounter, 0);
  EXPECT_EQ(c->skillUseValue, 0);
  EXPECT_EQ(c->skillUseScratch[159], 0);
  EXPECT_EQ(c->skillActionStarting, 0);
  ASSERT_EQ(npc.usedValues.size(), 1u);
  EXPECT_EQ(npc.usedValues[0], 12);
  const std::vector<Reaction::REACTION_EVENT> posted = reactions.postedEvents();
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].kind, 1);
  EXPECT_EQ(posted[0].ids[0], kAimSkill);
  EXPECT_EQ(posted[0].ids[1], kAimSkill);
  EXPECT_EQ(posted[0].charaId0, 1);
  reactions.setReactionKinds(0);
  c->onSkillUsed(aimSkill, 0);
  EXPECT_EQ(reactions.postedEvents().size(), 1u) << "reactions locked";
  Reaction::CReactionMng::setInstance(nullptr);
}

TEST_F(SkillMachines, APlayersLockOnSkillMarksAnEnemyTarget) {
  const SKILL_DATA* lockSkill = SkillRecord().id(kLockSkill).u8(47, 3).addTo(registry, kLockSkill);
  CChrBase* enemyCell = nullptr;
  CTestChr enemy(&enemyCell, 0x00020000u);
  enemy.withSide(CChrBase::kSideEnemy);
  enemy.setSelfHandle(enemy.handle());
  CChrBase* allyCell = nullptr;
  CTestChr ally(&allyCell, 0x00030000u);
  ally.withSide(0);  // the party's side without a party record
  ally.setSelfHandle(ally.handle());
  c->controller = &player;

  c->setTargetHandle(enemy.handle());
  c->onSkillUsed(aimSkill, 0);
  EXPECT_EQ(enemy.downDelay.load(), 0) << "not a lock-on skill";
  c->onSkillUsed(lockSkill, 0);
  EXPECT_EQ(enemy.downDelay.load(), CChrBase::kLockOnDelay);
  EXPECT_EQ(c->lockOnHandle.get(), &enemy);

  c->setTargetHandle(ally.handle());
  c->onSkillUsed(lockSkill, 0);
  EXPECT_TRUE(c->lockOnHandle.isEmpty()) << "the player's side is not marked";
  EXPECT_EQ(ally.downDelay.load(), 0);

  c->controller = &npc;
  c->setTargetHandle(enemy.handle());
  c->onSkillUsed(lockSkill, 0);
  EXPECT_TRUE(c->lockOnHandle.isEmpty()) << "only for a player-controlled character";
  c->controller = nullptr;
}

} // namespace
