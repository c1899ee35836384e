// The main status's state handlers: ready stance, pose, skill state and item
// use, their end queries, leaving a main state, full recovery and the
// controller flow.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/battle/skill_data.h"
#include "game/battle/testsupport/skill_record.h"
#include "game/character/chr_base.h"
#include "game/character/chr_game_view.h"
#include "game/character/chr_static.h"
#include "game/character/testsupport/chr_motion_fixture.h"
#include "game/character/testsupport/test_chr.h"
#include "game/data/game_constants.h"
#include "game/data/message_table.h"
#include "game/data/testsupport/installed_tables.h"
#include "game/data/testsupport/limit_report_capture.h"
#include "game/online/game_server.h"
#include "game/techrec/tech_recorder.h"
#include "game/ui/main_msg_window.h"
#include "game/ui/sub_msg_window.h"
#include "system/testsupport/offs3_builder.h"

namespace {

constexpr uint16_t kStanceSkill = 3201;

class StateHandlers : public LimitReportCapture {
protected:
  void SetUp() override {
    LimitReportCapture::SetUp();
    resetChrGameView();
    trClearStanceLeaves();
    clearMainMessageTexts();
    GameServer::resetPendingItemUse();
    savedConstants = gameConstants();
    c = std::make_unique<CTestChr>(&cell, 0x00010000u);
    c->withHp(100, 100);
    c->controller = &npc;
  }
  void TearDown() override {
    c->controller = nullptr;
    c.reset();
    gameConstants() = savedConstants;
    GameServer::resetPendingItemUse();
    resetChrGameView();
    LimitReportCapture::TearDown();
  }
  void setMain(uint8_t state, uint8_t sub, uint16_t reserved = StatusSet::kNoReservationWord) {
    c->mainStatus.setStatusSet(StatusSet::make(state, sub));
    c->mainStatus.reserved.word = reserved;
  }
  // One step of the main status, as the pre-update runs it.
  void step() { c->mainStatus.update(*c); }
  StatusSet mainPair() const { return c->mainStatus.current; }
  StatusSet mainReserved() const { return c->mainStatus.reserved; }
  const CChrMotionRequest& channel0() const { return c->motionChannels[0]; }

