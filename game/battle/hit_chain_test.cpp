#include "game/battle/hit_chain.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "game/battle/battle_clock.h"
#include "game/battle/reaction_mng.h"
#include "game/character/chr_static.h"
#include "game/character/testsupport/test_chr.h"
#include "game/data/limited_value.h"

namespace {

// The world the chains see: a character table, the chained characters, the
// attacked-state table (section 4 of table 19: id, two words, the third word
// read for bits 3 and 9-10), a team record and a best-chain record.
struct ChainWorld {
  struct AttackedStateEntry {
    int32_t id;
    int32_t words[2];
    int32_t flags;
  };
  static ChainWorld* current;

  std::unique_ptr<CChrStatic> table = std::make_unique<CChrStatic>();
  CChrBase* cells[4] = {};
  std::vector<std::unique_ptr<CTestChr>> chrs;
  std::vector<AttackedStateEntry> attackedStates = {{1, {0, 0}, 0}, {5, {0, 0}, 0x8}, {6, {0, 0}, 0x200},
                                                   {7, {0, 0}, 0x400}};
  int32_t reaction = 0;
  int32_t state = 1;
  bool attacker = false;
  bool allied = false;
  bool collabo = false;
  bool leaderInSkill = false;
  bool hold = false;
  int32_t solo = -1;
  BestChainRecord best;
  std::vector<std::pair<HIT_CHAIN, int32_t>> codes;
  std::vector<std::pair<int32_t, int32_t>> ends;

  CChrKey add(uint16_t charaId) {
    const CChrKey key = CChrKey::make(1, 0, charaId);
    chrs.push_back(std::make_unique<CTestChr>(&cells[chrs.size()], key.value, 1));
    chrs.back()->charaId = charaId;
    return key;
  }
  CTestChr* find(uint16_t charaId) {
    for (auto& chr : chrs)
      if (chr != nullptr && CChrKey{chr->key()}.charaId() == charaId)
        return chr.get();
    return nullptr;
  }

  static HitChainQueries queries() {
    HitChainQueries q;
    q.findChrByKey = [](CChrKey key) {
      CTestChr* chr = current->find(key.charaId());
      return chr != nullptr ? chr->handle() : ChrHandle{};
    };
    q.resolveChrId = [](uint16_t id, uint8_t) -> CChrBase* { return current->find(id); };
    q.alliedSkillActive = [] { return current->allied; };
    q.partyCollaboBusy = [] { return current->collabo; };
    q.soloPlayerState = [] { return current->solo; };
    q.teamLeaderInSkillAction = [] { return current->leaderInSkill; };
    q.globalHold = [] { return current->hold; };
    q.attackedReaction = [](const CChrBase*) { return current->reaction; };
    q.attackerResolves = [](const CChrBase*) { return current->attacker; };
    q.attackedState = [](const CChrBase*) { return current->state; };
    q.attackedStateWord = [](int32_t id) {
      for (const AttackedStateEntry& e : current->attackedStates)
        if (e.id == id)
          return e.flags;
      return -1;
    };
    q.player = []() -> CChrBase* { return current->chrs.empty() ? nullptr : current->chrs[0].get(); };
    q.playerReactionCharaId = []() -> uint16_t { return 7; };
    q.playerWeaponStyle = [] { return 3; };
    q.findBestChainRecord = [](int32_t style) { return style == 3 ? &current->best : nullptr; };
    q.postChainEnd = [](int32_t hits, int32_t total) { current->ends.emplace_back(hits, total); };
    return q;
  }
};
ChainWorld* ChainWorld::current = nullptr;

class HitChainTest : public ::testing::Test {
protected:
  void SetUp() override {
    ChainWorld::current = &world;
    setHitChainQueries(ChainWorld::queries());
    manager = std::make_unique<CHitChainMng>();
    CHitChainMng::setInstance(manager.get());
    manager->setListener([](HIT_CHAIN chain, int32_t code) { ChainWorld::current->codes.emplace_back(chain, code); });
    player = world.add(1);
    a = world.add(100);
    b = world.add(200);
  }
  void TearDown() override {
    manager.reset();
    setHitChainQueries(HitChainQueries{});
    setTrEnvTimer(0.0f);
    setBattleClock(nullptr, nullptr);
    ChainWorld::current = nullptr;
  }
  std::vector<int32_t> codes() const {
    std::vector<int32_t> out;
    for (const auto& c : world.codes)
      out.push_back(c.second);
    return out;
  }

