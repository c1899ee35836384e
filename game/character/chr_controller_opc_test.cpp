// The controllers of co-op play: the other-player controller following a
// member's published movement (ladder, walk and run, step moves, landing,
// jumps, release), its super arts status, the co-op NPC controller's AI
// switch and order handles, and the shared base operations.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "game/character/chr_controller_opc.h"
#include "game/character/chr_obase_cm.h"
#include "game/character/super_arts_cm.h"
#include "game/data/game_constants.h"
#include "game/online/testsupport/coop_fixture.h"

namespace {

constexpr float kPi = 3.14159265f;
// Half floats used below.
constexpr uint16_t kHalfZero = 0x0000, kHalfOne = 0x3C00, kHalfTwo = 0x4000, kHalfJustBelowQuarter = 0x33FF,
                   kHalfQuarter = 0x3400, kHalfMinusOne = 0xBC00, kHalfInf = 0x7C00, kHalfNaN = 0x7E00;

// A handle of the character in cell (no character table: any serial but -1 resolves).
ChrHandle handleOf(CChrBase** cell, int32_t serial = 0) {
  ChrHandle h;
  h.slot = cell;
  h.serial.value = serial;
  return h;
}

// Another member's character with an other-player controller attached
// through a handle of its own cell; the member's movement is written into
// the operated block as it arrives.
struct OpcRig {
  CChrObaseCm chr;
  CChrBase* cell = &chr;
  CChrControllerOpc ctrl;

