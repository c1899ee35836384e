// The phase-1 main update of a character: the fade table, the display-level
// and view hysteresis, the countdown timers, member revival, the still/active
// times, cool-downs, the stamina drain and its conversion, the shared
// down-delay counter and the AI unit.
#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "game/ai/hate_manager.h"
#include "game/battle/skill_data.h"
#include "game/character/chr_base.h"
#include "game/character/model/chr_model.h"
#include "game/character/chr_game_view.h"
#include "game/character/chr_static.h"
#include "game/character/testsupport/test_chr.h"
#include "game/data/game_constants.h"
#include "game/data/testsupport/limit_report_capture.h"
#include "game/event/script_contexts.h"
#include "game/map/game_camera.h"
#include "game/ui/hud_notices.h"
#include "system/memory/heap.h"

namespace {

// A character whose later operations record what the main update asked of
// them, with a time scale per category so that each timer shows its scale.
class CMainChr final : public CChrBase {
public:
  CMainChr() { holderCell = &cell; cell = this; }
  ~CMainChr() override {
    if (modelSet != nullptr)
      for (CChrModel*& m : modelSet->models)
        m = nullptr;
  }

  // A handle that resolves to this character (no character table: any serial
  // but -1 resolves).
  ChrHandle handle() {
    ChrHandle h;
    h.slot = &cell;
    h.serial.value = 1;
    return h;
  }

  float getTimeScaleSelf() const override { return s10; }
  float getTimeScaleB11() const override { return s11; }
  float getTimeScaleB12() const override { return s12; }
  float getTimeScaleB13() const override { return s13; }
  float getTimeScaleB15() const override { return s15; }
  float getTimeScaleB16(bool) const override { return s16; }
  float getTimeScaleB17() const override { return s17; }
  float getTimeScaleB19Alias() const override { return s19; }

  bool hasModel() const override { return model; }
  float setFadePreset(int32_t preset) override {
    presets.push_back(preset);
    fadePreset = preset;
    return 1.0f;
  }
  int32_t computeDistanceLevel() override { return distanceLevel; }
  void reviveAsMember() override { ++revives; }
  bool hasMemberGroupHold() const override { return groupHold; }
  bool isAnyMemberEntryInUse() const override { return membersInUse; }
  void breakMember(int32_t i) override { broken.push_back(i); }
  int32_t playVoice(int32_t voice, float, bool, int32_t, int32_t, bool, const float4*) override {
    voices.push_back(voice);
    return 0;
  }
  bool isSwimming() const override { return swimming; }
  bool isMoveRequested() const override { return moving; }
  bool requestEvent(int32_t chapter, int32_t number, int32_t slot, int32_t kind) override {
    events.push_back(chapter * 100000 + slot * 10000 + number * 10 + kind);
    return eventAccepted;
  }
  void sayLine(int32_t line, int32_t frames) override { lines.push_back(line * 1000 + frames); }
  int32_t getActionSkillId() const override { return actionSkill; }
  void tickProgressTimer() override { ++progressTicks; }

