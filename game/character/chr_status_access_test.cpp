// Main-status predicates and requests, the revive cycle, the battle-state
// reset, time scales and the status-class queries of the companions.
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "game/battle/blt_services.h"
#include "game/character/chr_base.h"
#include "game/character/chr_game_view.h"
#include "game/character/chr_static.h"
#include "game/character/testsupport/chr_model_fixture.h"
#include "game/character/testsupport/test_chr.h"
#include "game/data/game_constants.h"
#include "game/event/script_contexts.h"
#include "game/present/time_rate.h"
#include "game/quest/quest_data_manager.h"

namespace {

std::unique_ptr<CTestChr> makeChr(CChrBase** cell, uint32_t key) { return std::make_unique<CTestChr>(cell, key); }

class StatusAccess : public ::testing::Test {
protected:
  void SetUp() override {
    resetChrGameView();
    resetScriptVmContexts();
    c = makeChr(&cell, 0x00010000u);
    c->withHp(100, 100);
  }
  void TearDown() override {
    resetChrGameView();
    resetScriptVmContexts();
  }
  void setMain(uint8_t state, uint8_t sub, uint16_t reserved = 0xFEFE) {
    c->mainStatus.setStatusSet(StatusSet::make(state, sub));
    c->mainStatus.reserved.word = reserved;
  }
  CChrStatic table;
  CChrBase* cell = nullptr;
  std::unique_ptr<CTestChr> c;
};

TEST_F(StatusAccess, MainStateWithoutAMainStatusDependsOnTheController) {
  c->registerStatus(nullptr, 0, false, false);
  EXPECT_EQ(c->getMainState(), 0);
  CTestController player(CChrControllerBase::kKindPlayer);
  c->controller = &player;
  EXPECT_EQ(c->getMainState(), -1);
  EXPECT_EQ(c->getMainSubState(), -1);
  EXPECT_FALSE(c->isMainStatusLive());
  EXPECT_FALSE(c->requestMainStatus(1, 0));
  EXPECT_FALSE(c->tryReserveReject());
  c->controller = nullptr;
}

TEST_F(StatusAccess, LivenessAndActionPredicates) {
  struct Case {
    uint8_t state, sub;
    uint16_t reserved;
    bool live, action, skill, down7;
  };
  const Case cases[] = {
      {0, 0, 0xFEFE, true, false, false, false},
      {7, 8, 0x0000, true, false, false, true},    // (7, 8) with (0, 0) pending: live
      {7, 8, 0x0007, false, false, false, true},   // pending 7: not live
      {0xFF, 0xFF, 0xFEFE, false, false, false, false},
      {5, 1, 0xFEFE, true, true, true, false},
      {0, 0, 0x0004, true, true, false, false},    // the pending state counts for the action set
      {11, 0, 0x0002, true, false, false, false},  // ... instead of the current one
  };
  for (const Case& k : cases) {
    setMain(k.state, k.sub, k.reserved);
    EXPECT_EQ(c->isMainStatusLive(), k.live) << int(k.state);
    EXPECT_EQ(c->isActionable(), k.live) << int(k.state);
    EXPECT_EQ(c->isInActionState(), k.action) << int(k.state);
    EXPECT_EQ(c->isInSkillState(false), k.skill) << int(k.state);
    EXPECT_EQ(c->isMainState7(), k.down7) << int(k.state);
  }
  setMain(0, 0);
  c->withHp(0, 100);
  EXPECT_FALSE(c->isActionable());
}

TEST_F(StatusAccess, HeldDownAndRevivePredicates) {
  setMain(7, 8);
  EXPECT_TRUE(c->isMainStateHeld());
  chrGameView().isChrHeldByGame = [](const CChrBase*) { return true; };
  EXPECT_FALSE(c->isMainStateHeld());
  resetChrGameView();
  setMain(10, 3);
  EXPECT_TRUE(c->isFinishingRevive());
  setMain(10, 0, 0x040A);
  EXPECT_TRUE(c->isFinishingRevive());
  setMain(2, 4);
  EXPECT_FALSE(c->isInMainState2Early());
  setMain(2, 1);
  EXPECT_TRUE(c->isInMainState2Early());
  setMain(3, 4);
  EXPECT_TRUE(c->isMainState3Sub4());
  EXPECT_FALSE(c->isInSpecialState());
  setMain(3, 7);
  EXPECT_TRUE(c->isInSpecialState());
  c->leaveState3 = 1;
  EXPECT_FALSE(c->isInSpecialState());
  c->holdTimer = 0.0001f;
  EXPECT_TRUE(c->isInSpecialState());
}

TEST_F(StatusAccess, RequestsReserveAndASecondOneIsRefused) {
  setMain(0, 0);
  EXPECT_TRUE(c->requestMainStatus(3, 1));
  EXPECT_FALSE(c->requestMainStatus(4, 0));  // pending (3, 1) refuses
  c->mainStatus.clearReserved();
  EXPECT_TRUE(c->requestMainStatus(0, 2));
  EXPECT_TRUE(c->requestMainStatus(4, 0));   // a pending state 0 may be replaced
  EXPECT_EQ(c->mainStatus.reserved, StatusSet::make(4, 0));
  c->applyReservedStatuses();
  EXPECT_EQ(c->getMainState(), 4);
  // The reject status: refused reservation answers true.
  setMain(0, 0);
  EXPECT_FALSE(c->tryReserveReject());
  EXPECT_TRUE(c->tryReserveReject());
  setMain(0xFF, 0xFF);
  EXPECT_FALSE(c->tryReserveReject());
}

// The move-state request reads the motion playing on the character's model:
// its wait motion (stand id 50), walk motions and action motions (100 or more).
TEST(MoveRequests, ActionMotionsKeepPlayerCharactersFromIdling) {
  struct Case {
    uint8_t current;
    uint8_t request;
    int32_t motion;  // -1: the model has no motion state
    bool player;
    uint16_t reserved;  // after the request
  };
  const Case cases[] = {
      {0, 0, -1, false, 0xFEFE},   // same state, no motion: nothing to do
      {0, 0, 150, false, 0xFFFF},  // same state, action motion: none
      {0, 0, 50, false, 0xFEFE},   // the wait motion already plays
      {1, 1, 120, false, 0xFEFE},  // walking already
      {1, 1, 150, false, 0xFFFF},
      {2, 0, 150, true, 0xFFFF},   // player character and an action motion
      {2, 0, 150, false, 0xFF00},  // others go idle
      {2, 0, 60, true, 0xFF00},    // a base pose is no action
  };
  CHR_MOTION_PARAM record;
  record.standId = 50;
  const CTestSkeleton skeleton = oneJointSkeleton();
  for (const Case& k : cases) {
    CChrBase* cell = nullptr;
    auto m = std::make_unique<CTestChr>(&cell, 0x00310000u);
    m->setMotionParams(&record, nullptr);
    CChrModel* model = makeTestChrModel(skeleton, {{50, 30.0f}, {60, 30.0f}, {120, 30.0f}, {150, 30.0f}});
    model->hasMotionState = k.motion >= 0 ? 1 : 0;
    if (k.motion >= 0)
      model->playMotion(k.motion, 0, -1.0f, 0.0f, true);
    m->modelSet->models[0] = model;
    m->modelSet->current = 0;
    m->moveStatus.setStatusSet(StatusSet::make(k.current, 0));
    ScopedPlayerParty party({static_cast<uint16_t>(k.player ? 0x31 : 0x32)});
    EXPECT_TRUE(m->requestMoveState(k.request));
    EXPECT_EQ(m->moveStatus.reserved.word, k.reserved) << int(k.current) << " " << k.motion;
  }
}

TEST_F(StatusAccess, ResetBattleStateSetsReviveHpAndTellsTheController) {
  struct Case {
    int64_t maxHp;
    int64_t reviveHp;
  };
  const Case cases[] = {{3, 1}, {100, 29}, {1000, 299}, {0, 1}};
  CTestController controller;
  c->controller = &controller;
  for (const Case& k : cases) {
    c->withHp(0, k.maxHp);
    c->resetBattleState();
    EXPECT_EQ(c->reviveHp, k.reviveHp) << k.maxHp;
  }
  EXPECT_EQ(controller.battleResets, 4);
  EXPECT_EQ(c->holyCharge.cancelRequests, 4);
  c->controller = nullptr;
}

TEST_F(StatusAccess, SiblingsGoingDownInOnePhaseSetDistinctChildBits) {
  CChrBase* cells[7] = {};
  std::vector<std::unique_ptr<CTestChr>> kids;
  for (int32_t i = 0; i < 7; ++i) {
    kids.push_back(makeChr(&cells[i], static_cast<uint32_t>(i + 2) << 16));
    kids.back()->ownerHandle = c->handle();
    kids.back()->childIndex = static_cast<int8_t>(i);
  }
  std::vector<std::thread> threads;
  for (auto& k : kids)
    threads.emplace_back([&k] { k->resetBattleState(); });
  for (std::thread& t : threads)
    t.join();
  EXPECT_EQ(c->childDownMask, 0x7Fu);
}

TEST_F(StatusAccess, ReviveCountSaturatesAndCancellingLateRevivesIsRefused) {
  CTeamBase team;
  CTeamManager teams;
  CTeamManager* previousTeams = CTeamManager::install(&teams);
  CTestController player(CChrControllerBase::kKindPlayer);
  CChrBase* leaderCell = nullptr;
  auto leader = makeChr(&leaderCell, 0x00090000u);
  leader->controller = &player;
  team.id = 9;
  team.addMember(leader.get());
  team.leaderIndex = 0;
  teams.registerTeam(&team);
  c->teamId = 9;
  c->reviveCount = 254;
  c->reviveReady = 1;
  c->consumeRevive();
  EXPECT_EQ(c->reviveCount, 255);
  EXPECT_FALSE(c->isReviveReady());
  c->consumeRevive();
  EXPECT_EQ(c->reviveCount, 255);
  c->teamId = -1;
  CTeamManager::install(previousTeams);
  leader->controller = nullptr;

  setMain(10, 3);
  c->reviveTimer = 5.0f;
  EXPECT_FALSE(c->cancelReviving());
  EXPECT_EQ(c->reviveTimer, 5.0f);
  setMain(10, 2);
  EXPECT_TRUE(c->cancelReviving());
  EXPECT_EQ(c->mainStatus.reserved, StatusSet::make(10, 3));
  EXPECT_EQ(c->reviveTimer, 0.0f);
  setMain(0, 0);
  c->reviveTimer = 2.0f;
  EXPECT_TRUE(c->cancelReviving());
  EXPECT_EQ(c->reviveTimer, 0.0f);
}

TEST_F(StatusAccess, ReviveFiresOncePerDownWithThePercentageRoundedUp) {
  CChrBase* downCell = nullptr;
  auto down = makeChr(&downCell, 0x00020000u);
  down->withHp(0, 333);
  down->mainStatus.setStatusSet(StatusSet::make(7, 8));
  down->reviveCount = 4;
  EXPECT_TRUE(c->startReviving(down.get()));
  EXPECT_EQ(c->reviverTarget.get(), nullptr);  // the manager never set its own handle
  EXPECT_EQ(c->reviveCountCopy, 4);
  EXPECT_EQ(c->mainStatus.reserved, StatusSet::make(10, 0));

  gameConstants().revivePercentage = 10;
  down->checkReviveNow();
  EXPECT_EQ(down->reviveResult, 1);
  EXPECT_EQ(down->reviveHp, 34);  // 33.3 rounded up
  down->checkReviveNow();
  EXPECT_EQ(down->reviveResult, 0);  // once per down
  down->reviveReady = 0;
  setScriptVmContext(5, CScriptVmContextState{1, 3});
  down->checkReviveNow();
  EXPECT_EQ(down->reviveHp, 1);
  gameConstants().revivePercentage = 0;
}

TEST_F(StatusAccess, ThePlayersDownCharacterFillsItsReviveTimerAtOnce) {
  setMain(7, 8);
  ScopedPlayerParty party({c->getCharaId()});
  chrGameView().reviveDuration = 90;
  c->updateDownState();
  EXPECT_EQ(c->reviveTimer, 90.0f);
  EXPECT_TRUE(c->isReviveReady());
  // Others count up by the frame step.
  CChrBase* otherCell = nullptr;
  auto other = makeChr(&otherCell, 0x00030000u);
  other->mainStatus.setStatusSet(StatusSet::make(7, 8));
  other->updateDownState();
  EXPECT_EQ(other->reviveTimer, 1.0f);
  EXPECT_FALSE(other->isReviveReady());
}

class TimeScales : public StatusAccess {
protected:
  void SetUp() override {
    StatusAccess::SetUp();
    service.rates.count = 4;
    service.rates.factors[0] = {0x40u, 0.25f};
    service.rates.factors[1] = {0x1000u, 0.5f};
    service.rates.factors[2] = {0x1000u, 3.0f};
    service.rates.factors[3] = {0x20000u, 5.0f};
    previous = installTimeRateService(&service);
  }
  void TearDown() override {
    installTimeRateService(previous);
    StatusAccess::TearDown();
  }
  CTimeRateService service;
  CTimeRateService* previous = nullptr;
};

// The time scale evaluated the plain way: every input gathered first, then
// the time service's rule.
float plainTimeScale(const CChrBase& chr, uint32_t mask) {
  if (chr.eventControlled != 0 || isEventScriptRunning())
    return getWorldTimeRate(0x40u);
  const CChrGameView& view = chrGameView();
  const bool forced =
      ((chr.skillActionStarting != 0 || chr.isPlayingSkillAction()) && chr.skillActionPlayIndex >= 0) ||
      view.eventDirectionActive || view.sceneDirectionActive;
  if (forced)
    return chr.timeParams.overrideTimeScale >= 0.0f ? chr.timeParams.overrideTimeScale : getWorldTimeRate(0x40u);
  const int32_t state = chr.getMainState();
  const bool includeAction = chr.isPlayingSkillAction() || state == 6;
  const bool includeState = state == 1;  // no skill record in these cases
  ChrTimeRateInputs in;
  in.overrideScale = chr.timeParams.overrideTimeScale;
  in.decaying = chr.timeParams.decay != 0;
  const CHR_TIME_PARAM_BASE* decaying = chr.timeParams.params[CChrTimeParamSet::kDecaying];
  in.decayValue = decaying != nullptr ? decaying->getValue(0) : 1.0f;
  in.sideRelation = chr.getSideRelation(0);
  in.chr = &chr;
  // The product through the factor objects, not the character's remembered one.
  in.scaleProduct = [](const void* c, uint32_t m, bool st, bool ac, bool ex) {
    return calcScaleProduct(static_cast<const CChrBase*>(c)->timeParams, m, st, ac, ex);
  };
  return getChrTimeRate(mask, in, includeState, includeAction, false);
}

TEST_F(TimeScales, TheQueryMatchesThePlainEvaluationOverMixedInputs) {
  uint32_t seed = 0x2468ACE1u;
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  static constexpr uint32_t kMasks[] = {0x1u, 0x400u, 0x800u, 0x1000u, 0x2000u, 0x20000u, 0x80000u, 0x100000u};
  static constexpr uint8_t kStates[] = {0, 1, 3, 6, 7, 0xFF};
  for (int32_t round = 0; round < 400; ++round) {
    for (int32_t i = 0; i < CChrTimeParamSet::kCount; ++i)
      if (CHR_TIME_PARAM_BASE* p = c->timeParams.params[i])
        p->setValue(0.25f + 0.125f * static_cast<float>(next() % 12), 0);
    c->timeParams.decay = (next() % 3) == 0 ? 1 : 0;
    c->timeParams.overrideTimeScale = (next() % 3) == 0 ? 0.5f * static_cast<float>(next() % 4) : -1.0f;
    c->skillAction.playing = (next() % 4) == 0;
    c->skillActionPlayIndex = (next() % 2) == 0 ? 3 : -1;
    c->side = (next() % 2) == 0 ? 0 : CChrBase::kSideEnemy;
    c->mainStatus.setStatusSet(StatusSet::make(kStates[next() % 6], 0));
    // Twice per mask: the second query reads what the first remembered.
    for (int32_t pass = 0; pass < 2; ++pass)
      for (uint32_t mask : kMasks)
        EXPECT_EQ(c->getTimeScale(mask, 0, false), plainTimeScale(*c, mask)) << round << " " << mask << " " << pass;
  }
}

TEST_F(TimeScales, TheOverrideTimesFactorsTwoAndThreeButNotForMask0x20000) {
  c->timeParams.overrideTimeScale = 2.0f;
  EXPECT_FLOAT_EQ(c->getTimeScaleB12(), 6.0f);        // 2 x 3 (factor 2 meets 0x1000)
  EXPECT_FLOAT_EQ(c->getTimeScaleB11(), 2.0f);        // no factor meets 0x800
  EXPECT_FLOAT_EQ(c->getTimeScaleB17(), 0.5f * 0.0f + 5.0f * 1.0f);  // the world rate: factor 3 only
  c->timeParams.overrideTimeScale = -1.0f;
  EXPECT_FLOAT_EQ(c->getTimeScaleB12(), 0.5f * 3.0f);
}

TEST_F(TimeScales, EventsAndTheDecayFlagStandInForEverything) {
  c->timeParams.decay = 1;
  c->timeParams.params[CChrTimeParamSet::kDecaying]->setValue(0.75f, 0);
  EXPECT_FLOAT_EQ(c->getTimeScaleB12(), 0.75f);
  EXPECT_FLOAT_EQ(c->getTimeScaleSelf(), 0.75f);
  c->timeParams.decay = 0;
  setScriptVmContext(43, CScriptVmContextState{1, 0});
  EXPECT_FLOAT_EQ(c->getTimeScaleB12(), 0.25f);
  resetScriptVmContexts();
  setScriptVmContext(0, CScriptVmContextState{1, 2});  // kind 2 does not hold time
  EXPECT_FLOAT_EQ(c->getTimeScaleB12(), 1.5f);
  chrGameView().sceneDirectionActive = true;
  EXPECT_FLOAT_EQ(c->getTimeScaleB12(), 0.25f);
  c->timeParams.overrideTimeScale = 0.0f;
  EXPECT_FLOAT_EQ(c->getTimeScaleB12(), 0.0f);
}

TEST_F(TimeScales, ScriptControlledCharactersUseMaskOne) {
  service.rates.factors[1] = {0x400u, 0.5f};
  EXPECT_FLOAT_EQ(c->getTimeScaleSelf(), 0.5f);
  CTestController script(CChrControllerBase::kKindScript);
  c->controller = &script;
  EXPECT_FLOAT_EQ(c->getTimeScaleSelf(), 1.0f);
  c->controller = nullptr;
}

TEST_F(StatusAccess, CountdownsEndBelowATenThousandth) {
  float t = 0.00005f;
  EXPECT_TRUE(stepCountdown(*c, t));
  EXPECT_EQ(t, 0.0f);
  t = 3.0f;
  EXPECT_FALSE(stepCountdown(*c, t));
  EXPECT_EQ(t, 2.0f);
}

TEST_F(StatusAccess, IdleTimeGrowsOnlyWhileNothingHappens) {
  setMain(0, 0);
  c->moveStatus.setStatusSet(StatusSet::make(0, 0));
  c->updateIdleTime();
  c->updateIdleTime();
  EXPECT_EQ(c->idleTime, 2.0f);
  c->idleTime = 12799.5f;
  c->updateIdleTime();
  EXPECT_EQ(c->idleTime, CChrBase::kIdleTimeCap);
  c->battleStatus.setStatusSet(StatusSet::make(1, 0));
  c->updateIdleTime();
  EXPECT_EQ(c->idleTime, 0.0f);
  c->battleStatus.reset();
  EXPECT_TRUE(c->requestWaitAct(3, 4));
  EXPECT_EQ(c->waitActStatus.reserved, StatusSet::make(0, 0));
  EXPECT_FALSE(c->requestWaitAct(3, 4));  // already reserved
}

TEST_F(StatusAccess, QuestEventsPostOncePerIndexWhileThePlayerTargetsTheCharacter) {
  Quest::CQuestDataManager quests;
  CChrManagerCm manager;
  CChrBase* playerCell = nullptr;
  auto player = makeChr(&playerCell, 0x00050000u);
  manager.insertChr(c.get());
  manager.insertChr(player.get());
  manager.setPlayer(player.get());
  c->postQuestEventOnce(3);
  EXPECT_TRUE(quests.events().empty());
  player->setTargetByKey(c->getKey());
  c->postQuestEventOnce(3);
  c->postQuestEventOnce(3);
  c->postQuestEventOnce(31);
  ASSERT_EQ(quests.events().size(), 2u);
  EXPECT_EQ(quests.events()[0].kind, 24);
  EXPECT_EQ(c->questEventBits, (1u << 3) | (1u << 31));
  manager.removeChr(c.get());
  manager.removeChr(player.get());
}

TEST(QuestEventDeathTest, AnIndexOf32EndsTheProgram) {
  CChrBase* cell = nullptr;
  auto c = makeChr(&cell, 0x00010000u);
  EXPECT_DEATH(c->postQuestEventOnce(32), "invalid bitset<N> position");
}

TEST_F(StatusAccess, TakingAndLosingControl) {
  CTestController controller;
  c->controller = &controller;
  c->idleTime = 50.0f;
  setMain(3, 0);
  c->onPlayerControlChanged(false);
  EXPECT_EQ(c->leaveState3, 1);
  EXPECT_EQ(controller.state3Leaves, 1);
  EXPECT_EQ(c->idleTime, 0.0f);
  c->trMoveStatus->setStatusSet(StatusSet::make(1, 0));
  c->fadePreset = 14;
  c->onPlayerControlChanged(true);
  EXPECT_EQ(c->trMoveStatus->reserved.word, 0xFFFF);
  EXPECT_EQ(c->fadePreset, 15);
  c->controller = nullptr;
}

// ---- status-class queries

TEST(StatusQueries, LadderClimbingStates) {
  struct Case {
    uint16_t current, reserved;
    bool climbing;
  };
  const Case cases[] = {{0x0900, 0xFEFE, true},  {0x0301, 0xFEFE, true}, {0xFFFF, 0x0702, true},
                        {0x0401, 0xFEFE, false}, {0x0700, 0xFEFE, false}, {0xFFFF, 0xFEFE, false}};
  for (const Case& k : cases) {
    CChrStatusLadder s;
    s.current.word = k.current;
    s.reserved.word = k.reserved;
    EXPECT_EQ(s.isClimbing(), k.climbing) << std::hex << k.current << " " << k.reserved;
  }
}

TEST(StatusQueries, MoveStateRanges) {
  CChrStatusMove s;
  for (uint8_t state : {21, 27, 30, 34}) {
    s.current = StatusSet::make(state, 0);
    EXPECT_TRUE(s.isInSpecialState(false)) << int(state);
  }
  for (uint8_t state : {20, 28, 29, 35}) {
    s.current = StatusSet::make(state, 0);
    EXPECT_FALSE(s.isInSpecialState(false)) << int(state);
  }
  s.current = StatusSet::make(0, 1);
  EXPECT_FALSE(s.isIdleState(true));
  s.reserved = StatusSet::make(23, 0);
  EXPECT_TRUE(s.isInStates22To24(true));
  EXPECT_FALSE(s.isInStates22To24(false));
  s.reserved = StatusSet::make(0, 2);
  EXPECT_TRUE(s.isIdleState(true));
}

TEST(StatusQueries, KeyFilterAndAttachEntriesAndHolyChargeRates) {
  CHR_KEY_FILTER f{5, 0x40, 7, 1.0f};
  EXPECT_TRUE(matchesCharaKey(f, 0x00074005u));
  EXPECT_FALSE(matchesCharaKey(f, 0x00070005u));  // flag bit differs
  EXPECT_TRUE(matchesCharaKey(f, 0x00000000u));   // an empty key
  f.weight = 0.0f;
  EXPECT_FALSE(matchesCharaKey(f, 0x00074005u));
  EXPECT_FALSE(matchesCharaKey(f, 0));

  CChrStatusAttach attach;
  EXPECT_EQ(attach.getAttachEntry(0), nullptr);
  CChrStatusAttach::Record record{2, {{{1, 0, 0, 0}}, {{2, 0, 0, 0}}}};
  attach.record = &record;
  EXPECT_EQ(attach.getAttachEntry(1)->value[0], 2);
  EXPECT_EQ(attach.getAttachEntry(5)->value[0], 1);

  static const HOLY_CHARGE_RATE rates[] = {{1, 2.0f}, {4, 8.0f}, {9, 0.5f}};
  CChrStatusHolyCharge holy;
  holy.chargeValue = 4.0f;
  holy.chargeKind = 4;
  EXPECT_FLOAT_EQ(holyChargeRate(holy), 0.0f);
  bindHolyChargeRateTable(rates, 3);
  EXPECT_FLOAT_EQ(holyChargeRate(holy), 0.5f);
  holy.chargeKind = 9;
  EXPECT_FLOAT_EQ(holyChargeRate(holy), 8.0f);
  holy.chargeKind = 5;
  EXPECT_FLOAT_EQ(holyChargeRate(holy), 0.0f);
  bindHolyChargeRateTable(nullptr, 0);
}

TEST(LoopEffects, EndingForgetsTheIdOnlyWhenTheServiceFoundIt) {
  CBltRecorder recorder;
  CBltServicesScope scope(&recorder);
  CChrLoopEffect e;
  e.setEffectId(12);
  recorder.effectFound = false;
  EXPECT_FALSE(e.end());
  EXPECT_EQ(e.effectId, 12);
  recorder.effectFound = true;
  EXPECT_TRUE(e.end());
  EXPECT_EQ(e.effectId, -1);
  EXPECT_EQ(recorder.killed, (std::vector<int32_t>{12, 12}));
  EXPECT_TRUE(e.end());  // nothing runs: nothing asked
  EXPECT_EQ(recorder.killed.size(), 2u);
}

} // namespace

