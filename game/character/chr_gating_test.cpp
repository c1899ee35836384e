// Action gating, move-state groups, status shortcuts, team counts, pending
// orders and the priority key.
#include <cmath>
#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include "game/character/chr_base.h"
#include "game/character/chr_conditions.h"
#include "game/character/chr_game_view.h"
#include "game/character/chr_manager.h"
#include "game/character/chr_team.h"
#include "game/character/testsupport/test_chr.h"

namespace {

// A character whose later-topic answers a test can set.
class GateChr final : public CSelfHeldTestChr {
public:
  explicit GateChr(uint16_t charaId) : CSelfHeldTestChr(charaId) { setting = &record; }

  bool isInSkillWindow2() const override { return window2; }
  bool isSkillPlayInterruptible() const override { return interruptible; }
  bool isMotionFinished() const override { return motionFinished; }
  bool checkSkillUse(int32_t, const uint16_t*, bool, uint8_t*, bool) const override { return skillUsable; }
  int32_t getMotionId() const override { return motion; }
  void selectAiMoveStatus(int32_t id) override { selectedAiMove = id; }
  bool hasModel() const override { return modelShown; }

  bool window2 = false;
  bool interruptible = true;
  bool motionFinished = true;
  bool skillUsable = true;
  int32_t motion = -1;
  int32_t selectedAiMove = -1;
  bool modelShown = false;
  CHR_PARAM_SETTING record{};
};

// A controller that records the orders it is told of.
class OrderController final : public CChrControllerBase {
public:
  explicit OrderController(int32_t kind) : CChrControllerBase(kind) {}
  bool isBusy() const override { return busy; }
  void onOrder(int32_t a, int32_t b) override {
    lastOrder[0] = a;
    lastOrder[1] = b;
    ++orders;
  }
  bool overridesChangeLock() const override { return overrideLock; }
  bool busy = false;
  bool overrideLock = false;
  int32_t lastOrder[2] = {-1, -1};
  int32_t orders = 0;
};

class Gating : public ::testing::Test {
public:
  void SetUp() override {
    resetChrGameView();
    chr = std::make_unique<GateChr>(40);
    chr->controller = &npc;
  }
  void TearDown() override {
    chr->controller = nullptr;
    resetChrGameView();
  }
  static void set(CChrStatus& s, uint8_t state, uint8_t sub = 0, uint16_t reserved = StatusSet::kNoReservationWord) {
    s.setStatusSet(StatusSet::make(state, sub));
    s.reserved.word = reserved;
  }
  static uint16_t reserve(uint8_t state, uint8_t sub = 0) { return StatusSet::make(state, sub).word; }