  CChrBase* cell = nullptr;
  float s10 = 0.5f, s11 = 0.75f, s12 = 1.25f, s13 = 1.5f, s15 = 1.75f, s16 = 2.5f, s17 = 1.0f, s19 = 2.0f;
  bool model = true;
  int32_t distanceLevel = 0;
  int32_t revives = 0;
  bool groupHold = false;
  bool membersInUse = false;
  bool swimming = false;
  bool moving = false;
  bool eventAccepted = false;
  int32_t actionSkill = 0;
  int32_t progressTicks = 0;
  std::vector<int32_t> presets, broken, voices, events, lines;
};

std::unique_ptr<CMainChr> makeChr() { return std::make_unique<CMainChr>(); }

// Resets the process-wide views the main update reads.
class ChrUpdateMainTest : public ::testing::Test {
protected:
  void SetUp() override {
    resetChrGameView();
    resetScriptVmContexts();
    gameConstants() = CGameConstants{};
  }
  void TearDown() override {
    resetChrGameView();
    gameConstants() = CGameConstants{};
  }
};

// ---- Fades

struct FadeCase {
  bool locked;
  int32_t preset;
  int32_t level;
  int32_t next;
};

TEST(ChrFadeTable, NextPresetFollowsLockPresetAndLevel) {
  const FadeCase cases[] = {
      {false, 0, 0, 2},  {false, 0, 2, -1}, {false, 1, 0, 2},  {false, 1, 3, 0},   {false, 2, 1, 1},
      {false, 3, 1, 1},  {false, 2, 0, 3},  {false, 3, 0, 3},  {false, 4, 0, 0},   {false, 11, 3, 0},
      {false, 5, 2, 6},  {false, 12, 0, 13}, {false, 6, 0, -1}, {false, 13, 1, -1}, {false, 18, 0, -1},
      {true, 2, 0, 1},   {true, 2, 3, 1},   {true, 0, 0, -1},  {true, 4, 0, -1},   {true, 5, 1, -1},
  };
  for (const FadeCase& c : cases)
    EXPECT_EQ(CChrBase::nextFadePreset(c.locked, c.preset, c.level), c.next)
        << "lock " << c.locked << " preset " << c.preset << " level " << c.level;
}

TEST_F(ChrUpdateMainTest, FadeUpkeepAppliesThePresetOnlyWithAModelInTheSet) {
  auto chr = makeChr();
  ASSERT_NE(chr->modelSet, nullptr);
  chr->fadePreset = 5;
  chr->updateMain();
  EXPECT_TRUE(chr->presets.empty()) << "no model at the current or fallback index";

  chr->modelSet->models[1] = new CChrModel();  // released by the character
  chr->modelSet->fallback = 1;
  chr->updateMain();
  chr->updateMain();
  // 5 -> 6, then 6 has no successor.
  EXPECT_EQ(chr->presets, std::vector<int32_t>({6}));
}

// ---- Display level and view hysteresis

struct LevelCase {
  uint8_t mode;
  int32_t from;
  int32_t to;
  int32_t framesBeforeChange;  // frames the old level is kept
};

TEST(ChrDisplayLevel, RisesWaitOnlyFromAboveZeroInTheFieldModes) {
  const LevelCase cases[] = {
      {3, 1, 2, 120}, {2, 1, 3, 120}, {4, 2, 3, 120},  // a rise from above 0 waits 120 frames
      {3, 2, 1, 0},   {3, 3, 0, 0},                    // a fall applies at once
      {3, 0, 2, 0},                                    // a rise from 0 too
      {5, 1, 2, 0},   {0, 1, 3, 0},   {1, 2, 3, 0},    // outside modes 2-4 every change
  };
  for (const LevelCase& c : cases) {
    auto chr = makeChr();
    chr->displayLevel = static_cast<uint8_t>(c.from);
    for (int32_t frame = 1; frame <= c.framesBeforeChange; ++frame) {
      chr->stepDisplayLevel(c.to, c.mode);
      ASSERT_EQ(chr->displayLevel, c.from) << "mode " << int(c.mode) << " frame " << frame;
    }
    chr->stepDisplayLevel(c.to, c.mode);
    EXPECT_EQ(chr->displayLevel, c.to) << "mode " << int(c.mode) << " " << c.from << "->" << c.to;
    EXPECT_EQ(chr->displayLevelHold, 0);
  }
}

TEST_F(ChrUpdateMainTest, DisplayLevelHoldRestartsWhenTheLevelReturns) {
  auto chr = makeChr();
  chrGameView().gameMainMode = 3;
  chr->displayLevel = 1;
  chr->distanceLevel = 2;
  for (int32_t i = 0; i < 100; ++i)
    chr->updateMain();
  chr->distanceLevel = 1;  // back for one frame: the hold starts again
  chr->updateMain();
  EXPECT_EQ(chr->displayLevelHold, 0);
  chr->distanceLevel = 2;
  for (int32_t i = 0; i < 120; ++i)
    chr->updateMain();
  EXPECT_EQ(chr->displayLevel, 1);
  chr->updateMain();
  EXPECT_EQ(chr->displayLevel, 2);
}

TEST_F(ChrUpdateMainTest, OutOfViewAfter121FramesOutsideTheConeAndBackAtOnce) {
  CGameCamera camera;
  camera.eye[0] = 0.0f, camera.eye[1] = 2.0f, camera.eye[2] = 0.0f;
  camera.target[0] = 0.0f, camera.target[1] = 2.0f, camera.target[2] = 10.0f;
  camera.makeCurrent(true, true);
  auto chr = makeChr();
  chr->position = float4{0.0f, 0.0f, -20.0f, 1.0f};  // behind the camera
  for (int32_t frame = 1; frame <= 120; ++frame) {
    chr->updateMain();
    ASSERT_EQ(chr->outOfView, 0) << frame;
  }
  chr->updateMain();
  EXPECT_EQ(chr->outOfView, 1);
  // Within 20 degrees of the heading as seen from 5 behind the eye.
  chr->position = float4{1.0f, 0.0f, 10.0f, 1.0f};
  chr->updateMain();
  EXPECT_EQ(chr->outOfView, 0);
  EXPECT_EQ(chr->outOfViewHold, 0);
  // Just outside the cone at the side.
  chr->position = float4{8.0f, 0.0f, 10.0f, 1.0f};
  chr->updateMain();
  EXPECT_EQ(chr->outOfViewHold, 1);
}

// ---- Countdown timers

struct TimerCase {
  const char* name;
  float* (*field)(CMainChr&);
  // The scale the timer counts by (the step is 1.0).
  float perFrame;
  // What happens when it runs out (null: nothing but the floor of 0).
  void (*arm)(CMainChr&);
  bool (*atZero)(const CMainChr&);
};

const TimerCase kTimerCases[] = {
    {"special state", [](CMainChr& c) { return &c.mainTimers.specialState; }, 2.0f,
     [](CMainChr& c) { c.mainTimers.specialStateWord = 7; },
     [](const CMainChr& c) { return c.mainTimers.specialStateWord == 0; }},
    {"ready stance 0", [](CMainChr& c) { return &c.mainTimers.readyStance[0]; }, 2.0f, nullptr, nullptr},
    {"ready stance 2", [](CMainChr& c) { return &c.mainTimers.readyStance[2]; }, 2.0f, nullptr, nullptr},
    {"model state", [](CMainChr& c) { return &c.mainTimers.modelState; }, 2.0f, nullptr, nullptr},
    {"skill-use lock", [](CMainChr& c) { return &c.mainTimers.skillUseLock; }, 2.0f, nullptr, nullptr},
    {"wall bump (world rate, unscaled)", [](CMainChr& c) { return &c.wallBumpCooldown; }, 1.0f, nullptr, nullptr},
    {"main-state leave", [](CMainChr& c) { return &c.mainTimers.mainStateLeave; }, 2.0f, nullptr, nullptr},
    {"AI reaction", [](CMainChr& c) { return &c.mainTimers.aiReaction; }, 2.0f, nullptr, nullptr},
    {"recent key", [](CMainChr& c) { return &c.mainTimers.recentKeys[3].time; }, 2.0f,
     [](CMainChr& c) { c.mainTimers.recentKeys[3].key = 0x10001u; },
     [](const CMainChr& c) { return c.mainTimers.recentKeys[3].key == 0; }},
    {"damage taken", [](CMainChr& c) { return &c.mainTimers.damageTaken; }, 2.0f, nullptr, nullptr},
    {"script hold", [](CMainChr& c) { return &c.mainTimers.scriptHold; }, 2.0f, nullptr, nullptr},
    {"hit reaction", [](CMainChr& c) { return &c.mainTimers.hitReaction; }, 2.0f,
     [](CMainChr& c) { c.mainTimers.hitReactionByte = 1; },
     [](const CMainChr& c) { return c.mainTimers.hitReactionByte == 0; }},
    {"display flag", [](CMainChr& c) { return &c.mainTimers.displayFlag; }, 2.0f,
     [](CMainChr& c) { c.mainTimers.displayFlagBytes[0] = c.mainTimers.displayFlagBytes[1] = 1; },
     [](const CMainChr& c) {
       return c.mainTimers.displayFlagBytes[0] == 0 && c.mainTimers.displayFlagBytes[1] == 0 &&
              c.mainTimers.displayFlag == -1.0f;
     }},
    {"detail throttle (unscaled)", [](CMainChr& c) { return &c.mainTimers.detailThrottle; }, 1.0f, nullptr, nullptr},
    {"down request", [](CMainChr& c) { return &c.mainTimers.downRequest; }, 2.0f, nullptr,
     [](const CMainChr& c) { return c.mainTimers.downRequest == -1.0f && c.mainTimers.readyCheckByte == 1; }},
    {"turn-target hold (scale 16)", [](CMainChr& c) { return &c.mainTimers.turnTargetHold; }, 2.5f,
     [](CMainChr& c) { c.mainTimers.turnTargetKind = 3; },
     [](const CMainChr& c) { return c.mainTimers.turnTargetKind == -2; }},
    {"controller", [](CMainChr& c) { return &c.mainTimers.controller; }, 2.0f, nullptr, nullptr},
    {"blocked-time limit (scale 10)", [](CMainChr& c) { return &c.blockedTimeLimit; }, 0.5f,
     [](CMainChr& c) {
       c.blockedTime = 12.0f;
       c.blockedCount = 2;
       c.blocked = 1;
     },
     [](const CMainChr& c) { return c.blockedTime == 0.0f && c.blockedCount == 0 && c.blocked == 0; }},
    {"controller delay (scale 12)", [](CMainChr& c) { return &c.controllerDelayTimer; }, 1.25f, nullptr, nullptr},
    {"hate-target remaining", [](CMainChr& c) { return &c.hateTargetTimer.remaining; }, 2.0f,
     [](CMainChr& c) { c.hateTargetTimer.duration = 300.0f; }, nullptr},
    {"area timer 5", [](CMainChr& c) { return &c.areaTimers[5].remaining; }, 2.0f,
     [](CMainChr& c) { c.areaTimers[5].duration = 50.0f; }, nullptr},
};

TEST_F(ChrUpdateMainTest, EachTimerCountsDownByItsScaleAndActsAtZero) {
  for (const TimerCase& c : kTimerCases) {
    auto chr = makeChr();
    if (c.arm != nullptr)
      c.arm(*chr);
    *c.field(*chr) = 10.0f;
    chr->updateMain();
    EXPECT_FLOAT_EQ(*c.field(*chr), 10.0f - c.perFrame) << c.name;
    if (c.atZero != nullptr) {
      EXPECT_FALSE(c.atZero(*chr)) << c.name << " acted before running out";
    }

    *c.field(*chr) = c.perFrame * 0.5f;
    chr->updateMain();
    if (c.atZero != nullptr) {
      EXPECT_TRUE(c.atZero(*chr)) << c.name;
    } else {
      EXPECT_EQ(*c.field(*chr), 0.0f) << c.name;
    }
  }
}

TEST_F(ChrUpdateMainTest, OffPairsAndStoppedTimersStayAsTheyAre) {
  auto chr = makeChr();
  chr->hateTargetTimer = CChrBase::TimerPair{-1.0f, 40.0f};
  chr->areaTimers[0] = CChrBase::TimerPair{-2.0f, 40.0f};
  chr->mainTimers.displayFlag = -1.0f;
  chr->mainTimers.downRequest = -1.0f;
  chr->updateMain();
  EXPECT_EQ(chr->hateTargetTimer.remaining, 40.0f);
  EXPECT_EQ(chr->areaTimers[0].remaining, 40.0f);
  EXPECT_EQ(chr->mainTimers.displayFlag, -1.0f);
  EXPECT_EQ(chr->mainTimers.readyCheckByte, 0);
}

TEST_F(ChrUpdateMainTest, ANegativeScaleCountsAsOneStepWhereTheTimerSaysSo) {
  auto chr = makeChr();
  chr->s19 = -3.0f;
  chr->s16 = -1.0f;
  chr->mainTimers.specialState = 10.0f;
  chr->mainTimers.turnTargetHold = 10.0f;
  chr->mainTimers.modelState = 10.0f;
  chr->updateMain();
  EXPECT_EQ(chr->mainTimers.specialState, 9.0f);
  EXPECT_EQ(chr->mainTimers.turnTargetHold, 9.0f);
  EXPECT_EQ(chr->mainTimers.modelState, 13.0f) << "a plain countdown takes the product as it is";
}

TEST_F(ChrUpdateMainTest, RecentKeyListsDropRunOutRecordsAndCloseTheGap) {
  auto chr = makeChr();
  CChrBase::RecentKeyList& list = chr->mainTimers.recentKeyLists[1];
  list.records[0] = {0x10001u, 10.0f};
  list.records[1] = {0x10002u, 1.0f};
  list.records[2] = {0x10003u, 1.5f};
  list.records[3] = {0x10004u, 30.0f};
  list.count = 4;
  chr->updateMain();
  ASSERT_EQ(list.count, 2);
  EXPECT_EQ(list.records[0].key, 0x10001u);
  EXPECT_EQ(list.records[0].time, 8.0f);
  EXPECT_EQ(list.records[1].key, 0x10004u);
  EXPECT_EQ(list.records[1].time, 28.0f);
  EXPECT_EQ(list.records[2].key, 0u);
}

TEST_F(ChrUpdateMainTest, DelayedEventFiresOnceThenFallsBackToALine) {
  struct Case {
    bool accepted;
    int32_t lineChoice;
    std::vector<int32_t> lines;
  };
  const Case cases[] = {{true, 0, {}}, {false, 0, {4040060}}, {false, 1, {4030060}}};
  for (const Case& c : cases) {
    auto chr = makeChr();
    chr->eventAccepted = c.accepted;
    chr->mainTimers.lineChoice = c.lineChoice;
    chr->mainTimers.delayedEvent = CChrBase::TimerPair{10.0f, 3.0f};
    chr->updateMain();
    EXPECT_TRUE(chr->events.empty());
    chr->updateMain();
    EXPECT_EQ(chr->events, std::vector<int32_t>({751}));
    EXPECT_EQ(chr->lines, c.lines);
    EXPECT_EQ(chr->mainTimers.delayedEvent.duration, -2.0f);
    EXPECT_EQ(chr->mainTimers.delayedEvent.remaining, -2.0f);
    chr->updateMain();
    EXPECT_EQ(chr->events.size(), 1u) << "an ended pair does not fire again";
  }
  // Duration -2 on an armed pair fires at once; duration -1 holds.
  auto chr = makeChr();
  chr->mainTimers.delayedEvent = CChrBase::TimerPair{-2.0f, 50.0f};
  chr->mainTimers.stepPair = CChrBase::TimerPair{-1.0f, 50.0f};
  chr->updateMain();
  EXPECT_EQ(chr->events.size(), 1u);
  EXPECT_EQ(chr->mainTimers.stepPair.remaining, 50.0f);
}

TEST_F(ChrUpdateMainTest, PendingPairIsCommittedOnlyWhenBothHalvesAreSet) {
  auto chr = makeChr();
  chr->mainTimers.pendingPair[0] = 4;
  chr->mainTimers.pendingPair[1] = -1;
  chr->updateMain();
  EXPECT_EQ(chr->mainTimers.currentPair[0], -1);
  EXPECT_EQ(chr->mainTimers.pendingPair[0], -1);
  chr->mainTimers.pendingPair[0] = 4;
  chr->mainTimers.pendingPair[1] = 9;
  chr->updateMain();
  EXPECT_EQ(chr->mainTimers.currentPair[0], 4);
  EXPECT_EQ(chr->mainTimers.currentPair[1], 9);
}

TEST_F(ChrUpdateMainTest, BlockedCharactersAskTheirSlotToWithdrawThem) {
  struct Case {
    bool player;
    bool answer;
    int32_t requests;
    int32_t countAfter;
  };
  const Case cases[] = {{false, true, 1, 0}, {false, false, 1, 3}, {true, true, 0, 3}};
  for (const Case& c : cases) {
    auto chr = makeChr();
    ChrArrangement::CChrArrangementSingle slot;
    slot.withdrawAnswer = c.answer;
    chr->arrangementSlot = &slot;
    CChrControllerBase controller(c.player ? CChrControllerBase::kKindPlayer : CChrControllerBase::kKindNpc);
    chr->controller = &controller;
    chr->blockedCount = 3;
    chr->blockedTime = 5.0f;
    chr->updateMain();
    EXPECT_EQ(slot.withdrawRequests, c.requests);
    EXPECT_EQ(slot.lastWithdrawKind, c.requests > 0 ? 1 : 0);
    EXPECT_EQ(chr->blockedCount, c.countAfter);
    chr->controller = nullptr;
    chr->arrangementSlot = nullptr;
  }
}

// ---- Shared down-delay counter

TEST(ChrDownDelay, LowersOnlyWhileAboveZero) {
  auto chr = makeChr();
  chr->downDelay = 2;
  chr->decrementDownDelay();
  chr->decrementDownDelay();
  chr->decrementDownDelay();
  EXPECT_EQ(chr->downDelay, 0);
  chr->downDelay = -5;
  chr->decrementDownDelay();
  EXPECT_EQ(chr->downDelay, -5);
}

TEST(ChrDownDelay, DecrementsAreNotLostBesideOtherJobsAddingAndRemoving) {
  auto chr = makeChr();
  chr->downDelay = 5000;
  std::atomic<bool> go{false};
  std::vector<std::thread> others;
  for (int32_t t = 0; t < 3; ++t)
    others.emplace_back([&] {
      while (!go.load())
        std::this_thread::yield();
      std::atomic<int32_t>& counter = chr->downDelay;
      for (int32_t i = 0; i < 2000; ++i) {
        counter.fetch_add(600);
        counter.fetch_sub(600);
      }
    });
  go.store(true);
  for (int32_t i = 0; i < 3000; ++i)
    chr->decrementDownDelay();
  for (std::thread& t : others)
    t.join();
  EXPECT_EQ(chr->downDelay, 2000);
}

// ---- Members and owners

TEST_F(ChrUpdateMainTest, AMemberIsRevivedOnlyWhileItsOwnerIsLive) {
  struct Case {
    uint8_t ownerState;
    bool groupHold;
    int32_t ownerReaction;
    int32_t repop;
    int32_t revives;
  };
  const Case cases[] = {
      {0, false, 0, 0, 1},  // live owner, repop counter at zero
      {7, false, 0, 0, 0},  // owner down: no revival
      {0, true, 4, 0, 0},   // group hold while the owner reacts with 4
      {0, true, 2, 0, 1},   // group hold, another reaction
      {0, false, 0, 3, 0},  // repop counter not yet at zero
  };
  for (const Case& c : cases) {
    auto owner = makeChr();
    auto member = makeChr();
    owner->mainStatus.current.state = c.ownerState;
    member->mainStatus.current.state = StatusSet::kNone;
    member->ownerHandle = owner->handle();
    member->groupHold = c.groupHold;
    member->repopCount.count = c.repop;
    if (c.ownerReaction != 0) {
      owner->attacked.attackerHandle = member->handle();
      owner->attacked.reaction = c.ownerReaction;
    }
    member->updateMain();
    EXPECT_EQ(member->revives, c.revives) << "owner state " << int(c.ownerState) << " reaction " << c.ownerReaction;
  }
}

TEST_F(ChrUpdateMainTest, ResetMembersAreBrokenInOrderAndTheOwnersRequestIsTaken) {
  auto chr = makeChr();
  chr->membersInUse = true;
  chr->resetMembers.fetch_or(0x85u);
  chr->updateMain();
  EXPECT_EQ(chr->broken, std::vector<int32_t>({0, 2, 7}));
  EXPECT_EQ(chr->resetMembers.load(), 0u);

  auto owner = makeChr();
  auto member = makeChr();
  member->ownerHandle = owner->handle();
  member->ownerResetRequest = 1;
  member->updateMain();
  EXPECT_EQ(member->ownerResetRequest, 0);
  EXPECT_EQ(member->memberResetMarks[0], 1);
  EXPECT_EQ(member->memberResetMarks[1], 1);
  // Without a live owner the request is dropped and nothing is marked.
  auto orphan = makeChr();
  orphan->ownerResetRequest = 1;
  orphan->updateMain();
  EXPECT_EQ(orphan->ownerResetRequest, 0);
  EXPECT_EQ(orphan->memberResetMarks[0], 0);
}

TEST_F(ChrUpdateMainTest, MemberPercentsGoToAKeepingSlotWhenTheyChange) {
  auto chr = makeChr();
  chr->membersInUse = true;
  ChrArrangement::CChrArrangementSingle slot;
  slot.keepState = true;
  chr->arrangementSlot = &slot;
  struct Case {
    int64_t hp, hpMax;
    int8_t before;
    int8_t after;
  };
  const Case cases[] = {{50, 200, 0, 26}, {0, 200, 40, 0}, {200, 200, 0, 100}, {1, 1000, 0, 1}, {50, 200, -1, -1}};
  std::vector<std::unique_ptr<CMainChr>> members;
  for (int32_t i = 0; i < 5; ++i) {
    members.push_back(makeChr());
    members[i]->param.param.hp = cases[i].hp;
    members[i]->param.param.hpMax = cases[i].hpMax;
    chr->children[i] = members[i]->handle();
    slot.memberPercents[i] = cases[i].before;
  }
  chr->updateMain();
  for (int32_t i = 0; i < 5; ++i)
    EXPECT_EQ(slot.memberPercents[i], cases[i].after) << i;
  // Not written without the keep-state flag.
  slot.keepState = false;
  members[0]->param.param.hp = 200;
  chr->updateMain();
  EXPECT_EQ(slot.memberPercents[0], 26);
  chr->arrangementSlot = nullptr;
}

// ---- Still/active times

TEST_F(ChrUpdateMainTest, MovingTimeReachesMinus360AfterSixSecondsAndPlus360AfterStopping) {
  auto chr = makeChr();
  chr->s10 = 1.0f;
  for (int32_t frame = 0; frame < 360; ++frame) {
    chr->movingHold = 1;  // the movement step sets it each frame it moves
    chr->updateMain();
  }
  EXPECT_EQ(chr->movingTime, -360.0f);
  chr->movingHold = 1;
  chr->updateMain();
  EXPECT_EQ(chr->movingTime, -360.0f) << "the floor holds";
  // Stopped: the first frame resets the time, then it counts up to 360.
  chr->updateMain();
  EXPECT_EQ(chr->movingTime, 0.0f);
  for (int32_t frame = 0; frame < 360; ++frame)
    chr->updateMain();
  EXPECT_EQ(chr->movingTime, 360.0f);
  chr->updateMain();
  EXPECT_EQ(chr->movingTime, 360.0f);
  // Moving again: the positive time drops to 0 at once.
  chr->movingHold = 2;
  chr->updateMain();
  EXPECT_EQ(chr->movingTime, 0.0f);
  EXPECT_EQ(chr->movingHold, 1);
}

TEST_F(ChrUpdateMainTest, TurningAndAirborneTimesUseTheirOwnScales) {
  auto chr = makeChr();
  chr->turningHold = 1;
  chr->airborneHold = 1;
  chr->updateMain();
  EXPECT_EQ(chr->turningTime, -0.75f);
  EXPECT_EQ(chr->airborneTime, -2.0f);
  chr->s11 = -1.0f;  // a negative product counts as one step when counting up
  chr->updateMain();
  chr->updateMain();
  EXPECT_EQ(chr->turningTime, 1.0f);
  EXPECT_EQ(chr->airborneTime, 2.0f);
}

// ---- Cool-downs, gauges and the full path

class ChrCooldownTest : public ChrUpdateMainTest {
protected:
  void SetUp() override {
    ChrUpdateMainTest::SetUp();
    previous = CHudNoticeService::install(&hud);
    entry.charaId = 7;
    entry.cooldownNoticeValue = 33;
    bindChrDataEntries(&entry, 1);
  }
  void TearDown() override {
    bindChrDataEntries(nullptr, 0);
    CHudNoticeService::install(previous);
    ChrUpdateMainTest::TearDown();
  }
  CHudNoticeService hud;
  CHudNoticeService* previous = nullptr;
  CHR_DATA_ENTRY entry;
};

TEST_F(ChrCooldownTest, TwoCooldownsFinishingTogetherPlayOneVoiceAndSendTwoNotices) {
  auto chr = makeChr();
  chr->chrKey = 7u << 16;
  CChrControllerBase controller(CChrControllerBase::kKindPlayer);
  chr->controller = &controller;
  chr->coolList.start(1, 101, 30.0f);
  chr->coolList.start(2, 102, 30.0f);
  chr->coolList.start(3, 103, 30.0f);
  chr->coolList.entries[0].remaining = 1.5f;
  chr->coolList.entries[1].remaining = 2.0f;
  chr->updateMain();
  EXPECT_EQ(chr->voices, std::vector<int32_t>({6}));
  ASSERT_EQ(hud.noticeCount(), 2);
  EXPECT_EQ(hud.notice(0).skillId, 101);
  EXPECT_EQ(hud.notice(1).skillId, 102);
  EXPECT_EQ(hud.notice(1).charaId, 7);
  EXPECT_EQ(hud.notice(1).value, 33);
  // The running cool-down's gauge: remaining over length.
  EXPECT_FLOAT_EQ(hud.gauge(7, 103), 28.0f / 30.0f);
  chr->updateMain();
  EXPECT_EQ(chr->voices.size(), 1u) << "nothing finished in the second frame";
  chr->controller = nullptr;
}

TEST_F(ChrCooldownTest, NonPlayerCharactersCountDownSilently) {
  auto chr = makeChr();
  chr->chrKey = 7u << 16;
  chr->coolList.start(1, 101, 1.0f);
  chr->coolList.start(2, 102, 10.0f);
  chr->updateMain();
  EXPECT_EQ(chr->coolList.count, 1);
  EXPECT_TRUE(chr->voices.empty());
  EXPECT_EQ(hud.noticeCount(), 0);
  EXPECT_EQ(hud.gauge(7, 102), -1.0f);
}

TEST_F(ChrCooldownTest, TheLocalPlayersCharacterIsToldWithoutAPlayerController) {
  auto chr = makeChr();
  chr->chrKey = 7u << 16;
  ScopedPlayerParty party({7});
  chr->coolList.start(1, 101, 1.0f);
  chr->coolList.start(2, 102, 10.0f);
  chr->skillAction.playing = true;
  chr->skillAction.skillId = 102;
  chr->updateMain();
  EXPECT_EQ(chr->voices, std::vector<int32_t>({6}));
  EXPECT_EQ(hud.noticeCount(), 1);
  EXPECT_EQ(hud.gauge(7, 102), 1.0f) << "the playing skill's gauge stays full";
}

TEST_F(ChrUpdateMainTest, Condition327RevisesTheSecondGaugeOnlyWithoutASlotSkill) {
  CSkillDataRegistry skills;
  SKILL_DATA gaugeSkill{};
  gaugeSkill.bytes[SkillField::kType] = 8;
  skills.add(500, gaugeSkill);
  CSkillDataScope scope(&skills);
  static uint32_t slotSkill = 0;
  SkillLinks links;
  links.getChrSlotSkill = [](uint32_t, int32_t code, uint32_t) { return code == 60 ? slotSkill : 0u; };
  setSkillLinks(links);

  for (const uint32_t inSlot : {0u, 900u}) {
    slotSkill = inSlot;
    auto chr = makeChr();
    chr->setCondition(327);
    chr->actionSkill = 500;
    CHR_PARAM_REVISE_ENTRY doubled{};
    doubled.pair[0].percent = 100.0f;
    *chr->param.param.revise.entry(0, 182) = doubled;
    CChrGauge display;
    display.value = 0.25f;
    chr->secondGaugeDisplay = &display;
    chr->updateMain();
    EXPECT_EQ(display.value, inSlot == 0 ? 0.5f : 0.25f) << "slot skill " << inSlot;
    chr->secondGaugeDisplay = nullptr;
  }
  setSkillLinks(SkillLinks{});
}

TEST_F(ChrUpdateMainTest, TheReducedPathSkipsParametersButStillRebuildsDirtyBuffs) {
  struct Case {
    bool model;
    bool eventRunning;
    uint8_t mainState;
    int32_t ticks;
  };
  const Case cases[] = {{true, false, 0, 1}, {false, false, 0, 0}, {true, true, 0, 0}, {true, false, 7, 0}};
  for (const Case& c : cases) {
    resetScriptVmContexts();
    if (c.eventRunning)
      setScriptVmContext(4, CScriptVmContextState{1, 3});
    auto chr = makeChr();
    chr->model = c.model;
    chr->mainStatus.current.state = c.mainState;
    chr->buff.paramDirty = 1;
    chr->updateMain();
    EXPECT_EQ(chr->progressTicks, c.ticks);
    EXPECT_EQ(chr->buff.updateCount, 1u);
    EXPECT_EQ(chr->buff.paramDirty, 0u);
    EXPECT_EQ(chr->paramsChanged, c.ticks);
  }
  resetScriptVmContexts();
}

// ---- Stamina

struct DrainCase {
  float maximum, factor, offset;
  int16_t drain;
  bool reported;
};

class ChrSwimDrainTest : public LimitReportCapture {};

TEST_F(ChrSwimDrainTest, ConversionTable) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const DrainCase cases[] = {
      {1000.0f, 0.01f, 2.0f, 12, false},
      {100.0f, 0.0f, 0.0f, 0, false},
      {99.9f, 1.0f, 0.0f, 99, false},            // truncated
      {70000.0f, 1.0f, 0.0f, 4464, false},       // 16 bits of 70000
      {32768.0f, 1.0f, 0.0f, -32768, false},
      {-100.0f, 1.0f, 0.0f, 0, true},            // negative counts as 0
      {3.0e9f, 1.0f, 0.0f, -1, true},            // above 2147483647 counts as -1
      {inf, 1.0f, 0.0f, -1, true},
      {-inf, 1.0f, 0.0f, 0, true},
      {nan, 1.0f, 0.0f, 0, false},               // INT32_MIN, whose low 16 bits are 0
      {0.0f, inf, -inf, 0, false},               // 0 * inf is NaN as well
  };
  for (const DrainCase& c : cases) {
    lines().clear();
    EXPECT_EQ(CChrBase::swimDrainAmount(c.maximum, c.factor, c.offset), c.drain)
        << c.maximum << " x " << c.factor << " + " << c.offset;
    EXPECT_EQ(lines().size(), c.reported ? 1u : 0u) << c.maximum;
    if (c.reported && !lines().empty()) {
      EXPECT_EQ(lines()[0].rfind("LimitValueOver(", 0), 0u);
    }
  }
}

