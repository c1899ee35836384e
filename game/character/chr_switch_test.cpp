#include "game/character/chr_switch.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "game/character/testsupport/test_chr.h"
#include "system/mt/mt.h"
#include "system/testsupport/proc_fixture.h"

namespace {

// Runs waitChrsSettled on a micro-thread and drives frames from the test;
// a frame hook may change the characters between frames.
struct SettleRun {
  const CChrManagerCm* manager = nullptr;
  CChrBase* const* list = nullptr;
  int32_t count = 0;
  float result = -1.0f;
  bool done = false;

  static void entry(MTCB* block) {
    auto* run = static_cast<SettleRun*>(block->user);
    run->result = waitChrsSettled(run->manager, run->list, run->count);
    run->done = true;
  }
  // The number of frames driven until the wait returned (at most limit).
  template <class Hook>
  int32_t drive(int32_t limit, Hook&& onFrame) {
    MTCB* block = MtCreate(&SettleRun::entry, "settle", 0, 10, 0, 0);
    EXPECT_NE(block, nullptr);
    if (block == nullptr)
      return -1;
    block->user = this;
    int32_t frames = 0;
    MtWait(0);  // runs the micro-thread up to its first yield
    while (!done && frames < limit) {
      onFrame(frames);
      MtWait(0);
      ++frames;
    }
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