namespace {
// The product through the entry-0 views equals the plain product for every
// category bit, flag combination, value pattern and decay state.
TEST(ScaleProduct, TheFastFormAgreesWithThePlainForm) {
  CChrTimeParamSet set;
  buildTimeParams(set);
  uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  for (int32_t round = 0; round < 200; ++round) {
    for (CHR_TIME_PARAM_BASE* p : set.params) {
      p->resetAll();
      const uint32_t r = next();
      if ((r & 3u) != 0)
        p->setValue(static_cast<float>(r % 300) * 0.01f, (r & 4u) != 0 ? -1 : 0);
      if ((r & 8u) != 0)
        p->setValue(0.5f, 2);  // a stacked value past the first entry
      if ((r & 16u) != 0)
        p->clearValue(0);
    }
    set.decay = (next() & 1u) != 0 ? 1 : 0;
    for (int32_t bit = 0; bit < 32; ++bit) {
      for (uint32_t flags = 0; flags < 8; ++flags) {
        const uint32_t mask = 1u << bit;
        const bool a = (flags & 1u) != 0, b = (flags & 2u) != 0, c = (flags & 4u) != 0;
        ASSERT_EQ(calcScaleProductFast(set, mask, a, b, c), calcScaleProduct(set, mask, a, b, c))
            << "round " << round << " bit " << bit << " flags " << flags;
      }
    }
  }
  destroyTimeParams(set);
}
} // namespace