TEST_F(ChrUpdateMainTest, SwimmingPlayersDrainStaminaOnlyWhileMoving) {
  gameConstants().swimDrainFactor = 0.01f;
  gameConstants().swimDrainOffset = 2.0f;
  struct Case {
    int32_t kind;  // -1: no controller
    bool moving;
    uint8_t swimMode;
    int16_t change;
  };
  const Case cases[] = {
      {CChrControllerBase::kKindPlayer, true, 0, -12},
      {CChrControllerBase::kKindPlayer, false, 3, -12},
      {CChrControllerBase::kKindPlayer, false, 1, 0},
      {CChrControllerBase::kKindNpc, true, 0, 0},
      {-1, true, 0, 0},
  };
  for (const Case& c : cases) {
    auto chr = makeChr();
    chr->mainStatus.current.state = 0;
    CChrControllerBase controller(c.kind < 0 ? 0 : c.kind);
    chr->controller = c.kind < 0 ? nullptr : &controller;
    chr->swimming = true;
    chr->moving = c.moving;
    chr->swimMode = c.swimMode;
    chr->poolCMaximum = 1000;
    chr->updateMain();
    EXPECT_EQ(chr->staminaChange, c.change) << "kind " << c.kind;
    EXPECT_EQ(chr->staminaHold, 1);
    EXPECT_EQ(chr->swimMark, 1);
    chr->controller = nullptr;
  }
  // Not swimming: only non-players get the hold.
  auto chr = makeChr();
  CChrControllerBase player(CChrControllerBase::kKindPlayer);
  chr->controller = &player;
  chr->mainStatus.current.state = 0;
  chr->updateMain();
  EXPECT_EQ(chr->staminaHold, 0);
  EXPECT_EQ(chr->swimMark, 0);
  chr->controller = nullptr;
}