  CChrStatic table;
  CGameConstants savedConstants;
  CChrBase* cell = nullptr;
  std::unique_ptr<CTestChr> c;
  CTestController npc{CChrControllerBase::kKindNpc};
};

// ---- ready stance

TEST_F(StateHandlers, ReadyStanceSubState0FallsThroughIntoTheLeaveInOneFrame) {
  gameConstants().readyStanceLock[0] = 11;
  gameConstants().readyStanceLock[1] = 22;
  gameConstants().readyStanceExitFrames[0] = 30.0f;
  gameConstants().readyStanceExitFrames[1] = 45.0f;
  c->stanceExitTimers[0] = 0.0f;
  setMain(3, 0);
  step();
  EXPECT_EQ(c->stanceLockValue, 11);
  EXPECT_EQ(mainPair(), StatusSet::make(3, 3)) << "sub-state 1 ran in the same call";
  EXPECT_EQ(channel0().motionId, CChrBase::kMotionReadyLeave);
  EXPECT_FLOAT_EQ(c->stanceExitTimers[0], 30.0f);
  EXPECT_FLOAT_EQ(c->stanceExitTimers[1], 45.0f);
}

TEST_F(StateHandlers, ReadyStanceStaysWhileSomethingHoldsIt) {
  struct Case {
    const char* what;
    int32_t kind;
    bool remote;
    float hold;
    bool keep;
    uint8_t leaveFlag;
    bool stays;
  };
  const Case cases[] = {
      {"npc", CChrControllerBase::kKindNpc, false, -1.0f, false, 0, false},
      {"player", CChrControllerBase::kKindPlayer, false, -1.0f, false, 0, true},
      {"player asked to leave", CChrControllerBase::kKindPlayer, false, -1.0f, false, 1, false},
      {"remote", CChrControllerBase::kKindNpc, true, -1.0f, false, 0, true},
      {"hold value", CChrControllerBase::kKindNpc, false, 2.0f, false, 0, true},
      {"controller keeps", CChrControllerBase::kKindNpc, false, -1.0f, true, 0, true},
  };
  for (const Case& k : cases) {
    CTestController ctl(k.kind);
    ctl.keepStance = k.keep;
    c->controller = &ctl;
    c->remote = k.remote;
    c->stanceHoldValue = k.hold;
    c->leaveState3 = k.leaveFlag;
    c->motionChannels[0].clear();
    setMain(3, 1);
    step();
    EXPECT_EQ(mainPair(), k.stays ? StatusSet::make(3, 1) : StatusSet::make(3, 3)) << k.what;
    EXPECT_EQ(channel0().motionId, k.stays ? -1 : CChrBase::kMotionReadyLeave) << k.what;
    EXPECT_EQ(c->leaveState3, k.stays ? k.leaveFlag : 0) << k.what;
    c->controller = &npc;
  }
  c->remote = false;
}

TEST_F(StateHandlers, ReadyStanceLeaveBlendsOutOfTheEnterMotion) {
  CTestSkeleton skeleton;
  CChrModel* model = useMotionModel(*c, makeTestChrModel(skeleton, {{1500, 29.0f, 0.0f, 0u, 0},
                                                                    {1540, 42.0f, 0.0f, 0u, 0}}));
  model->hasMotionState = 1;
  ASSERT_TRUE(model->playMotion(CChrBase::kMotionReadyEnter, 0, -1.0f, 14.0f, false));
  setMain(3, 1);
  step();
  EXPECT_EQ(channel0().motionId, CChrBase::kMotionReadyLeave);
  EXPECT_FLOAT_EQ(channel0().blend, (1.0f - 14.0f / 29.0f) * 42.0f);
  // Past the window the frame is clamped: no blend left.
  ASSERT_TRUE(model->playMotion(CChrBase::kMotionReadyEnter, 0, -1.0f, 29.0f, false));
  setMain(3, 1);
  step();
  EXPECT_FLOAT_EQ(channel0().blend, 0.0f);
}

TEST_F(StateHandlers, ReadyStanceEndsInSubState4AndLeaves) {
  c->leaveState3 = 1;
  setMain(3, 2);
  step();
  EXPECT_EQ(mainPair(), StatusSet::make(3, 4));
  EXPECT_EQ(c->leaveState3, 0);
  EXPECT_TRUE(c->isReadyStanceDone());
  EXPECT_EQ(mainReserved(), StatusSet::make(0, 0xFF)) << "the end query left the state";
  EXPECT_EQ(trStanceLeaves().size(), 1u);
  // Sub-state 3 waits for the motion (none here: finished at once).
  setMain(3, 3);
  step();
  EXPECT_EQ(mainPair(), StatusSet::make(3, 4));
}

// ---- pose

TEST_F(StateHandlers, PoseStateRunsFromTheStartToItsEnd) {
  CSkillDataRegistry registry;
  CSkillDataScope scope(&registry);
  // Stance pose motions: index 0 610, 1 620, 2 630; the wait motion is 50.
  const SKILL_DATA* skill = SkillRecord().id(kStanceSkill).u8(25, 2).addTo(registry, kStanceSkill);
  SKILL_DATA* poses = const_cast<SKILL_DATA*>(skill);
  const uint32_t ids[3] = {610, 620, 630};
  std::memcpy(poses->bytes + 80, ids, sizeof ids);
  CHR_MOTION_PARAM param = motionTestParam();
  c->setMotionParams(&param, nullptr);
  c->stanceStatus.setStatusSet(StatusSet::make(0, 1));
  c->stanceStatus.skill = skill;
  ASSERT_EQ(c->getSkillPoseMotionId(0), 610);
  ASSERT_EQ(c->getSkillPoseMotionId(2), 620);
  ASSERT_EQ(c->getSkillPoseMotionId(4), 50);

  setMain(2, 0xFF);
  step();
  EXPECT_EQ(mainPair(), StatusSet::make(2, 2));
  EXPECT_EQ(channel0().motionId, 620);
  EXPECT_EQ(channel0().flag, 1);
  // Nothing asked: the pose holds.
  step();
  EXPECT_EQ(mainPair(), StatusSet::make(2, 2));
  // A change while pose motion 2 plays goes through pose motion 4 (the wait motion).
  c->poseChange = 1;
  c->poseRefresh = 1;
  step();
  EXPECT_EQ(mainPair(), StatusSet::make(2, 4));
  EXPECT_EQ(channel0().motionId, 50);
  EXPECT_EQ(c->poseChange, 0);
  EXPECT_EQ(c->poseRefresh, 0);
  // Sub-state 4 ends when the motion is done (no model: at once).
  step();
  EXPECT_EQ(mainPair(), StatusSet::make(2, 5));
  EXPECT_TRUE(c->isPoseDone());
  EXPECT_EQ(mainReserved(), StatusSet::make(0, 0xFF));
  c->setMotionParams(nullptr, nullptr);
}

TEST_F(StateHandlers, PoseChangeWithAnotherStateReservedOnlyClearsTheFlag) {
  setMain(2, 2, StatusSet::make(6, 0).word);
  c->poseChange = 1;
  step();
  EXPECT_EQ(mainPair(), StatusSet::make(2, 2));
  EXPECT_EQ(c->poseChange, 0);
  setMain(2, 3);
  step();
  EXPECT_EQ(mainPair(), StatusSet::make(2, 3)) << "sub-state 3 waits for a change";
  c->poseChange = 1;
  step();
  EXPECT_EQ(mainPair(), StatusSet::make(2, 5));
}

// ---- skill state

TEST_F(StateHandlers, SkillStateWithoutAnEffectiveSkillSetsTheCostBitsAndWaits) {
  c->actionFlags = 0x40;
  setMain(5, 0);
  c->skillAction.playing = true;
  step();
  EXPECT_EQ(c->actionFlags, 0x7F);
  EXPECT_EQ(mainPair(), StatusSet::make(5, 0)) << "waits while the play runs";
  c->skillAction.playing = false;
  setMain(5, 2);
  step();
  EXPECT_EQ(mainPair(), StatusSet::make(5, 8));
}

TEST_F(StateHandlers, SkillStateEndSubStates) {
  setMain(5, 8);
  c->skillAction.playing = true;  // keep the end query false
  step();
  EXPECT_EQ(mainReserved(), StatusSet::make(0, 0xFF));
  // Sub-state 9 waits for a stepping turn.
  c->turnStatus.setStatusSet(StatusSet::make(2, 0));
  setMain(5, 9);
  step();
  EXPECT_EQ(mainReserved().word, StatusSet::kNoReservationWord);
  c->turnStatus.reset();
  step();
  EXPECT_EQ(mainReserved(), StatusSet::make(0, 0xFF));
  c->skillAction.playing = false;
}

TEST_F(StateHandlers, SkillStateDoneQuery) {
  struct Case {
    bool playing;
    uint8_t turnState;
    uint16_t turnReserved;
    bool turnEnabled;
    bool done;
  };
  const Case cases[] = {
      {true, 0xFF, 0xFEFE, true, false},  {false, 0xFF, 0xFEFE, true, true}, {false, 2, 0xFEFE, true, false},
      {false, 0, 0x0004, true, false},    {false, 4, 0xFEFE, false, true},  {false, 3, 0xFEFE, true, true},
  };
  for (const Case& k : cases) {
    c->skillAction.playing = k.playing;
    c->turnStatus.setStatusSet(StatusSet::make(k.turnState, 0));
    c->turnStatus.reserved.word = k.turnReserved;
    c->turnStatus.flags = k.turnEnabled ? 1 : 0;
    EXPECT_EQ(c->isSkillStateDone(), k.done) << k.playing << " " << int(k.turnState);
  }
  c->skillAction.playing = false;
  c->turnStatus.flags = 1;
}

// ---- item use

std::vector<uint8_t> messageImage(const std::map<int32_t, std::string>& texts) {
  Offs3Builder builder(kOffs3Plain, true);
  for (const auto& [id, text] : texts) {
    std::vector<uint8_t> bytes = offs3Bytes(text);
    bytes.push_back(0);
    builder.add(id, std::move(bytes));
  }
  return builder.build();
}

TEST_F(StateHandlers, ItemUseWaitsForTheBackEnd) {
  struct Case {
    uint8_t sub;
    uint8_t state;
    bool ends;
  };
  const Case cases[] = {{1, GameServer::PendingItemUse::kNone, true}, {1, 1, false}, {0, 0, false}};
  for (const Case& k : cases) {
    GameServer::PendingItemUse pending;
    pending.state = k.state;
    GameServer::setPendingItemUse(pending);
    c->skillAction.playing = true;  // keep the end query false
    setMain(11, k.sub);
    step();
    EXPECT_EQ(mainReserved() == StatusSet::make(0, 0xFF), k.ends) << int(k.sub) << "," << int(k.state);
  }
  c->skillAction.playing = false;
}

TEST_F(StateHandlers, AReadyItemUseWithoutARecordResetsTheRequest) {
  GameServer::PendingItemUse pending;
  pending.state = GameServer::PendingItemUse::kReady;
  pending.category = 3;
  pending.number = 804;
  GameServer::setPendingItemUse(pending);
  c->skillAction.playing = true;
  setMain(11, 1);
  step();
  EXPECT_EQ(GameServer::pendingItemUse().state, GameServer::PendingItemUse::kNone);
  EXPECT_EQ(mainReserved(), StatusSet::make(0, 0xFF));
  c->skillAction.playing = false;
}

TEST_F(StateHandlers, AFailedItemUseShowsTheClampedItemsName) {
  InstalledSysTables tables;
  tables.setItems({fixRecord(3, 10000).u32(4, 9001)});
  const std::vector<uint8_t> image = messageImage({{9001, "Elixir"}, {CChrBase::kItemUseFailMessage, "No %s now."}});
  publishMessageTable(image.data(), static_cast<int64_t>(image.size()));
  GameServer::PendingItemUse pending;
  pending.state = GameServer::PendingItemUse::kReady;
  pending.failed = 1;
  pending.category = 3;
  pending.number = 12000;
  GameServer::setPendingItemUse(pending);
  c->skillAction.playing = true;
  setMain(11, 1);
  step();
  const std::vector<MainMessageText> shown = shownMainMessageTexts();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, u"No Elixir now.");
  EXPECT_EQ(shown[0].frames, 120);
  EXPECT_EQ(mainReserved(), StatusSet::make(0, 0xFF));
  ASSERT_FALSE(lines().empty()) << "the clamp reports";
  EXPECT_NE(lines()[0].find("LimitValueOver("), std::string::npos);
  EXPECT_EQ(GameServer::pendingItemUse().failed, 1) << "a failure keeps the request";
  publishMessageTable(nullptr, 0);
  c->skillAction.playing = false;
}

