#include "game/character/chr_switch.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "game/character/chr_game_view.h"
#include "game/character/testsupport/test_chr.h"
#include "game/ui/map_icon_list.h"
#include "system/mt/mt.h"
#include "system/testsupport/proc_fixture.h"

namespace {

// waitChrsSettled on a micro-thread.
struct SettleRun {
  const CChrManagerCm* manager = nullptr;
  CChrBase* const* list = nullptr;
  int32_t count = 0;
  float result = -1.0f;
  bool done = false;

  template <class Hook>
  int32_t drive(int32_t limit, Hook&& onFrame) {
    MtTestRun run;
    run.body = [this] { result = waitChrsSettled(manager, list, count); };
    const int32_t frames = run.drive(limit, onFrame);
    done = run.done;
    return frames;
  }
};

class SettleTest : public ::testing::Test {
protected:
  void SetUp() override { MtInit(); }
  void TearDown() override {
    for (auto& c : chrs)
      manager.removeChr(c.get());
    sysTestReleaseMicroThreads();
  }
  CSelfHeldTestChr* add(uint16_t id) {
    chrs.push_back(std::make_unique<CSelfHeldTestChr>(id));
    manager.insertChr(chrs.back().get());
    return chrs.back().get();
  }
  CChrManagerCm manager;
  std::vector<std::unique_ptr<CSelfHeldTestChr>> chrs;
};

TEST_F(SettleTest, AnEmptyTableWaitsExactlyOneFrame) {
  SettleRun run;
  run.manager = &manager;
  EXPECT_EQ(run.drive(10, [](int32_t) {}), 1);
  EXPECT_TRUE(run.done);
  EXPECT_FLOAT_EQ(run.result, 1.0f);
}

TEST_F(SettleTest, WaitsWhileASkillPlaysAndStopsAt120Frames) {
  CSelfHeldTestChr* a = add(1);
  CSelfHeldTestChr* b = add(2);
  b->skillAction.playing = true;
  struct Case {
    const char* name;
    bool useList;  // the list holds only a, which never plays
    int32_t stopAt; // frame at which b stops playing (-1: never)
    int32_t frames;
  };
  const Case cases[] = {
      {"table, b stops after 3 frames", false, 3, 5},
      {"list without the busy character", true, 0, 1},
      {"never settles: bounded", false, -1, 120},
  };
  for (const Case& c : cases) {
    b->skillAction.playing = true;
    CChrBase* list[1] = {a};
    SettleRun run;
    run.manager = &manager;
    if (c.useList) {
      run.list = list;
      run.count = 1;
    }
    const int32_t frames = run.drive(200, [&](int32_t f) {
      if (f == c.stopAt)
        b->skillAction.playing = false;
    });
    EXPECT_TRUE(run.done) << c.name;
    EXPECT_EQ(frames, c.frames) << c.name;
    EXPECT_FLOAT_EQ(run.result, static_cast<float>(c.frames)) << c.name;
  }
  b->skillAction.playing = false;
}

} // namespace