  OpcRig() {
    ctrl.attach(handle());
    chr.mainStatus.setStatusSet(StatusSet::make(0, 0));
    chr.moveStatus.setStatusSet(StatusSet::make(0, 0));
  }
  ChrHandle handle() { return handleOf(&cell); }
  void publish(uint16_t y, int16_t degrees, uint8_t flags, uint8_t flags2 = 0, uint8_t ladder = 0,
               int16_t ladderValue = -1) {
    chr.operatedState.write<uint16_t>(0, kHalfZero);
    chr.operatedState.write<uint16_t>(2, y);
    chr.operatedState.write<uint16_t>(4, kHalfZero);
    chr.operatedState.write<int16_t>(CChrObaseCm::kReceivedFacingByte, degrees);
    chr.operatedState.bytes[CChrObaseCm::kReceivedFlagsByte] = flags;
    chr.operatedState.bytes[CChrObaseCm::kReceivedFlags2Byte] = flags2;
    chr.operatedState.bytes[CChrObaseCm::kReceivedLadderByte] = ladder;
    chr.operatedState.write<int16_t>(CChrObaseCm::kReceivedLadderValueByte, ladderValue);
  }
  void climb() { chr.ladderStatus.setStatusSet(StatusSet::make(1, 0)); }
};

constexpr uint8_t kMoving = CChrReceivedMove::kMoving, kRunning = CChrReceivedMove::kRunning,
                  kStep = CChrReceivedMove::kStepMove, kMedium = CChrReceivedMove::kMediumMove;

TEST(ChrControllerOpc, ReceivedMoveComesFromTheOperatedBlock) {
  OpcRig rig;
  rig.publish(kHalfTwo, -45, 0x59, 0x01, 1, 7);
  rig.chr.operatedState.write<uint16_t>(0, kHalfOne);
  CChrReceivedMove rm;
  ASSERT_TRUE(rig.chr.getReceivedMove(&rm));
  EXPECT_EQ(rm.position[0], kHalfOne);
  EXPECT_EQ(rm.position[1], kHalfTwo);
  EXPECT_EQ(rm.facingDegrees, -45);
  EXPECT_EQ(rm.flags, 0x59);
  EXPECT_EQ(rm.flags2, 0x01);
  EXPECT_EQ(rm.ladder, 1);
  EXPECT_EQ(rm.ladderValue, 7);
  EXPECT_FALSE(rig.chr.getReceivedMove(nullptr));
}

TEST(ChrControllerOpc, LadderFollowsTheReceivedHeight) {
  struct Case {
    const char* name;
    float height;
    uint16_t received;
    uint8_t flags;
    uint8_t ladder;
    int16_t ladderValue;
    float angle;
    int32_t mode;
    uint8_t endFlag;
  };
  const Case cases[] = {
      {"same height stays", 0.0f, kHalfZero, kMoving | kRunning, 0, -1, 0.0f, 0, 0},
      {"just within 0.25 stays", 0.0f, kHalfJustBelowQuarter, kMoving, 0, -1, 0.0f, 0, 0},
      {"0.25 away moves", 0.0f, kHalfQuarter, kMoving, 0, -1, kPi, 2, 0},
      {"1.0 above climbs with angle pi", 0.0f, kHalfOne, kMoving | kRunning, 0, -1, kPi, 1, 0},
      {"below climbs down with angle 0", 0.0f, kHalfMinusOne, kMoving, 0, -1, 0.0f, 2, 0},
      {"far but not moving is still", 2.0f, kHalfZero, 0, 0, -1, 0.0f, 0, 0},
      {"ladder byte 1 with a value ends", 0.0f, kHalfOne, kMoving, 1, 0, kPi, 2, 1},
      {"ladder byte 1 with -1 does not end", 0.0f, kHalfOne, kMoving, 1, -1, kPi, 2, 0},
      {"ladder byte 2 does not end", 0.0f, kHalfOne, kMoving, 2, 3, kPi, 2, 0},
      {"infinite height is not climbed toward", 0.0f, kHalfInf, kMoving, 0, -1, 0.0f, 0, 0},
      {"NaN height is not climbed toward", 0.0f, kHalfNaN, kMoving, 0, -1, 0.0f, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OpcRig rig;
    rig.climb();
    rig.chr.position.y = c.height;
    rig.chr.moveStatus.setStatusSet(StatusSet::make(8, 0));
    rig.publish(c.received, 90, c.flags, 0, c.ladder, c.ladderValue);
    rig.ctrl.update(rig.chr);
    EXPECT_EQ(rig.chr.ladderStatus.moveRequest.count, 1);
    EXPECT_FLOAT_EQ(rig.chr.ladderStatus.moveRequest.angle, c.angle);
    EXPECT_EQ(rig.chr.ladderStatus.moveRequest.mode, c.mode);
    EXPECT_EQ(rig.chr.ladderStatus.endFlag, c.endFlag);
    // The move status leaves its states; no walk request is made on the ladder.
    EXPECT_EQ(rig.chr.moveStatus.current.word, StatusSet::kNoneWord);
    EXPECT_EQ(rig.chr.moveStatus.moveRequest.count, 0);
  }
}

TEST(ChrControllerOpc, UpdateTurnsTheFlagsIntoMoveRequests) {
  struct Case {
    const char* name;
    uint8_t flags;
    uint8_t moveState;
    uint8_t ownMove; // the character's own move flag
    bool special;    // the move status may move specially
    int32_t mode;
    uint8_t stateAfter;
  };
  const Case cases[] = {
      {"bit 0 clear: no walk or run", 0, 0, 0, false, 0, 0},
      {"running flag alone is no move", kRunning, 0, 0, false, 0, 0},
      {"walking", kMoving, 0, 0, false, 2, 0},
      {"running", kMoving | kRunning, 0, 0, false, 1, 0},
      {"own move keeps it running", 0, 0, 1, false, 1, 0},
      {"own move in a held state does not", 0, 4, 1, false, 0, 4},
      {"own move in held state 27 does not", 0, 27, 1, false, 0, 27},
      {"step move from standing asks 16", kStep, 0, 0, false, 2, 16},
      {"step move from walking asks 15", kStep, 10, 0, false, 2, 15},
      {"step move with the special query asks 26", kStep, 0, 0, true, 2, 26},
      {"step move already in 17 stays", kStep | kRunning, 17, 0, false, 2, 17},
      {"running in 15-20 without bit 4 stops", kMoving | kRunning, 17, 0, false, 0, 17},
      {"running in held 18 keeps running", kMoving | kRunning, 18, 0, false, 1, 18},
      {"walking in 15-20 without bit 4 keeps", kMoving, 16, 0, false, 2, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OpcRig rig;
    rig.chr.moveStatus.setStatusSet(StatusSet::make(c.moveState, 0));
    rig.chr.moveStatus.specialMove = c.special;
    rig.chr.moving = c.ownMove;
    rig.chr.verticalSpeed = -1.0f;
    rig.publish(kHalfZero, 90, c.flags);
    rig.ctrl.update(rig.chr);
    ASSERT_EQ(rig.chr.moveStatus.moveRequest.count, 1);
    EXPECT_EQ(rig.chr.moveStatus.moveRequest.mode, c.mode);
    EXPECT_FLOAT_EQ(rig.chr.moveStatus.moveRequest.angle, kPi / 2.0f);
    EXPECT_EQ(rig.chr.moveStatus.current.state, c.stateAfter);
    // The step-over status gets the same facing and mode.
    EXPECT_EQ(rig.chr.stepOverStatus.moveRequest.mode, c.mode);
    EXPECT_EQ(rig.chr.ladderStatus.moveRequest.count, 0);
  }
}

TEST(ChrControllerOpc, StepOverGetsModeZeroWhileTheMainStatusHasAReservation) {
  OpcRig rig;
  rig.chr.mainStatus.reserved = StatusSet::make(0, 0);
  rig.publish(kHalfZero, 0, kMoving | kRunning);
  rig.ctrl.update(rig.chr);
  EXPECT_EQ(rig.chr.moveStatus.moveRequest.mode, 1);
  EXPECT_EQ(rig.chr.stepOverStatus.moveRequest.mode, 0);
}

TEST(ChrControllerOpc, MediumAndLandingStates) {
  struct Case {
    const char* name;
    uint8_t flags;
    uint8_t swimMode;
    bool blocksEnter, blocksLeave;
    float verticalSpeed;
    uint8_t stateAfter;
  };
  const Case cases[] = {
      {"bit 6 enters the medium", kMedium, 0, false, false, -1.0f, 30},
      {"bit 6 in the medium already", kMedium, 2, false, false, -1.0f, 0},
      {"bit 6 refused by the query", kMedium, 0, true, false, -1.0f, 0},
      {"bit 6 clear leaves the medium", 0, 4, false, false, -1.0f, 32},
      {"leaving refused by the query", 0, 2, false, true, -1.0f, 0},
      {"out of the medium stays", 0, 0, false, false, -1.0f, 0},
      {"rising or resting lands", 0, 0, false, false, -0.6f, 32},
      {"falling fast does not land", 0, 0, false, false, -0.65f, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OpcRig rig;
    rig.chr.moveStatus.specialMove = true;
    rig.chr.moveStatus.mediumBlocked = c.blocksEnter;
    rig.chr.moveStatus.mediumLeaveBlocked = c.blocksLeave;
    rig.chr.swimMode = c.swimMode;
    rig.chr.verticalSpeed = c.verticalSpeed;
    rig.publish(kHalfZero, 0, c.flags);
    rig.ctrl.update(rig.chr);
    EXPECT_EQ(rig.chr.moveStatus.current.state, c.stateAfter);
  }
  // Without the special query neither happens.
  OpcRig rig;
  rig.chr.swimMode = 2;
  rig.chr.verticalSpeed = 0.0f;
  rig.publish(kHalfZero, 0, 0);
  rig.ctrl.update(rig.chr);
  EXPECT_EQ(rig.chr.moveStatus.current.state, 0);
}

TEST(ChrControllerOpc, ACharacterThatCannotActStopsUnlessAStepIsPending) {
  struct Case {
    const char* name;
    uint8_t flags;
    uint8_t actionStep;
    uint8_t moveState;
    uint16_t wordAfter;
  };
  const Case cases[] = {
      {"standing: the move status stops", 0, 0, 0, StatusSet::kNoneWord},
      {"a received action step keeps it", 0, 1, 0, 0x0000},
      {"moving keeps it", kMoving, 0, 0, 0x0000},
      {"a held state keeps it", 0, 0, 11, 0x000B},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OpcRig rig;
    rig.chr.eventControlled = 1;
    rig.chr.remoteActionStepFlag = c.actionStep;
    rig.chr.moveStatus.setStatusSet(StatusSet::make(c.moveState, 0));
    rig.publish(kHalfZero, 0, c.flags);
    rig.ctrl.update(rig.chr);
    EXPECT_EQ(rig.chr.moveStatus.moveRequest.count, 0);
    EXPECT_EQ(rig.chr.moveStatus.current.word, c.wordAfter);
  }
}

TEST(ChrControllerOpc, AnUnresolvedCharacterIsLeftAlone) {
  OpcRig rig;
  rig.publish(kHalfOne, 90, kMoving);
  rig.chr.moving = 1;
  rig.ctrl.detach();
  EXPECT_TRUE(rig.ctrl.attached.isEmpty());
  rig.ctrl.update(rig.chr);
  rig.ctrl.requestLocomotion(rig.chr);
  EXPECT_EQ(rig.chr.moveStatus.moveRequest.count, 0);
  EXPECT_EQ(rig.chr.moveStatus.current.state, 0);
  EXPECT_FALSE(rig.ctrl.isMoveDriven());
  EXPECT_FALSE(rig.ctrl.isWalkOnly());
  EXPECT_FALSE(rig.ctrl.checkSuperArts(true));
  EXPECT_FALSE(rig.ctrl.startSuperArts());

  // A handle whose cell was emptied does not resolve either.
  OpcRig emptied;
  emptied.publish(kHalfOne, 90, kMoving);
  emptied.cell = nullptr;
  emptied.ctrl.update(emptied.chr);
  EXPECT_EQ(emptied.chr.moveStatus.moveRequest.count, 0);
  EXPECT_FALSE(emptied.ctrl.isWalkOnly());
}

TEST(ChrControllerOpc, LocomotionStateAndMoveQueries) {
  struct Case {
    const char* name;
    uint8_t flags;
    uint8_t moveState;
    bool cannotAct;
    uint8_t stateAfter;
    bool driven, walkOnly;
  };
  const Case cases[] = {
      {"standing", 0, 5, false, 0, false, false},
      {"walking", kMoving, 0, false, 8, true, true},
      {"running", kMoving | kRunning, 0, false, 1, true, false},
      {"in 15-20 keeps 15", kMoving, 19, false, 15, true, true},
      {"cannot act", kMoving, 3, true, 0xFF, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OpcRig rig;
    rig.chr.moveStatus.setStatusSet(StatusSet::make(c.moveState, 0));
    rig.chr.eventControlled = c.cannotAct ? 1 : 0;
    rig.publish(kHalfZero, 0, c.flags);
    rig.ctrl.requestLocomotion(rig.chr);
    EXPECT_EQ(rig.chr.moveStatus.current.state, c.stateAfter);
    EXPECT_EQ(rig.ctrl.isMoveDriven(), c.driven);
    EXPECT_EQ(rig.ctrl.isWalkOnly(), c.walkOnly);
  }
  // The character's own move also drives it.
  OpcRig rig;
  rig.publish(kHalfZero, 0, 0);
  rig.chr.moving = 1;
  EXPECT_TRUE(rig.ctrl.isMoveDriven());
  EXPECT_FALSE(rig.ctrl.isWalkOnly());
}

TEST(ChrControllerOpc, JumpChoosesItsDefaultSpeed) {
  CGameConstants& constants = gameConstants();
  const CGameConstants saved = constants;
  constants.defaultJumpSpeed = 0.5f;
  constants.alternativeJumpSpeed = 0.25f;
  struct Case {
    const char* name;
    float speed;
    bool noStepStatus;
    bool choice;
    uint8_t stepState;
    uint8_t high;
    float expected;
    uint8_t choiceFlag;
  };
  const Case cases[] = {
      {"given speed", 0.3f, false, false, 0, 0, 0.3f, 0},
      {"default", 0.0f, false, false, 0, 0, 0.5f, 0},
      {"step-over status ignores the choice", 0.0f, false, true, 0, 0, 0.5f, 0},
      {"without step-over the choice holds", 0.0f, true, true, 0, 0, 0.25f, 1},
      {"without step-over and no choice", 0.0f, true, false, 0, 0, 0.5f, 0},
      {"low step", 0.0f, false, false, 1, 0, 0.5f * 0.4f, 0},
      {"high step", 0.0f, false, false, 1, 1, 0.5f * 0.8f, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OpcRig rig;
    if (c.noStepStatus)
      rig.chr.registerStatus(nullptr, 3, false, false);
    rig.chr.stepOverStatus.setStatusSet(StatusSet::make(c.stepState, 0));
    rig.chr.stepOverStatus.high = c.high;
    rig.ctrl.jumpChoice = c.choice;
    rig.ctrl.jump(rig.chr, c.speed);
    EXPECT_FLOAT_EQ(rig.chr.verticalSpeed, c.expected);
    EXPECT_EQ(rig.chr.airborne, 1);
    EXPECT_EQ(rig.chr.jumpStatus.choiceFlag, c.choiceFlag);
    EXPECT_EQ(rig.chr.moveStatus.current.state, 28);
  }
  constants = saved;

  OpcRig rig;
  rig.ctrl.requestAirborneState(rig.chr);
  EXPECT_EQ(rig.chr.moveStatus.current.state, 28);
}

TEST(ChrControllerOpc, ReleaseLeavesTheFollowerStatuses) {
  OpcRig rig;
  for (int32_t id = 0; id < 33; ++id)
    if (CChrStatus* s = rig.chr.getStatus(id))
      s->setEnabled(id % 2 == 0, rig.chr);
  rig.chr.moveStatus.subStatusFlags[3] = 0x7;
  rig.ctrl.release();
  for (int32_t id = 0; id < 33; ++id) {
    SCOPED_TRACE(id);
    if (const CChrStatus* s = rig.chr.getStatus(id)) {
      EXPECT_EQ(s->isEnabled(), ((CChrControllerOpc::kFollowerStatuses >> id) & 1u) != 0);
    }
  }
  EXPECT_EQ(rig.chr.moveStatus.mode, 1);
  EXPECT_EQ(rig.chr.moveStatus.modeCalls, 1);
  for (uint8_t flag : rig.chr.moveStatus.subStatusFlags)
    EXPECT_EQ(flag & 1u, 0u);
  EXPECT_EQ(rig.chr.moveStatus.subStatusFlags[3], 0x6);
  EXPECT_EQ(rig.chr.ladderStatus.controllerLeaves, 1);
  EXPECT_EQ(rig.chr.stepOverStatus.controllerLeaves, 1);

  // Nothing to release without a character.
  OpcRig gone;
  gone.ctrl.detach();
  gone.ctrl.release();
  EXPECT_EQ(gone.chr.moveStatus.modeCalls, 0);
  EXPECT_EQ(gone.chr.ladderStatus.controllerLeaves, 0);
}

TEST(ChrControllerOpc, EndControlEndsTheFallAndLeavesTheMainState) {
  struct Case {
    const char* name;
    uint8_t airborne;
    uint8_t mainState;
    uint8_t reservedAfter;
  };
  const Case cases[] = {
      {"falling in state 3 asks for 0", 1, 3, 0},
      {"standing idle asks nothing", 0, 0, StatusSet::kNoReservation},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OpcRig rig;
    rig.chr.airborne = c.airborne;
    rig.chr.mainStatus.setStatusSet(StatusSet::make(c.mainState, 2));
    rig.ctrl.endControl(rig.chr);
    EXPECT_EQ(rig.chr.airborne, 0);
    EXPECT_EQ(rig.chr.jumpStatus.controllerHooks, 1);
    EXPECT_EQ(rig.chr.mainStatus.reserved.state, c.reservedAfter);
  }
}

TEST(ChrControllerOpc, SuperArtsStatusIsOwnedAndStarted) {
  OpcRig rig;
  ASSERT_NE(rig.ctrl.superArts(), nullptr);
  EXPECT_FALSE(rig.ctrl.isSuperArtsActive());
  EXPECT_TRUE(rig.ctrl.startSuperArts());
  EXPECT_TRUE(rig.ctrl.isSuperArtsActive());
  EXPECT_EQ(rig.ctrl.superArts()->current.word, StatusSet::make(0, 3).word);
  // Already running: no second start.
  EXPECT_FALSE(rig.ctrl.startSuperArts());

  OpcRig announced;
  EXPECT_TRUE(announced.ctrl.checkSuperArts(true));
  EXPECT_TRUE(announced.ctrl.isSuperArtsActive());
  EXPECT_FLOAT_EQ(announced.ctrl.superArts()->remoteTimeLimit, CSuperArtsCm::kRemoteTimeLimit);
}

TEST(ChrControllerOpc, RemoteLockNeedsARemoteCharacterWithTheLockBit) {
  struct Case {
    const char* name;
    bool remote;
    uint8_t flags2;
    bool locked;
  };
  const Case cases[] = {
      {"remote and locked", true, 0x01, true},
      {"remote, other bits", true, 0xFE, false},
      {"local with the bit", false, 0x01, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OpcRig rig;
    rig.chr.remote = c.remote;
    rig.publish(kHalfZero, 0, 0, c.flags2);
    EXPECT_EQ(rig.chr.isRemoteChrLocked(), c.locked);
  }
  // A character that keeps no received state is never locked.
  CChrBase plain;
  plain.remote = true;
  EXPECT_FALSE(plain.isRemoteChrLocked());
}

TEST(ChrControllerOpc, ManagerMakesKindEight) {
  CChrCtrlManager manager;
  CChrControllerBase* opc = manager.createController(CChrControllerBase::kKindOtherPlayer, 1);
  ASSERT_NE(opc, nullptr);
  EXPECT_EQ(opc->getKind(), CChrControllerBase::kKindOtherPlayer);
  EXPECT_NE(dynamic_cast<CChrControllerOpc*>(opc), nullptr);
  CChrControllerBase* npc = manager.createController(CChrControllerBase::kKindNpc, 1);
  EXPECT_EQ(dynamic_cast<CChrControllerOpc*>(npc), nullptr);
  EXPECT_TRUE(manager.removeController(opc));
  EXPECT_TRUE(manager.removeController(npc));
}

// ---- Base operations

TEST(ChrControllerBase, SharedOperationsAnswerTheirConstants) {
  CChrControllerBase base;
  CChrControllerOpc opc;
  for (CChrControllerBase* c : {&base, static_cast<CChrControllerBase*>(&opc)}) {
    EXPECT_EQ(c->getMotionIdA(), 300);
    EXPECT_EQ(c->getMotionIdB(), 310);
    EXPECT_EQ(c->getCountA(), 10);
    EXPECT_EQ(c->getCountB(), 30);
    EXPECT_EQ(c->getSpecialMotionId(1), 260);
    EXPECT_EQ(c->getSpecialMotionId(0), 240);
    uint16_t v = 77;
    c->pickValue(&v, 5, 0xBEEF);
    EXPECT_EQ(v, 0xBEEF);
    for (auto get : {&CChrControllerBase::getValueA, &CChrControllerBase::getValueB, &CChrControllerBase::getValueC}) {
      v = 77;
      (c->*get)(&v);
      EXPECT_EQ(v, 0);
      (c->*get)(nullptr);
    }
    c->pickValue(nullptr, 0, 1);
    CChrBase target;
    CChrBase* cell = &target;
    ChrHandle h = handleOf(&cell, 3);
    c->getSecondTarget(&h);
    EXPECT_TRUE(h.isEmpty());
    c->aiEnabled = 7;
    EXPECT_EQ(c->isAiEnabled(), 7);
  }
  EXPECT_EQ(opc.getKind(), CChrControllerBase::kKindOtherPlayer);
}

TEST(ChrControllerBase, ForwardsReachTheHooks) {
  struct Recorder final : CChrControllerBase {
    int32_t actionHookA(int32_t a, int32_t b) override { return 100 + a * 10 + b; }
    int32_t actionHookB(int32_t a, int32_t b) override { return 200 + a * 10 + b; }
  } r;
  EXPECT_EQ(r.forwardActionHookA(1, 2), 112);
  EXPECT_EQ(r.forwardActionHookB(3, 4), 234);
  CChrControllerBase base;
  EXPECT_EQ(base.forwardActionHookA(1, 2), 0);
}

TEST(ChrControllerBase, DetachClearsTheHandle) {
  CChrBase chr;
  CChrBase* cell = &chr;
  ChrHandle h = handleOf(&cell, 4);
  CChrControllerBase c;
  c.attach(h);
  EXPECT_EQ(chr.controller, &c);
  c.detach();
  EXPECT_EQ(chr.controller, nullptr);
  EXPECT_EQ(c.attached.slot, nullptr);
  EXPECT_EQ(c.attached.serial.value, -1);
}

// ---- The co-op NPC controller

// A synchronised character that is a replica or a source as the test says.
class SyncChr final : public CChrBaseCm_ {
public:
  bool isSyncReplica() const override { return replica; }
  bool isSyncSource() const override { return source; }
  bool replica = false;
  bool source = false;
};

TEST(ChrControllerNpcCm, AiIsOffOnlyForAReplicaInASession) {
  struct Case {
    const char* name;
    bool session;
    bool replica;
    int32_t expected;
  };
  const Case cases[] = {
      {"offline replica", false, true, 5},
      {"session replica", true, true, 0},
      {"session source", true, false, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<CoopFixture> coop =
        c.session ? std::make_unique<CoopFixture>(0, 0x3u) : std::make_unique<CoopFixture>();
    SyncChr chr;
    chr.replica = c.replica;
    chr.source = !c.replica;
    CChrBase* cell = &chr;
    CChrControllerNpcCm npc;
    npc.attach(handleOf(&cell));
    npc.aiEnabled = 5;
    EXPECT_EQ(npc.isAiEnabled(), c.expected);
  }
  // A plain character is never switched off.
  CoopFixture coop(0, 0x3u);
  CChrBase plain;
  CChrBase* cell = &plain;
  CChrControllerNpcCm npc;
  npc.attach(handleOf(&cell));
  EXPECT_EQ(npc.isAiEnabled(), 1);
}

TEST(ChrControllerNpcCm, OrdersReachTheNpcOrderAndTheCharacter) {
  CChrBase chr;
  CChrBase* cell = &chr;
  ChrHandle h = handleOf(&cell, 2);
  CChrControllerNpcCm npc;
  npc.attach(h);
  EXPECT_TRUE(npc.takeOrder(h, 9));
  EXPECT_EQ(npc.orderHandles, 1);
  EXPECT_EQ(npc.lastOrderValue, -1);
  EXPECT_EQ(npc.lastOrderArgument, 9);
  EXPECT_EQ(npc.lastOrderHandle.serial.value, 2);
  EXPECT_EQ(chr.controllerOrders, 1);
  EXPECT_EQ(chr.controllerOrderClears, 0);

  npc.clearOrder(4);
  EXPECT_EQ(npc.orderHandles, 2);
  EXPECT_TRUE(npc.lastOrderHandle.isEmpty());
  EXPECT_EQ(npc.lastOrderArgument, 4);
  EXPECT_EQ(chr.controllerOrders, 2);
  EXPECT_EQ(chr.controllerOrderClears, 1);

  // The NPC update is the AI step.
  npc.update(chr);
  EXPECT_EQ(npc.aiSteps, 1);
}

} // namespace