TEST_F(StateHandlers, AFailureTextStaysWithinItsBuffer) {
  const std::string longName(400, 'x');
  const std::string longFormat = std::string(600, 'y') + "%s";
  InstalledSysTables tables;
  tables.setItems({fixRecord(3, 5).u32(4, 9002)});
  const std::vector<uint8_t> image = messageImage({{9002, longName}, {CChrBase::kItemUseFailMessage, longFormat}});
  publishMessageTable(image.data(), static_cast<int64_t>(image.size()));
  GameServer::PendingItemUse pending;
  pending.state = GameServer::PendingItemUse::kReady;
  pending.failed = 1;
  pending.category = 3;
  pending.number = 5;
  GameServer::setPendingItemUse(pending);
  setMain(11, 1);
  step();
  const std::vector<MainMessageText> shown = shownMainMessageTexts();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text.size(), static_cast<size_t>(CChrBase::kItemUseFailChars - 1));
  publishMessageTable(nullptr, 0);
}

// ---- leaving a state

TEST_F(StateHandlers, LeavingTheAttackedStateGoesIntoTheStanceAfterACounter) {
  struct Case {
    int32_t previousKind;
    uint8_t counter;
    int32_t next;
  };
  const Case cases[] = {{21, 1, 3}, {6, 1, 3}, {21, 0, 0}, {5, 1, 0}, {37, 1, 0}};
  for (const Case& k : cases) {
    c->attacked.prevReactionKind = k.previousKind;
    c->counterReady = k.counter;
    c->reactionLock = 1;
    EXPECT_EQ(c->leaveMainState(6, 0), k.next) << k.previousKind << "," << int(k.counter);
    EXPECT_EQ(c->counterReady, 0);
    EXPECT_EQ(c->reactionLock, 0);
  }
}