namespace {

TEST(ChangePlayer, TheOldPlayerLeavesItsStanceAndTheMapIconsAreAskedFor) {
  struct Case {
    uint8_t mode;
    int32_t rebuilds;  // at once
    uint32_t deferred; // the deferred-icon word afterwards
  };
  const Case cases[] = {{3, 0, 1u}, {2, 0, 1u}, {1, 1, 0u}, {4, 1, 0u}};
  for (const Case& c : cases) {
    ScopedPlayerParty party({2});
    resetChrGameView();
    chrGameView().gameMainMode = c.mode;
    resetMapIconListRebuilds();
    CChrManagerCm manager;
    CSelfHeldTestChr o(1), n(2);
    ASSERT_TRUE(manager.insertChr(&o));
    ASSERT_TRUE(manager.insertChr(&n));
    CTestController player(CChrControllerBase::kKindPlayer);
    player.attach(CChrManagerCm::handleOf(&o));
    manager.playerController = &player;
    manager.setPlayer(&o);
    o.mainStatus.current = StatusSet::make(3, 0);
    manager.changePlayerChr(CChrManagerCm::handleOf(&n));
    EXPECT_EQ(manager.getPlayerChr(), &n) << int(c.mode);
    EXPECT_EQ(o.leaveState3, 1) << int(c.mode);
    EXPECT_EQ(mapIconListRebuilds(), c.rebuilds) << int(c.mode);
    EXPECT_EQ(*getDeferredIconWord() & 1u, c.deferred) << int(c.mode);
    player.detach();
    manager.removeChr(&n);
    manager.removeChr(&o);
  }
  resetChrGameView();
}

TEST(ChangePlayer, TheControllerMovesAndTheOldPlayerTakesTheNewOnesKind) {
  ScopedPlayerParty party({2, 3});
  CChrCtrlManager controllers;
  CChrCtrlManager* previous = CChrCtrlManager::install(&controllers);
  CChrManagerCm manager;
  CSelfHeldTestChr o(1);
  CSelfHeldTestChr n(2);
  ASSERT_TRUE(manager.insertChr(&o));
  ASSERT_TRUE(manager.insertChr(&n));
  CChrControllerBase player(CChrControllerBase::kKindPlayer);
  player.attach(CChrManagerCm::handleOf(&o));
  manager.playerController = &player;
  manager.setPlayer(&o);
  CChrControllerBase* npcOfN = controllers.createController(CChrControllerBase::kKindScript, 2);
  npcOfN->attach(CChrManagerCm::handleOf(&n));

  EXPECT_FALSE(manager.changePlayerChr(CChrManagerCm::handleOf(&o)));  // the player itself: nothing
  EXPECT_EQ(o.controller, &player);
  EXPECT_EQ(controllers.count(), 1);

  EXPECT_FALSE(manager.changePlayerChr(CChrManagerCm::handleOf(&n)));
  EXPECT_EQ(manager.getPlayerChr(), &n);
  EXPECT_EQ(n.controller, &player);
  EXPECT_EQ(player.attached.get(), &n);
  ASSERT_NE(o.controller, nullptr);
  EXPECT_EQ(o.controller->getKind(), CChrControllerBase::kKindScript);  // the kind N had
  EXPECT_EQ(controllers.count(), 1);  // N's old controller is gone, O's new one made
  EXPECT_EQ(party.party().mainSlot, 0);  // N's slot is the main slot now

  // A new player without a controller: the one left behind gets none.
  CSelfHeldTestChr bare(3);
  ASSERT_TRUE(manager.insertChr(&bare));
  EXPECT_FALSE(manager.changePlayerChr(CChrManagerCm::handleOf(&bare)));
  EXPECT_EQ(manager.getPlayerChr(), &bare);
  EXPECT_EQ(n.controller, nullptr);
  EXPECT_EQ(controllers.count(), 1);

  manager.removeChr(&bare);
  manager.removeChr(&n);
  manager.removeChr(&o);
  CChrCtrlManager::install(previous);
}

} // namespace