// ---- Engagement words, free-to-act, condition rolls

TEST_F(ChrUpdateMainTest, HolderWordShowsAFallingEdgeTheFrameAfterHateDrops) {
  CHateManager hate;
  CHateManager* previous = CHateManager::install(&hate);
  hate.setThreshold(5.0f);
  auto holder = makeChr();
  auto target = makeChr();
  ASSERT_TRUE(hate.setHate(holder.get(), target.get(), 10.0f));
  holder->updateMain();
  target->updateMain();
  EXPECT_EQ(holder->hateHolderFlags, 0x0Bu);
  EXPECT_EQ(target->hateTargetFlags & 0x3u, 0x3u);
  EXPECT_EQ(target->hateTargetTimer.remaining, 300.0f) << "armed with 300 on the rise, after this frame's count";
  hate.clear();
  holder->updateMain();
  target->updateMain();
  EXPECT_TRUE(CChrBase::isFallingEdge(holder->hateHolderFlags));
  EXPECT_TRUE(CChrBase::isFallingEdge(target->hateTargetFlags));
  holder->updateMain();
  EXPECT_FALSE(CChrBase::isFallingEdge(holder->hateHolderFlags));
  CHateManager::install(previous);
}

TEST_F(ChrUpdateMainTest, FreeToActTable) {
  struct Case {
    const char* name;
    void (*set)(CMainChr&);
    uint8_t free;
  };
  const Case cases[] = {
      {"idle", [](CMainChr&) {}, 1},
      {"skill action", [](CMainChr& c) { c.skillAction.playing = true; }, 0},
      {"main state 12", [](CMainChr& c) { c.mainStatus.current.state = 12; }, 0},
      {"main reserved 12", [](CMainChr& c) { c.mainStatus.reserved.state = 12; }, 0},
      {"main state 2", [](CMainChr& c) { c.mainStatus.current = StatusSet::make(2, 0); }, 0},
      {"main state 2 sub 4", [](CMainChr& c) { c.mainStatus.current = StatusSet::make(2, 4); }, 1},
      {"main state 2 sub 5", [](CMainChr& c) { c.mainStatus.current = StatusSet::make(2, 5); }, 1},
      {"aiming", [](CMainChr& c) { c.aimingStatus.current.state = 0; }, 0},
      {"stance reserved", [](CMainChr& c) { c.stanceStatus.reserved.state = 1; }, 0},
      {"skill charge", [](CMainChr& c) { c.sklCharge.current.state = 0; }, 0},
      {"knock-off", [](CMainChr& c) { c.bltKnockOff.current.state = 1; }, 0},
  };
  for (const Case& c : cases) {
    auto chr = makeChr();
    chr->mainStatus.current = StatusSet::make(0, 0);
    chr->aimingStatus.current.state = StatusSet::kNone;
    chr->stanceStatus.current.state = StatusSet::kNone;
    chr->sklCharge.current.state = StatusSet::kNone;
    chr->bltKnockOff.current.state = StatusSet::kNone;
    c.set(*chr);
    chr->updateMain();
    EXPECT_EQ(chr->freeToAct, c.free) << c.name;
  }
}