TEST_F(StateHandlers, LeavingStatesClearsTheirOwnMembers) {
  c->poseChange = 1;
  EXPECT_EQ(c->leaveMainState(2, 0), 0);
  EXPECT_EQ(c->poseChange, 0);

  c->stanceStatus.modelState = 1;
  c->leaveState3 = 1;
  c->stanceExitTimers[0] = c->stanceExitTimers[1] = 5.0f;
  EXPECT_EQ(c->leaveMainState(3, 4), 0);
  EXPECT_EQ(c->stanceStatus.modelState, 0);
  EXPECT_EQ(c->leaveState3, 0);
  EXPECT_FLOAT_EQ(c->stanceExitTimers[1], 0.0f);
  EXPECT_EQ(trStanceLeaves().size(), 1u);

  EXPECT_EQ(c->leaveMainState(7, 9), 9) << "the value filter";
  EXPECT_EQ(c->leaveMainState(12, 0), 0);

  c->timedStateCountdown = 3.0f;
  EXPECT_EQ(c->leaveMainState(8, 0), 0);
  EXPECT_FLOAT_EQ(c->timedStateCountdown, 0.0f);
  c->timedStateCountdown = -1.0f;
  c->leaveMainState(8, 0);
  EXPECT_FLOAT_EQ(c->timedStateCountdown, -1.0f) << "negative without a play";
}