  OrderController npc{CChrControllerBase::kKindNpc};
  OrderController player{CChrControllerBase::kKindPlayer};
  std::unique_ptr<GateChr> chr;
};

// ---- canAct

TEST_F(Gating, EveryRuleRefusesOnItsOwn) {
  struct Case {
    const char* name;
    std::function<void(GateChr&, Gating&)> setUp;
    bool allowDuringSkill;
    bool expected;
  };
  const Case cases[] = {
      {"idle", [](GateChr&, Gating&) {}, false, true},
      {"event controlled", [](GateChr& c, Gating&) { c.eventControlled = 1; }, false, false},
      {"attacked, machine running", [](GateChr& c, Gating&) { set(c.mainStatus, 6); }, false, false},
      {"attacked reserved, machine idle",
       [](GateChr& c, Gating&) {
         set(c.mainStatus, 0, 0, reserve(6));
         c.attacked.idle = 1;
       },
       false, true},
      {"down reserved", [](GateChr& c, Gating&) { set(c.mainStatus, 0, 0, reserve(7)); }, false, false},
      {"attached AI", [](GateChr& c, Gating&) { set(c.attachStatus, 0); }, false, false},
      {"attached AI with a move request",
       [](GateChr& c, Gating&) {
         set(c.attachStatus, 0);
         c.moveRequested = 1;
       },
       false, true},
      {"attached player",
       [](GateChr& c, Gating& t) {
         set(c.attachStatus, 0);
         c.controller = &t.player;
       },
       false, true},
      {"sitting", [](GateChr& c, Gating&) { set(c.sitStatus, 1); }, false, false},
      {"restriction bit 10 in layer 3", [](GateChr& c, Gating&) { c.restrictionLayers[3] = 1u << 10; }, false, false},
      {"restriction bit 9", [](GateChr& c, Gating&) { c.restrictionLayers[0] = 1u << 9; }, false, true},
      {"action lock, player",
       [](GateChr& c, Gating& t) {
         chrGameView().actionLock = true;
         c.controller = &t.player;
       },
       false, false},
      {"action lock, AI", [](GateChr&, Gating&) { chrGameView().actionLock = true; }, false, true},
      {"skill action plays", [](GateChr& c, Gating&) { c.skillAction.playing = true; }, false, false},
      {"turning", [](GateChr& c, Gating&) { set(c.turnStatus, 1); }, false, false},
      {"main state 2", [](GateChr& c, Gating&) { set(c.mainStatus, 2); }, false, false},
      {"controller busy", [](GateChr&, Gating& t) { t.npc.busy = true; }, false, false},
      {"holy charge 4", [](GateChr& c, Gating&) { set(c.holyCharge, 1, 0, reserve(4)); }, false, false},
      {"holy charge 4 allowed", [](GateChr& c, Gating&) { set(c.holyCharge, 4); }, true, true},
      {"calling", [](GateChr& c, Gating&) { set(c.callingStatus, 0); }, false, false},
      {"co-op lock", [](GateChr& c, Gating&) { c.coopActionLock = 1; }, false, false},
      {"mimic reserved", [](GateChr& c, Gating&) { set(*c.mimicStatus, 0xFF, 0xFF, reserve(1)); }, false, false},
  };
  for (const Case& k : cases) {
    chr = std::make_unique<GateChr>(40);
    chr->controller = &npc;
    npc.busy = false;
    resetChrGameView();
    ASSERT_NE(chr->mimicStatus, nullptr);
    k.setUp(*chr, *this);
    EXPECT_EQ(chr->canAct(k.allowDuringSkill), k.expected) << k.name;
  }
}

TEST_F(Gating, AnAiCharacterInBattleStanceActsOnlyWithAMoveRequest) {
  chr->humanModel = true;
  set(chr->battleStatus, 0);
  EXPECT_FALSE(chr->isFreeOfBattleStance());
  EXPECT_FALSE(chr->canAct(false));
  chr->moveRequested = 1;
  EXPECT_TRUE(chr->canAct(false));
  // Battle state 1 is no stance; a creature is never held by it.
  chr->moveRequested = 0;
  set(chr->battleStatus, 1);
  EXPECT_TRUE(chr->canAct(false));
  chr->humanModel = false;
  set(chr->battleStatus, 0);
  EXPECT_TRUE(chr->canAct(false));
}

TEST_F(Gating, SkillWindowTwoLetsASkillStateAct) {
  set(chr->mainStatus, 5);
  chr->skillAction.playing = true;
  chr->window2 = true;
  chr->interruptible = false;
  chr->motionFinished = false;
  // Without allowDuringSkill the play record must let itself be interrupted.
  EXPECT_FALSE(chr->canAct(false));
  chr->interruptible = true;
  EXPECT_TRUE(chr->canAct(false));
  // allowDuringSkill ignores the play record and the motion end.
  chr->interruptible = false;
  EXPECT_TRUE(chr->canAct(true));
  // The window closed: the playing skill refuses.
  chr->window2 = false;
  EXPECT_FALSE(chr->canAct(true));
}

TEST_F(Gating, ReadyStanceActsWhenASkillIsUsableAndTheMotionEnded) {
  struct Case {
    bool usable, finished, allow, expected;
  };
  for (const Case k : {Case{true, true, false, true}, Case{true, false, false, false}, Case{true, false, true, true},
                       Case{false, true, false, false}, Case{false, true, true, false}}) {
    set(chr->mainStatus, 3);
    chr->skillUsable = k.usable;
    chr->motionFinished = k.finished;
    EXPECT_EQ(chr->canAct(k.allow), k.expected) << k.usable << k.finished << k.allow;
  }
}

// ---- Move-state groups and status queries

TEST_F(Gating, MoveStateGroups) {
  struct Case {
    uint8_t state;
    uint16_t reserved;
    bool moving, g1, g2, g3, g4, idle, idleReserved;
  };
  const uint16_t none = StatusSet::kNoReservationWord;
  const Case cases[] = {
      {0, none, false, false, false, false, true, true, true},
      {1, none, true, false, false, false, true, false, false},
      {2, none, true, true, false, false, false, false, false},
      {4, none, true, false, true, false, false, false, false},
      {5, none, true, false, false, true, false, false, false},
      {21, none, false, false, false, false, true, false, false},
      {27, none, true, false, true, false, false, false, false},
      {29, none, false, false, false, true, false, false, false},
      {28, reserve(9), true, true, false, false, false, false, false},  // the reserved state counts
      {3, reserve(0), true, true, false, false, true, false, true},
      {0xFF, none, false, false, false, false, true, false, false},     // not active: group 4
  };
  for (const Case& k : cases) {
    set(chr->moveStatus, k.state, 0, k.reserved);
    EXPECT_EQ(chr->isMoving(), k.moving) << int(k.state);
    EXPECT_EQ(chr->isMoveStateGroup1(), k.g1) << int(k.state);
    EXPECT_EQ(chr->isMoveStateGroup2(), k.g2) << int(k.state);
    EXPECT_EQ(chr->isMoveStateGroup3(), k.g3) << int(k.state);
    EXPECT_EQ(chr->isMoveStateGroup4(), k.g4) << int(k.state);
    EXPECT_EQ(chr->isMoveStatusIdle(false), k.idle) << int(k.state);
    EXPECT_EQ(chr->isMoveStatusIdle(true), k.idleReserved) << int(k.state);
  }
  // Without a move status every group query is false.
  chr->registerStatus(nullptr, 2, false, false);
  EXPECT_FALSE(chr->isMoving());
  EXPECT_FALSE(chr->isMoveStateGroup4());
  EXPECT_FALSE(chr->isMoveStatusIdle(true));
}

TEST_F(Gating, LadderStepOverAndJumpPairs) {
  struct Ladder {
    uint8_t state, sub;
    uint16_t reserved;
    bool on;
  };
  const uint16_t none = StatusSet::kNoReservationWord;
  for (const Ladder k : {Ladder{1, 3, none, true}, Ladder{1, 4, none, false}, Ladder{2, 9, none, true},
                         Ladder{0, 2, none, false}, Ladder{0, 3, none, true}, Ladder{0, 10, none, true},
                         Ladder{0, 11, none, false}, Ladder{0, 0, reserve(3, 0), true}, Ladder{0xFF, 0xFF, none, false}}) {
    set(chr->ladderStatus, k.state, k.sub, k.reserved);
    EXPECT_EQ(chr->isOnLadder(), k.on) << int(k.state) << "," << int(k.sub);
  }
  set(chr->stepOverStatus, 1);
  EXPECT_TRUE(chr->isSteppingOver());
  EXPECT_FALSE(chr->isSteppingOverHigh());
  chr->stepOverStatus.high = 1;
  EXPECT_TRUE(chr->isSteppingOverHigh());
  set(chr->stepOverStatus, 0, 0, reserve(1));
  EXPECT_TRUE(chr->isSteppingOver());
  set(chr->stepOverStatus, 0);
  EXPECT_FALSE(chr->isSteppingOverHigh());

  set(chr->jumpStatus, 5, 2);
  EXPECT_TRUE(chr->isJumpState5Sub2());
  set(chr->jumpStatus, 5, 1, reserve(5, 2));
  EXPECT_TRUE(chr->isJumpState5Sub2());
  set(chr->jumpStatus, 5, 1, reserve(5, 3));
  EXPECT_FALSE(chr->isJumpState5Sub2());
}

TEST_F(Gating, LocomotionMotionsAndClothChecks) {
  EXPECT_TRUE(chr->canStartLocomotion());
  set(chr->mainStatus, 0, 0, reserve(12));
  EXPECT_FALSE(chr->canStartLocomotion());
  set(chr->mainStatus, 0);
  set(chr->ladderStatus, 0xFF, 0xFF, reserve(0));
  EXPECT_FALSE(chr->canStartLocomotion());
  set(chr->ladderStatus, 0xFF, 0xFF);
  npc.busy = true;
  EXPECT_FALSE(chr->canStartLocomotion());
  npc.busy = false;
  set(chr->callingStatus, 1);
  EXPECT_FALSE(chr->canStartLocomotion());

  for (const int32_t id : {400, 401, 410}) {
    chr->motion = id;
    EXPECT_TRUE(chr->isPlayingMotion400Set()) << id;
  }
  chr->motion = 402;
  EXPECT_FALSE(chr->isPlayingMotion400Set());
  EXPECT_FALSE(chr->areModelClothValuesValid());  // no model
}

TEST_F(Gating, MimicShortcuts) {
  CChrStatusMimic& mimic = *chr->mimicStatus;
  struct Case {
    uint8_t state, sub;
    uint8_t expectedSub;
  };
  for (const Case k : {Case{0, 0, 3}, Case{1, 3, 3}, Case{2, 0, 4}, Case{3, 1, 4}}) {
    set(mimic, k.state, k.sub);
    chr->finishMimicPhase();
    EXPECT_EQ(mimic.current.state, k.state);
    EXPECT_EQ(mimic.current.subState, k.expectedSub) << int(k.state);
  }
  // Not active: nothing requested.
  set(mimic, 0xFF, 0xFF);
  chr->finishMimicPhase();
  EXPECT_FALSE(mimic.isActive());

  set(mimic, 1, 0);
  for (const uint8_t rank : {0, 5}) {
    chr->record.bytes[22] = rank;
    EXPECT_FALSE(chr->isMimicking()) << int(rank);
  }
  chr->record.bytes[22] = 3;
  EXPECT_TRUE(chr->isMimicking());
  set(mimic, 0xFF, 0xFF);
  EXPECT_FALSE(chr->isMimicking());

  EXPECT_FALSE(chr->getParamCollisionFlag());
  chr->record.bytes[150] = 1;
  EXPECT_TRUE(chr->getParamCollisionFlag());
  chr->setting = nullptr;
  EXPECT_FALSE(chr->getParamCollisionFlag());
  EXPECT_FALSE(chr->isMimicking());
}

TEST_F(Gating, PlayIdOnlyWhilePlaying) {
  chr->skillActionPlayId = 77;
  EXPECT_EQ(chr->getSkillActionPlayIdChecked(), 0);
  chr->skillAction.playing = true;
  EXPECT_EQ(chr->getSkillActionPlayIdChecked(), 77);
  EXPECT_EQ(chr->getSkillActionPlayIdChecked2(), 77);
}

// ---- Teams, orders and the priority key

class GatingWorld : public Gating {
protected:
  void SetUp() override {
    Gating::SetUp();
    previousTeams = CTeamManager::install(&teams);
    hero = std::make_unique<GateChr>(1);
    ally = std::make_unique<GateChr>(2);
    ASSERT_TRUE(manager.insertChr(hero.get()));
    ASSERT_TRUE(manager.insertChr(ally.get()));
    ASSERT_TRUE(manager.insertChr(chr.get()));
    manager.setPlayer(hero.get());
  }
  void TearDown() override {
    manager.removeChr(chr.get());
    manager.removeChr(ally.get());
    manager.removeChr(hero.get());
    CTeamManager::install(previousTeams);
    Gating::TearDown();
  }
  CTeamManager teams;
  CTeamManager* previousTeams = nullptr;
  CChrManagerCm manager;
  std::unique_ptr<GateChr> hero;
  std::unique_ptr<GateChr> ally;
};

TEST_F(GatingWorld, LivingTeamMatesLeaveOutThisCharacterAndTheDown) {
  EXPECT_EQ(chr->countLivingTeamMates(), 0);  // no team
  CTeamBase team;
  team.id = 5;
  team.addMember(chr->handle());
  team.addMember(hero->handle());
  team.addMember(ally->handle());
  ASSERT_TRUE(teams.registerTeam(&team));
  chr->teamId = hero->teamId = ally->teamId = 5;
  EXPECT_EQ(chr->countLivingTeamMates(), 2);
  set(ally->mainStatus, 0, 0, reserve(7));
  EXPECT_EQ(chr->countLivingTeamMates(), 1);
  set(chr->mainStatus, 7);  // its own state does not count
  EXPECT_EQ(chr->countLivingTeamMates(), 1);
  teams.unregisterTeam(&team);
}

TEST_F(GatingWorld, GoToOrderStartsTheCommandMoveOnce) {
  chr->controller = &npc;
  CChrStatusCmdMove& move = *chr->cmdMoveStatus;
  move.routePointCount = 4;
  chr->pendingOrder = CChrBase::kOrderGoTo;
  chr->orderTarget.point = float4{3.0f, 0.0f, 4.0f, 0.0f};
  chr->applyPendingOrder();
  EXPECT_EQ(chr->pendingOrder, CChrBase::kNoOrder);
  EXPECT_EQ(move.current.state, 5);
  EXPECT_EQ(move.routePointCount, 0);
  EXPECT_EQ(move.targetPoint.x, 3.0f);
  EXPECT_EQ(move.timeLimit, 600.0f);
  EXPECT_EQ(move.moveFlags & 3u, 3u);
  EXPECT_EQ(move.speedLimits[0], -2.0f);
  EXPECT_EQ(chr->selectedAiMove, 16);
  EXPECT_EQ(npc.lastOrder[0], 15);

  // The same point again while heading there changes nothing and clears the order.
  move.timeLimit = 100.0f;
  move.routePointCount = 2;
  chr->pendingOrder = CChrBase::kOrderGoTo;
  chr->applyPendingOrder();
  EXPECT_EQ(chr->pendingOrder, CChrBase::kNoOrder);
  EXPECT_EQ(move.timeLimit, 100.0f);
  EXPECT_EQ(move.routePointCount, 2);
  EXPECT_EQ(npc.orders, 1);

  // No order: nothing at all.
  chr->applyPendingOrder();
  EXPECT_EQ(npc.orders, 1);
}

TEST_F(GatingWorld, FollowOrderLinksToTheTracedPoint) {
  CAiTracer tracer(false);
  ally->aiUnit = &tracer;
  ally->aiUnit->mode = 2;
  ally->aiUnit->targetHandle = hero->handle();
  ally->aiUnit->entryCount = 1;
  chr->pendingOrder = CChrBase::kOrderFollow;
  chr->orderTarget.chr = ally->handle();
  chr->orderPoint = float4{1.0f, 2.0f, 3.0f, 0.0f};
  chr->applyPendingOrder();
  EXPECT_EQ(chr->pendingOrder, CChrBase::kNoOrder);
  ASSERT_EQ(ally->aiUnit->getPointCount(), 1);
  EXPECT_EQ(ally->aiUnit->getPoint(0)->position[2], 3.0f);
  EXPECT_EQ(chr->getTargetChr(), ally.get());
  EXPECT_EQ(chr->targetPointIndex, 0);
  EXPECT_EQ(npc.lastOrder[0], 1);
  EXPECT_EQ(chr->cmdMoveStatus->ordered, 1);

  // A tracer that traces this character takes no order from it.
  ally->aiUnit->targetHandle = chr->handle();
  chr->pendingOrder = CChrBase::kOrderFollow;
  chr->applyPendingOrder();
  EXPECT_EQ(ally->aiUnit->getPointCount(), 1);
  EXPECT_EQ(npc.orders, 1);
  ally->aiUnit = nullptr;
}

TEST_F(GatingWorld, PriorityKeys) {
  const ScopedPlayerParty partySide1({});
  CChrFindCamera camera;
  camera.eye = float4{0.0f, 0.0f, 0.0f, 0.0f};
  camera.viewYaw = 0.0f;  // looking along +z
  CChrFindContext& context = chrFindContext();
  const CChrFindCamera* previousCamera = context.camera;
  context.camera = &camera;
  struct Case {
    const char* name;
    float4 at;
    float distance;
    uint8_t displayMode, band;
    int32_t key;
    uint8_t important;
  };
  const Case cases[] = {
      {"in front", {0.0f, 0.0f, 12.0f, 0.0f}, 12.0f, 0, 0, 1300, 0},
      {"behind", {0.0f, 0.0f, -12.0f, 0.0f}, 12.0f, 0, 0, 361300, 0},
      {"39 degrees off", {std::sin(0.68f) * 5.0f, 0.0f, std::cos(0.68f) * 5.0f, 0.0f}, 5.0f, 0, 0, 600, 0},
      {"display mode 5", {0.0f, 0.0f, -12.0f, 0.0f}, 12.0f, 5, 0, 1000100, 1},
      {"far band", {0.0f, 0.0f, 12.0f, 0.0f}, 12.0f, 0, 3, -1, 0},
      {"clamped", {0.0f, 0.0f, 20000.0f, 0.0f}, 20000.0f, 0, 0, 1000100, 0},
  };
  for (const Case& k : cases) {
    chr->position = k.at;
    chr->cameraDistanceSq = k.distance * k.distance;
    chr->displayModeBits = k.displayMode;
    chr->displayLevel = k.band;
    chr->updatePriorityKey();
    EXPECT_EQ(chr->priorityKey, k.key) << k.name;
    EXPECT_EQ(chr->isImportant, k.important) << k.name;
  }
  // Important characters (with a model) take the plain distance key, behind the camera too.
  chr->position = float4{0.0f, 0.0f, -12.0f, 0.0f};
  chr->cameraDistanceSq = 144.0f;
  chr->displayModeBits = 5;
  chr->displayLevel = 3;
  struct Important {
    const char* name;
    bool model;
    uint32_t keyFlags;
    uint8_t rank;
    int32_t side;
    bool player;
    int32_t key;
  };
  const Important importantCases[] = {
      {"key flag", true, 1u << 6, 0, 2, false, 1300},
      {"key flag without a model", false, 1u << 6, 0, 2, false, 1000100},  // display mode 5 then
      {"rank 3 enemy", true, 0, 3, 2, false, 1300},
      {"rank 3 ally", true, 0, 3, 1, false, 1000100},
      {"player controller", true, 0, 0, 1, true, 1300},
  };
  for (const Important& k : importantCases) {
    chr->modelShown = k.model;
    chr->keyFlags = k.keyFlags;
    chr->record.bytes[22] = k.rank;
    chr->side = k.side;
    chr->controller = k.player ? static_cast<CChrControllerBase*>(&player) : &npc;
    chr->updatePriorityKey();
    EXPECT_EQ(chr->isImportant, 1) << k.name;
    EXPECT_EQ(chr->priorityKey, k.key) << k.name;
  }
  chr->controller = &npc;
  context.camera = previousCamera;
}
} // namespace