  ChainWorld world;
  std::unique_ptr<CHitChainMng> manager;
  CChrKey player, a, b;
};
} // namespace

TEST_F(HitChainTest, ThreeHitsCountAndReport) {
  EXPECT_TRUE(manager->hasMutex());
  EXPECT_TRUE(addChainHit(a, 100, 5.0f, false));
  EXPECT_TRUE(addChainHit(a, 200, 9.0f, false));
  EXPECT_TRUE(addChainHit(a, 50, 1.0f, false));
  const HIT_CHAIN chain = manager->chain(0);
  EXPECT_EQ(a.value, chain.key.value);
  EXPECT_EQ(3, chain.hits);
  EXPECT_EQ(350, chain.total);
  EXPECT_NEAR(1.06f, chain.rate, 1e-5f);
  EXPECT_FLOAT_EQ(9.0f, chain.peak);
  EXPECT_EQ(HIT_CHAIN::kRunning, chain.state);
  EXPECT_EQ((std::vector<int32_t>{0, 1, 2}), codes());
  EXPECT_EQ(1, world.codes[0].first.hits); // the listener gets the chain as it was at that hit
  EXPECT_EQ(3, world.best.bestCount);
  EXPECT_EQ(manager->chain(0).handle.get(), world.find(100));
}

TEST_F(HitChainTest, RateSumsAsFloatAndStopsAtTwo) {
  struct Case {
    int32_t hits;
    float rate;
  };
  const Case cases[] = {{1, 1.02f}, {3, 1.0599999f}, {50, 1.999999f}, {51, 2.0f}, {80, 2.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hits);
    manager->resetChains();
    for (int32_t i = 0; i < c.hits; ++i)
      ASSERT_TRUE(addChainHit(a, 1, 0.0f, false));
    EXPECT_NEAR(c.rate, manager->chain(0).rate, 2e-6f);
    EXPECT_LE(manager->chain(0).rate, 2.0f);
  }
}

TEST_F(HitChainTest, RefusedHits) {
  EXPECT_FALSE(addChainHit(a, 0, 1.0f, false));          // damage 0 starts nothing
  EXPECT_FALSE(addChainHit(CChrKey{}, 10, 1.0f, false)); // empty key
  EXPECT_FALSE(addChainHit(a, 10, 1.0f, true));          // only existing, none runs
  EXPECT_EQ(HIT_CHAIN::kFree, manager->chain(0).state);
  EXPECT_TRUE(codes().empty());

  ASSERT_TRUE(addChainHit(a, 10, 1.0f, false));
  EXPECT_FALSE(addChainHit(b, 10, 1.0f, false)); // one chain at a time
  EXPECT_EQ(a.value, manager->chain(0).key.value);
  EXPECT_TRUE(addChainHit(a, 10, 1.0f, true));

  CHitChainMng::setInstance(nullptr);
  EXPECT_FALSE(addChainHit(a, 10, 1.0f, false)); // no manager
}

TEST_F(HitChainTest, EndedChainGivesWayOrRestarts) {
  ASSERT_TRUE(addChainHit(a, 10, 1.0f, false));
  manager->update(1.0f / 60.0f); // nothing keeps it alive: it ends
  ASSERT_EQ(HIT_CHAIN::kEnded, manager->chain(0).state);
  ASSERT_EQ(1u, world.ends.size());
  EXPECT_EQ(std::make_pair(1, 10), world.ends[0]);
  EXPECT_FALSE(addChainHit(a, 10, 1.0f, true)); // ended: only-existing refuses
  EXPECT_TRUE(addChainHit(b, 20, 1.0f, false)); // another key takes the ended slot
  EXPECT_EQ(b.value, manager->chain(0).key.value);
  EXPECT_EQ(1, manager->chain(0).hits);
  manager->update(1.0f / 60.0f);
  EXPECT_TRUE(addChainHit(b, 5, 1.0f, false)); // the same key chains again from zero
  EXPECT_EQ(1, manager->chain(0).hits);
  EXPECT_EQ(5, manager->chain(0).total);
  EXPECT_FLOAT_EQ(1.02f, manager->chain(0).rate);
}