namespace {

// A seated character in a main state: seat kind 2 makes the idle motion 381
// and the wait (default) motion 21420, so the two can be told apart.
struct IdleChr {
  CSelfHeldTestChr chr{5};
  CTestController controller;
  explicit IdleChr(uint8_t mainState) {
    chr.mainStatus.current = StatusSet::make(mainState, 0);
    chr.sitStatus.current = StatusSet::make(2, 0);
    chr.sitStatus.seated = 1;
    chr.sitStatus.seatKind = 2;
    controller.attach(chr.handle());
  }
  ~IdleChr() { controller.detach(); }
};

TEST(SetChrIdle, EachMainStateEndsAsItsRuleSays) {
  constexpr int32_t kIdle = 381, kWait = 21420, kNone = -1;
  struct Case {
    const char* name;
    uint8_t state;
    bool alsoEnd, play;
    bool result;
    int32_t motion;
    bool backToMain0, stopByte, leaveState3;
  };
  const Case cases[] = {
      {"skill state 4", 4, false, true, true, kIdle, false, false, false},
      {"state 1", 1, false, true, true, kIdle, false, false, false},
      {"state 5 without ending main actions", 5, false, true, true, kIdle, false, false, false},
      {"state 11", 11, false, true, true, kIdle, false, false, false},
      {"holy charge 12 plays the wait motion", 12, false, true, true, kWait, false, false, false},
      {"state 6 goes back to 0 and answers false", 6, false, true, false, kWait, true, false, false},
      {"state 6 with main actions still false", 6, true, true, false, kWait, true, false, false},
      {"idle state, main actions, idle motion", 0, true, true, true, kIdle, false, false, false},
      {"idle state without the idle motion", 0, true, false, true, kNone, false, false, false},
      {"idle state without main actions", 0, false, true, false, kNone, false, false, false},
      {"stance 3 hands back to the controller", 3, true, true, true, kIdle, false, false, true},
      {"state 2 sets the stop byte", 2, true, true, true, kWait, false, true, false},
      {"state 7 is left alone", 7, true, true, false, kNone, false, false, false},
  };
  for (const Case& c : cases) {
    IdleChr idle(c.state);
    CChrBase& chr = idle.chr;
    const int32_t cancels = chr.holyCharge.cancelRequests;
    EXPECT_EQ(setChrIdle(&chr, c.alsoEnd, c.play), c.result) << c.name;
    EXPECT_EQ(chr.motionChannels[0].motionId, c.motion) << c.name;
    EXPECT_EQ(chr.mainStatus.reserved == StatusSet::make(0, 0xFF), c.backToMain0) << c.name;
    EXPECT_EQ(chr.stopByte != 0, c.stopByte) << c.name;
    EXPECT_EQ(chr.leaveState3 != 0, c.leaveState3) << c.name;
    EXPECT_EQ(idle.controller.state3Leaves, c.leaveState3 ? 1 : 0) << c.name;
    EXPECT_EQ(chr.holyCharge.cancelRequests - cancels, c.state == 12 ? 1 : 0) << c.name;
  }
  EXPECT_FALSE(setChrIdle(nullptr, true, true));
}

TEST(SetChrIdle, TheIdleMotionFollowsTheSeat) {
  struct Case {
    uint8_t seatKind;
    bool seated;
    int32_t motion;
  };
  const Case cases[] = {{2, true, 381}, {4, true, 381}, {0, true, 350}, {3, true, 350}, {2, false, 0}};
  for (const Case& c : cases) {
    CSelfHeldTestChr chr(5);
    if (c.seated) {
      chr.sitStatus.current = StatusSet::make(2, 0);
      chr.sitStatus.seated = 1;
    }
    chr.sitStatus.seatKind = c.seatKind;
    EXPECT_EQ(getIdleMotionId(chr), c.motion) << int(c.seatKind) << " seated " << c.seated;
  }
}

class IdlePartyTest : public ::testing::Test {
protected:
  void SetUp() override { MtInit(); }
  void TearDown() override {
    for (CChrBase* c : {static_cast<CChrBase*>(&member), static_cast<CChrBase*>(&player)})
      if (manager.isListed(c))
        manager.removeChr(c);
    sysTestReleaseMicroThreads();
  }
  // Runs idlePartyAndWait; the frames it took.
  template <class Hook>
  int32_t run(bool waitForSkills, Hook&& onFrame) {
    MtTestRun micro;
    micro.body = [&] { manager.idlePartyAndWait(3, waitForSkills); };
    const int32_t frames = micro.drive(400, onFrame);
    EXPECT_TRUE(micro.done);
    return frames;
  }
  ScopedPlayerParty party{{1, 2}};
  CChrManagerCm manager;
  CSelfHeldTestChr player{1};
  CSelfHeldTestChr member{2};
};

TEST_F(IdlePartyTest, WaitsForThePlayerToSettleAtMost120Frames) {
  ASSERT_TRUE(manager.insertChr(&player));
  ASSERT_TRUE(manager.insertChr(&member));
  manager.setPlayer(&player);
  struct Case {
    const char* name;
    uint8_t playerState, memberState;
    int32_t settleAt;  // frame at which the player's main status reaches 0 (-1: never)
    int32_t frames;
  };
  const Case cases[] = {
      {"player and member held: no wait", 7, 7, -1, 0},
      {"a member idled: one frame", 7, 4, -1, 1},
      {"the idle player is stopped: one frame", 0, 7, -1, 1},
      {"player in a skill settles at frame 4", 4, 7, 4, 5},
      {"player never settles: one frame and 120 more", 4, 7, -1, 121},
  };
  for (const Case& c : cases) {
    player.mainStatus.current = StatusSet::make(c.playerState, 0);
    player.mainStatus.reserved = StatusSet::fromWord(StatusSet::kNoReservationWord);
    member.mainStatus.current = StatusSet::make(c.memberState, 0);
    const int32_t frames = run(false, [&](int32_t f) {
      if (f == c.settleAt)
        player.mainStatus.current = StatusSet::make(0, 0);
    });
    EXPECT_EQ(frames, c.frames) << c.name;
  }
}

TEST_F(IdlePartyTest, AnIdlePlayerIsStoppedAndItsMoveStatusAsked) {
  ASSERT_TRUE(manager.insertChr(&player));
  manager.setPlayer(&player);
  player.mainStatus.current = StatusSet::make(0, 0);
  EXPECT_EQ(run(false, [](int32_t) {}), 1);
  ASSERT_NE(player.getStatus(2), nullptr);
  EXPECT_EQ(player.getStatus(2)->reserved.state, 3);
  // Seated, the move status is left alone.
  player.getStatus(2)->reserved = StatusSet::fromWord(StatusSet::kNoReservationWord);
  player.sitStatus.current = StatusSet::make(2, 0);
  player.sitStatus.seated = 1;
  EXPECT_EQ(run(false, [](int32_t) {}), 1);
  EXPECT_EQ(player.getStatus(2)->reserved.state, StatusSet::kNoReservation);
  EXPECT_EQ(player.motionChannels[0].motionId, 350);
}

TEST_F(IdlePartyTest, WithoutAPlayerTheWaitRunsTheFull120Frames) {
  EXPECT_EQ(run(false, [](int32_t) {}), 120);
  // Waiting for skills first adds the settle frame of the empty table.
  EXPECT_EQ(run(true, [](int32_t) {}), 121);
}

} // namespace