TEST_F(ChrUpdateMainTest, ConditionRollsSetTheBitsOfHeldConditionsBelowTheThreshold) {
  auto chr = makeChr();
  chr->setCondition(188);
  chr->setCondition(195);
  gameConstants().conditionRollThreshold = 100;
  const uint32_t counter = chr->randomCounter();
  chr->updateMain();
  EXPECT_EQ(chr->conditionRollBits, 0x21u);
  EXPECT_EQ(chr->randomCounter(), counter + 2u) << "one draw per held condition";
  gameConstants().conditionRollThreshold = 0;
  chr->updateMain();
  EXPECT_EQ(chr->conditionRollBits, 0u);
}

// ---- AI unit

TEST_F(ChrUpdateMainTest, TheAiUnitIsMadeOnTheFirstFrameWithoutOwnerOffTheLocalSide) {
  const ScopedPlayerParty partySide1({});
  CHR_DATA_ENTRY entry;
  entry.charaId = 9;
  entry.aiCategory = 100;
  bindChrDataEntries(&entry, 1);
  auto owner = makeChr();
  auto chr = makeChr();
  chr->chrKey = 9u << 16;
  chr->selfHandle = chr->handle();
  chr->side = CChrBase::kSideEnemy;
  chr->ownerHandle = owner->handle();
  chr->updateMain();
  EXPECT_EQ(chr->aiUnit, nullptr) << "an owned character has none";
  chr->ownerHandle.clear();
  chr->side = CChrBase::kSideParty;
  chr->updateMain();
  EXPECT_EQ(chr->aiUnit, nullptr) << "nor one on the local party's side";
  chr->side = CChrBase::kSideEnemy;
  chr->updateMain();
  ASSERT_NE(chr->aiUnit, nullptr);
  EXPECT_EQ(sysMemAreaOf(chr->aiUnit), 5);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(chr->aiUnit) % 16, 0u);
  EXPECT_TRUE(chr->aiUnit->flag);
  EXPECT_EQ(chr->aiUnit->mode, CAiTracer::kModeTracing);
  const CAiTracer* made = chr->aiUnit;
  chr->updateMain();
  EXPECT_EQ(chr->aiUnit, made) << "made once";
  bindChrDataEntries(nullptr, 0);
}