TEST_F(HitChainTest, KeepAliveConditions) {
  struct Case {
    const char* name;
    void (*set)(ChainWorld&);
    bool ends;
  };
  const Case cases[] = {
      {"nothing holds it", [](ChainWorld&) {}, true},
      {"allied skill", [](ChainWorld& w) { w.allied = true; }, false},
      {"party collaboration", [](ChainWorld& w) { w.collabo = true; }, false},
      {"collaboration, solo player idle", [](ChainWorld& w) { w.collabo = true; w.solo = 0; }, true},
      {"collaboration, solo player busy", [](ChainWorld& w) { w.collabo = true; w.solo = 1; }, false},
      {"leader in a skill action", [](ChainWorld& w) { w.leaderInSkill = true; }, false},
      {"reeling (reaction 2)", [](ChainWorld& w) { w.reaction = 2; }, false},
      {"reaction 1 does not hold", [](ChainWorld& w) { w.reaction = 1; }, true},
      {"pinned, bit 9", [](ChainWorld& w) { w.attacker = true; w.state = 6; }, false},
      {"pinned, bit 10", [](ChainWorld& w) { w.attacker = true; w.state = 7; }, false},
      {"pin state without an attacker", [](ChainWorld& w) { w.state = 6; }, true},
      {"attacker in a free state", [](ChainWorld& w) { w.attacker = true; }, true},
      {"state without a table entry", [](ChainWorld& w) { w.attacker = true; w.state = 99; }, true},
      {"global hold", [](ChainWorld& w) { w.hold = true; }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    manager->resetChains();
    world.codes.clear();
    world.ends.clear();
    world.allied = world.collabo = world.leaderInSkill = world.attacker = world.hold = false;
    world.solo = -1;
    world.reaction = 0;
    world.state = 1;
    c.set(world);
    ASSERT_TRUE(addChainHit(a, 10, 1.0f, false));
    manager->update(1.0f / 60.0f);
    EXPECT_EQ(c.ends ? HIT_CHAIN::kEnded : HIT_CHAIN::kRunning, manager->chain(0).state);
    EXPECT_EQ(c.ends ? 1u : 0u, world.ends.size());
    EXPECT_EQ(c.ends ? 2u : 1u, world.codes.size());
  }
  // No time passed: nothing is stepped.
  manager->resetChains();
  ASSERT_TRUE(addChainHit(a, 10, 1.0f, false));
  manager->update(0.0f);
  EXPECT_EQ(HIT_CHAIN::kRunning, manager->chain(0).state);
}

TEST_F(HitChainTest, HoldGraceLastsTwoFrames) {
  ASSERT_TRUE(addChainHit(a, 10, 1.0f, false));
  world.leaderInSkill = true;
  manager->update(0.016f);
  world.leaderInSkill = false;
  manager->update(0.016f);
  manager->update(0.016f);
  EXPECT_EQ(HIT_CHAIN::kRunning, manager->chain(0).state);
  manager->update(0.016f);
  EXPECT_EQ(HIT_CHAIN::kEnded, manager->chain(0).state);
  EXPECT_EQ(0, manager->chain(0).hold);
}

TEST_F(HitChainTest, EndRequestFromARecoveringState) {
  world.reaction = 2; // otherwise held alive
  ASSERT_TRUE(addChainHit(a, 10, 4.0f, false));
  onAttackedStateChanged(a, 6, 1); // no bit 3
  onAttackedStateChanged(a, 5, 2); // not a return to 1
  onAttackedStateChanged(b, 5, 1); // another character
  manager->update(0.016f);
  EXPECT_EQ(HIT_CHAIN::kRunning, manager->chain(0).state);
  onAttackedStateChanged(a, 5, 1);
  manager->update(0.016f);
  const HIT_CHAIN chain = manager->chain(0);
  EXPECT_EQ(HIT_CHAIN::kEnded, chain.state);
  EXPECT_FLOAT_EQ(0.0f, chain.peak);
  EXPECT_EQ(kHitChainEnded, world.codes.back().second);
  EXPECT_TRUE(world.ends.empty()); // an end request ends without the info message
}

TEST_F(HitChainTest, RemovedCharacterEndsItsChain) {
  ASSERT_TRUE(addChainHit(a, 10, 1.0f, false));
  manager->onChrRemoved(a);
  EXPECT_EQ(kHitChainEnded, world.codes.back().second);
  EXPECT_EQ(HIT_CHAIN::kFree, manager->chain(0).state);
  EXPECT_TRUE(manager->chain(0).key.isEmpty());
  EXPECT_TRUE(addChainHit(b, 10, 1.0f, false)); // the slot is free again
}

TEST_F(HitChainTest, ValidationDropsAChainWhoseCharacterWent) {
  world.reaction = 2;
  ASSERT_TRUE(addChainHit(a, 10, 1.0f, false));
  for (auto& chr : world.chrs)
    if (chr != nullptr && CChrKey{chr->key()}.charaId() == 100)
      chr.reset();
  manager->update(0.016f);
  EXPECT_EQ(HIT_CHAIN::kFree, manager->chain(0).state);
  EXPECT_EQ(kHitChainEnded, world.codes.back().second);
}

TEST_F(HitChainTest, ReactionEventAtEveryHit) {
  Reaction::CReactionMng reactions;
  Reaction::CReactionMng::setInstance(&reactions);
  ASSERT_TRUE(addChainHit(a, 10, 1.0f, false)); // kind 6 locked: nothing
  reactions.setReactionKinds(1u << 6);
  ASSERT_TRUE(addChainHit(a, 10, 1.0f, false));
  ASSERT_TRUE(addChainHit(a, 10, 1.0f, false));
  const auto posted = reactions.postedEvents();
  ASSERT_EQ(2u, posted.size());
  EXPECT_EQ(6, posted[0].kind);
  EXPECT_EQ(7, posted[0].charaId0);
  EXPECT_EQ(2, posted[0].value);
  EXPECT_EQ(3, posted[1].value);
  EXPECT_EQ(world.find(100), posted[1].actor);
  Reaction::CReactionMng::setInstance(nullptr);
}

TEST_F(HitChainTest, BestCountSaturatesWithAReport) {
  static std::vector<std::string> reports;
  reports.clear();
  setLimitReportSink([](const char* line) { reports.emplace_back(line); });
  world.best.bestCount = 0xFFFF;
  for (int32_t i = 0; i < 0xFFFF; ++i)
    ASSERT_TRUE(addChainHit(a, 1, 0.0f, false));
  EXPECT_TRUE(reports.empty());
  EXPECT_EQ(0xFFFF, world.best.bestCount);
  ASSERT_TRUE(addChainHit(a, 1, 0.0f, false));
  EXPECT_EQ(0xFFFF, world.best.bestCount);
  ASSERT_EQ(1u, reports.size());
  EXPECT_NE(std::string::npos, reports[0].find("LimitValueOver("));
  setLimitReportSink(nullptr);

  world.best.bestCount = 10;
  manager->resetChains();
  for (int32_t i = 0; i < 5; ++i)
    ASSERT_TRUE(addChainHit(a, 1, 0.0f, false));
  EXPECT_EQ(10, world.best.bestCount); // a shorter chain leaves the best alone
}

TEST_F(HitChainTest, EnvironmentTimerCountsDown) {
  static float seconds = 0.5f;
  setBattleClock(nullptr, [] { return seconds; });
  setTrEnvTimer(1.2f);
  EXPECT_FLOAT_EQ(0.7f, updateHitChains());
  EXPECT_NEAR(0.2f, updateHitChains(), 1e-6f);
  EXPECT_FLOAT_EQ(0.0f, updateHitChains());
  EXPECT_FLOAT_EQ(0.0f, trEnvTimer());
  CHitChainMng::setInstance(nullptr); // without the manager only the timer runs
  setTrEnvTimer(1.0f);
  EXPECT_FLOAT_EQ(0.5f, updateHitChains());
}

#ifndef NDEBUG
TEST_F(HitChainTest, AListenerCallingBackAsserts) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        manager->setListener([](HIT_CHAIN chain, int32_t) { addChainHit(chain.key, 1, 0.0f, true); });
        addChainHit(a, 10, 1.0f, false);
      },
      "called back into the chains");
}
#endif