TEST_F(StateHandlers, TheActionLeaveResetClearsTheRecordsAndFollowsTheStance) {
  struct Case {
    int32_t oldState, newState;
    bool follows;
    int32_t hooks;
  };
  const Case cases[] = {{4, 0, true, 1}, {4, 3, true, 0}, {4, 8, true, 0}, {4, 5, true, 0},
                        {4, 0, false, 0}, {5, 0, true, 0}, {11, 0, true, 0}};
  for (const Case& k : cases) {
    CTestController ctl;
    ctl.followStance = k.follows;
    c->controller = &ctl;
    c->hitParams[2].values[1] = 7;
    c->hitParams[2].id = 3;
    c->actionParams3[1].values[2] = 5;
    c->actionParams2[0].values[0] = 5;
    EXPECT_EQ(c->leaveMainState(k.oldState, k.newState), 0);
    EXPECT_EQ(ctl.stanceFollows, k.hooks) << k.oldState << "->" << k.newState;
    EXPECT_EQ(c->hitParams[2].values[1], 0);
    EXPECT_EQ(c->hitParams[2].id, 0xFFFF);
    EXPECT_FLOAT_EQ(c->hitParams[2].factors[3], 1.0f);
    EXPECT_EQ(c->actionParams3[1].values[2], 0);
    EXPECT_EQ(c->actionParams2[0].values[0], 0);
    c->controller = &npc;
  }
}

// ---- recovery and the controller flow

TEST_F(StateHandlers, RecoverFullyRestoresTheCharacterAndItsChildren) {
  CChrBase* childCell = nullptr;
  CTestChr child(&childCell, 0x00050000u);
  child.withHp(5, 50);
  child.forcedDown = 1;
  c->children[0] = child.handle();
  c->withHp(10, 100);
  c->forcedDown = 1;
  c->displayFlagBits = 0x1F;
  c->downStateFlags = 0x03;
  c->recoveryByte = 4;
  c->attackedNotice = 1;
  c->attacked.recordIndex = 3;
  setMain(7, 8);
  c->recoverFully();
  EXPECT_EQ(c->getHp(), 100);
  EXPECT_EQ(child.getHp(), 50);
  EXPECT_EQ(child.forcedDown, 0);
  EXPECT_EQ(c->forcedDown, 0);
  EXPECT_EQ(c->displayFlagBits, 0x10);
  EXPECT_EQ(c->downStateFlags, 0x01);
  EXPECT_EQ(c->recoveryByte, 0);
  EXPECT_EQ(c->attackedNotice, 0);
  EXPECT_EQ(c->attacked.recordIndex, -1);
  EXPECT_EQ(mainReserved(), StatusSet::make(0, 0xFF));
  c->children[0].clear();
}

TEST_F(StateHandlers, ControllerFlowAsksTheStanceToEndAndClosesTheCharactersWindow) {
  CSubMsgWindow window;
  CSubMsgWindow* previous = CSubMsgWindow::install(&window);
  ASSERT_TRUE(window.showText(u"hello", c.get(), 60, 0));
  c->attackedNotice = 1;
  setMain(3, 1);
  c->onControllerFlow();
  EXPECT_EQ(npc.flows, 1);
  EXPECT_EQ(c->leaveState3, 1);
  EXPECT_EQ(npc.state3Leaves, 1);
  EXPECT_EQ(c->attackedNotice, 0);
  EXPECT_EQ(CSubMsgWindow::findByCharacter(&window, c.get()), nullptr);

  struct Case {
    uint8_t state;
    bool stanceHeld;
    int32_t reactionKind;
    bool leaves;
  };
  const Case cases[] = {{0, false, 0, false}, {0, true, 0, true}, {3, false, 21, false}, {3, false, 6, false},
                        {3, false, 37, false}, {3, false, 20, true}};
  for (const Case& k : cases) {
    CTestController ctl;
    ctl.stanceHeld = k.stanceHeld;
    c->controller = &ctl;
    c->leaveState3 = 0;
    c->attacked.reactionKind = k.reactionKind;
    setMain(k.state, 1);
    c->onControllerFlow();
    EXPECT_EQ(c->leaveState3 == 1, k.leaves) << int(k.state) << "," << k.reactionKind;
    EXPECT_EQ(ctl.state3Leaves, k.leaves ? 1 : 0);
  }
  c->attacked.reactionKind = 0;
  c->controller = &npc;
  CSubMsgWindow::install(previous);
}

} // namespace