TEST_F(ChrUpdateMainTest, AnAiUnitTheHeapRefusesIsTriedAgainNextFrame) {
  auto chr = makeChr();
  chr->side = CChrBase::kSideEnemy;
  // Fill area 5 until no unit fits.
  std::vector<void*> blocks;
  for (int32_t i = 0; i < 64; ++i) {
    const size_t largest = sysMemGetLargestFree(5);
    if (largest < sizeof(CAiTracer))
      break;
    void* p = sysMemAlloc(largest, 16, 5, 0);
    if (p == nullptr)
      break;
    blocks.push_back(p);
  }
  ASSERT_LT(sysMemGetLargestFree(5), sizeof(CAiTracer));
  chr->updateMain();
  EXPECT_EQ(chr->aiUnit, nullptr);
  for (void* p : blocks)
    sysMemFree(p);
  chr->updateMain();
  ASSERT_NE(chr->aiUnit, nullptr);
  EXPECT_FALSE(chr->aiUnit->flag) << "no chara entry";
  EXPECT_EQ(chr->aiUnit->mode, CAiTracer::kModeIdle) << "an empty own handle leaves the unit idle";
}

TEST_F(ChrUpdateMainTest, AiEntryLevelsDecayWhileTheUnitTracesALiveTarget) {
  auto chr = makeChr();
  auto target = makeChr();
  void* block = sysMemAlloc(sizeof(CAiTracer), 16, 5, 0);
  ASSERT_NE(block, nullptr);
  chr->aiUnit = new (block) CAiTracer(false);
  CAiTracer& unit = *chr->aiUnit;
  unit.mode = CAiTracer::kModeTracing;
  unit.entryCount = 3;
  unit.entries[0] = {3.0f, 0.0f, 2, 1.0f, {}, 0};    // runs out: level 1, timer 600
  unit.entries[1] = {1.0f, 0.0f, 1, 1.5f, {}, 0};    // runs out: level 0, timer stays 0
  unit.entries[2] = {2.0f, 0.0f, 5, 100.0f, {}, 0};  // counts down
  chr->updateMain();
  // No live target: nothing decays; the entry sort put the nearest first.
  EXPECT_EQ(unit.entries[0].distance, 1.0f);
  EXPECT_EQ(unit.entries[0].level, 1);
  EXPECT_EQ(unit.entries[0].timer, 1.5f);
  unit.targetHandle = target->handle();
  chr->updateMain();
  EXPECT_EQ(unit.entries[0].level, 0);
  EXPECT_EQ(unit.entries[0].timer, 0.0f);
  EXPECT_EQ(unit.entries[1].level, 5);
  EXPECT_EQ(unit.entries[1].timer, 98.0f);
  EXPECT_EQ(unit.entries[2].level, 1);
  EXPECT_EQ(unit.entries[2].timer, 600.0f);
  // Playing mode decays without a target.
  unit.targetHandle.clear();
  unit.mode = CAiTracer::kModePlaying;
  chr->updateMain();
  EXPECT_EQ(unit.entries[1].timer, 96.0f);
}

// ---- Jump air time

TEST_F(ChrUpdateMainTest, JumpAirTimeRunsFromTheJumpUntilItEnds) {
  struct AirChr {
    static void setJump(CMainChr& c, uint8_t state) { c.jumpStatus.current = StatusSet::make(state, 0); }
  };
  auto chr = makeChr();
  chr->updateMain();
  EXPECT_EQ(chr->jumpAirTime, -1.0f);
  AirChr::setJump(*chr, 3);
  chr->updateMain();
  EXPECT_EQ(chr->jumpAirTime, 0.0f);
  EXPECT_EQ(chr->jumpAirTimeStopped, 0);
  // Not airborne (the resting answer): the next frame adds and stops.
  chr->updateMain();
  EXPECT_EQ(chr->jumpAirTimeStopped, 1);
  EXPECT_EQ(chr->jumpAirTime, -1.0f);
}

} // namespace