TEST_F(HitChainTest, RemovalListenerEndsTheChainOfTheRemovedCharacter) {
  CChrRejectListenerList listeners;
  manager->attachRemovalListener(&listeners);
  EXPECT_EQ(1, listeners.count());
  ASSERT_TRUE(addChainHit(a, 10, 1.0f, false));
  listeners.notify(world.find(200), 0); // another character: the chain stays
  EXPECT_EQ(HIT_CHAIN::kRunning, manager->chain(0).state);
  listeners.notify(world.find(100), 1);
  EXPECT_EQ(HIT_CHAIN::kFree, manager->chain(0).state);
  EXPECT_EQ(kHitChainEnded, world.codes.back().second);
  manager.reset(); // the manager's node leaves the list with it
  EXPECT_EQ(0, listeners.count());
}

TEST(ChrRejectListenerTest, NodesAttachDetachAndMayLeaveFromTheirCallback) {
  static std::vector<int> order;
  order.clear();
  struct Listener {
    int id;
    TChrRejectListenerNode node;
  };
  CChrRejectListenerList list;
  Listener listeners[3] = {{0, {}}, {1, {}}, {2, {}}};
  for (Listener& l : listeners) {
    l.node.bind(&l, [](void* owner, CChrBase*, int16_t) {
      Listener* self = static_cast<Listener*>(owner);
      order.push_back(self->id);
      if (self->id == 1)
        self->node.detach(); // leaves from its own callback
    });
    l.node.attach(&list);
  }
  listeners[0].node.attach(&list); // attaching again moves it to the end
  EXPECT_EQ(3, list.count());
  list.notify(nullptr, 0);
  EXPECT_EQ((std::vector<int>{1, 2, 0}), order);
  EXPECT_EQ(2, list.count());
  EXPECT_FALSE(listeners[1].node.isAttached());
  listeners[2].node.detach();
  listeners[2].node.detach(); // twice: nothing
  order.clear();
  list.notify(nullptr, 0);
  EXPECT_EQ((std::vector<int>{0}), order);
}

TEST(ChrRejectListenerTest, LinkingTakesTheSequenceLockAndUnboundNodesStayOut) {
  CChrRejectListenerList list;
  // Byte 0 of the lock word is 255 and the lock byte is clear at the start.
  EXPECT_EQ(0xFFu, list.lockWord());
  TChrRejectListenerNode unbound;
  EXPECT_FALSE(unbound.attach(&list));
  EXPECT_EQ(0, list.count());
  EXPECT_EQ(0xFFu, list.lockWord());

  static int calls = 0;
  calls = 0;
  TChrRejectListenerNode nodes[3];
  for (TChrRejectListenerNode& n : nodes) {
    n.bind(nullptr, [](void*, CChrBase*, int16_t) { ++calls; });
    ASSERT_TRUE(n.attach(&list));
  }
  // Each link is one acquire and one release: two changes counted, the lock free.
  EXPECT_EQ(0x000600FFu, list.lockWord());
  // An empty range erases nothing and answers its end.
  EXPECT_EQ(&nodes[1], list.erase(&nodes[1], &nodes[1]));
  EXPECT_EQ(3, list.count());
  EXPECT_EQ(&nodes[2], list.erase(&nodes[0], &nodes[2]));
  EXPECT_EQ(1, list.count());
  EXPECT_EQ(&nodes[2], list.front());
  EXPECT_FALSE(nodes[0].isAttached());
  list.notify(nullptr, 3);
  EXPECT_EQ(1, calls);
  list.clear();
  EXPECT_EQ(0, list.count());
  EXPECT_EQ(0u, list.lockWord() & 0xFF00u);
}

TEST_F(HitChainTest, TotalStopsAtTheLargestInt) {
  ASSERT_TRUE(addChainHit(a, 2000000000, 1.0f, false));
  ASSERT_TRUE(addChainHit(a, 2000000000, 1.0f, false));
  EXPECT_EQ(INT32_MAX, manager->chain(0).total);
  ASSERT_TRUE(addChainHit(a, -5, 1.0f, false));
  EXPECT_EQ(INT32_MAX - 5, manager->chain(0).total);
}
