// Resolving chara ids, keys and role ids over the query scene.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "game/character/chr_conditions.h"
#include "game/character/testsupport/chr_query_scene.h"
#include "game/online/coop_host_copy.h"
#include "game/quest/testsupport/guide_records.h"

namespace {

class ChrResolveTest : public ::testing::Test {
protected:
  void SetUp() override {
    chrFindContext() = CChrFindContext{};
    scene = CChrQueryScene::fixture();
    party.party().operatedSlot = 1;
    party.party().mainId = 1;
  }
  void TearDown() override { chrFindContext() = CChrFindContext{}; }

  std::string resolve(uint32_t id, uint32_t owner, const char* ref, bool fromIndex = false) const {
    CChrBase* r = ref != nullptr ? scene->get(ref) : nullptr;
    CChrBase* chr = scene->manager.resolveChrId(id, owner, r, fromIndex);
    return chr != nullptr ? scene->nameOf(chr) : "null";
  }

  ScopedPlayerParty party{1, 2, 3};
  std::unique_ptr<CChrQueryScene> scene;
};

struct ResolveCase {
  uint32_t id;
  uint32_t owner;
  const char* reference;
  const char* expected;
};

TEST_F(ChrResolveTest, RolesAndPlainIds) {
  CChrQueryScene& s = *scene;
  s.get("ally")->setTargetHandle(s.get("bat")->handle());
  s.get("player")->setTargetHandle(s.get("golem")->handle());
  s.get("wolf")->lockOnHandle = s.get("slime")->handle();
  s.get("wolf")->setTargetHandle(s.get("bat")->handle());
  s.controllerOf("player")->currentTarget = s.get("scout");
  CChrFindContext& ctx = chrFindContext();
  ctx.eventFocusKey = s.get("cub")->getKey();
  // The first slot naming a valid record wins: slot 1 names a record past the table.
  Quest::CGuideManagerJob guides;
  const std::vector<uint8_t> records = guidefix::guideRecords({{0, 1, 1, 0}, {0, 20004, 20003, 0}});
  guides.setRecords(records.data(), static_cast<uint32_t>(records.size()));
  guides.slots[1].index = 7;
  guides.slots[3].index = 1;
  const ResolveCase cases[] = {
      {20001, 0xFFFFFFFFu, nullptr, "wolf"},
      {20001, 0, nullptr, "wolf"},
      {20001, 1, nullptr, "null"},
      {20008, 0xFFFFFFFFu, nullptr, "ghost"},  // any owner: the chara id alone
      {20008, 1, nullptr, "null"},             // owner 1 without the key flag
      {0x4E280000u | 0x4000u | 1u, 0xFFFFFFFFu, nullptr, "ghost"},  // packed key
      {55000, 0xFFFFFFFFu, nullptr, "null"},
      {59999, 0xFFFFFFFFu, nullptr, "null"},
      {50000, 0xFFFFFFFFu, nullptr, "player"},
      {50050, 0xFFFFFFFFu, nullptr, "player"},
      {50001, 0xFFFFFFFFu, nullptr, "ally"},  // nearest live, ended "fallen" left out
      {50002, 0xFFFFFFFFu, nullptr, "null"},  // 56005 without an extra never matches
      {50010, 0xFFFFFFFFu, "bat", "bat"},
      {50011, 0xFFFFFFFFu, "ally", "bat"},
      {50011, 0xFFFFFFFFu, "bat", "null"},
      {50012, 0xFFFFFFFFu, nullptr, "scout"},
      {54003, 0xFFFFFFFFu, nullptr, "scout"},
      {54002, 0xFFFFFFFFu, "player", "scout"},
      {54002, 0xFFFFFFFFu, "ally", "null"},
      {50014, 0xFFFFFFFFu, "bat", "wolf"},
      {50022, 0xFFFFFFFFu, "wolf", "slime"},
      {50022, 0xFFFFFFFFu, "ally", "bat"},
      {50025, 0xFFFFFFFFu, nullptr, "cub"},
      {50037, 0xFFFFFFFFu, nullptr, "ally"},
      {50038, 0xFFFFFFFFu, nullptr, "player"},
      {50039, 0xFFFFFFFFu, nullptr, "ally"},
      {50040, 0xFFFFFFFFu, nullptr, "ally2"},
      {50042, 0xFFFFFFFFu, "player", "ally"},
      {50043, 0xFFFFFFFFu, "player", "ally2"},
      {50044, 0xFFFFFFFFu, "player", "null"},
      {50042, 0xFFFFFFFFu, "fallen", "null"},  // no team
      {50100, 0xFFFFFFFFu, "cub", "wolf"},
      {50300, 0xFFFFFFFFu, nullptr, "player"},
      {50303, 0xFFFFFFFFu, nullptr, "guest"},
      {50349, 0xFFFFFFFFu, nullptr, "null"},
      {50500, 0xFFFFFFFFu, "ally", "player"},
      {50800, 0xFFFFFFFFu, nullptr, "golem"},
      {50801, 0xFFFFFFFFu, nullptr, "slime"},
      {50950, 0xFFFFFFFFu, "bat", "bat"},
      {50955, 0xFFFFFFFFu, "bat", "wolf"},
      {51998, 0xFFFFFFFFu, nullptr, "golem"},
      {54004, 0, nullptr, "null"},  // no member characters without a session
      {54005, 0, nullptr, "ally"},  // the local member: as 50037
      {54005, 1, nullptr, "null"},
      {50060, 0xFFFFFFFFu, nullptr, "null"},
      {50064, 0xFFFFFFFFu, nullptr, "ally"},
      {50065, 0xFFFFFFFFu, nullptr, "null"},
      {50023, 0xFFFFFFFFu, "player", "null"},
      {50900, 0xFFFFFFFFu, "bat", "null"},
      {50943, 0xFFFFFFFFu, "bat", "null"},
      {50956, 0xFFFFFFFFu, "bat", "null"},
      {50400, 0xFFFFFFFFu, "bat", "null"},
      {51995, 0xFFFFFFFFu, "bat", "null"},
      {53000, 0xFFFFFFFFu, "bat", "null"},
      {54006, 0xFFFFFFFFu, nullptr, "null"},
      {52000, 0xFFFFFFFFu, nullptr, "null"},
  };
  for (const ResolveCase& c : cases)
    EXPECT_EQ(resolve(c.id, c.owner, c.reference), c.expected) << c.id << " owner " << c.owner;
}

TEST_F(ChrResolveTest, OwnersOfPlainIds) {
  CChrQueryScene copies({{"p", 1}, {"mine", 20001, 1, 1, 0, 2, 0}, {"theirs", 20001, 2, 2, 0, 2, 2}}, "p");
  const struct {
    uint32_t owner;
    const char* expected;
  } cases[] = {{0xFFFFFFFFu, "mine"}, {255u, "mine"}, {2, "theirs"}, {0, "mine"}, {3, "null"}, {0x102u, "mine"}};
  for (const auto& c : cases) {
    CChrBase* chr = copies.manager.resolveChrId(20001, c.owner);
    EXPECT_EQ(chr != nullptr ? copies.nameOf(chr) : "null", c.expected) << c.owner;
  }
}

TEST_F(ChrResolveTest, IndexModeLeavesReservedCharactersOut) {
  CChrManagerCm& m = scene->manager;
  CChrBase* player = scene->get("player");
  m.reservationTests().loaderQueued = [player](const CChrBase* c) { return c == player; };
  m.rebuildIndex();
  EXPECT_EQ(resolve(50000, 0xFFFFFFFFu, nullptr, true), "null");
  EXPECT_EQ(resolve(50000, 0xFFFFFFFFu, nullptr, false), "player");
  EXPECT_EQ(resolve(1, 0xFFFFFFFFu, nullptr, true), "null");
  EXPECT_EQ(resolve(50300, 0xFFFFFFFFu, nullptr, true), "ally");
  EXPECT_EQ(resolve(50950, 0xFFFFFFFFu, "player", true), "null");
  EXPECT_EQ(m.resolveIndexedChrId(20001, 0xFFFFFFFFu, nullptr), scene->get("wolf"));
  EXPECT_EQ(m.resolveIndexedChrKey(player->getKey(), nullptr), nullptr);
  EXPECT_EQ(m.getIndexedPlayerChr(), nullptr);
  m.reservationTests().loaderQueued = nullptr;
  m.rebuildIndex();
  EXPECT_EQ(m.getIndexedPlayerChr(), player);
}

TEST_F(ChrResolveTest, ListPositionsFollowRemovals) {
  EXPECT_EQ(resolve(50302, 0xFFFFFFFFu, nullptr), "ally2");
  scene->manager.removeChr(scene->get("ally"));
  EXPECT_EQ(resolve(50302, 0xFFFFFFFFu, nullptr), "guest");
}

TEST_F(ChrResolveTest, TeamOfOneAndScriptControllers) {
  CChrQueryScene solo({{"p", 1, 0, 0, 0, 1, 0, false, 100, 100, 100, 0}, {"s", 40, 1, 0, 0, 1, 0, false, -1, 100, 100, 10}},
                      "p");
  EXPECT_EQ(solo.manager.resolveChrId(50042, 0xFFFFFFFFu, solo.get("p")), nullptr);
  EXPECT_EQ(solo.manager.resolveChrId(50014, 0xFFFFFFFFu, solo.get("p")), solo.get("p"));
  EXPECT_EQ(solo.manager.resolveChrId(54006, 0xFFFFFFFFu, nullptr), solo.get("s"));
}

TEST_F(ChrResolveTest, QuestKeysFirstForCharactersLastForChrIds) {
  CChrFindContext& ctx = chrFindContext();
  ctx.questKeys[1] = 20;  // not a packed key
  ctx.questKeys[2] = scene->get("bat")->getKey();
  ctx.questKeys[6] = scene->get("golem")->getKey();
  EXPECT_EQ(resolve(52000, 0xFFFFFFFFu, nullptr), "bat");
  EXPECT_EQ(resolveRoleToChrId(52000, 0), 20004);
  EXPECT_EQ(resolveRoleToChrId(50037, 0), 2);
  EXPECT_EQ(resolveRoleToChrId(50040, 0), 3);
  EXPECT_EQ(resolveRoleToChrId(50041, 0), 0);
  party.party().operatedSlot = 7;
  EXPECT_EQ(resolveRoleToChrId(50037, 0), 0);
}

TEST_F(ChrResolveTest, NearestRolesOfTheReference) {
  // 54001: the nearest actionable character the reference owns, once it has a target.
  CChrQueryScene& s = *scene;
  s.get("ally")->setTargetHandle(s.get("cub")->handle());
  EXPECT_EQ(resolve(54001, 0xFFFFFFFFu, "ally"), "null");  // 59008 wants the subject as owner
  s.get("wolf")->setTargetHandle(s.get("bat")->handle());
  s.get("bat")->ownerHandle = s.get("wolf")->handle();
  EXPECT_EQ(resolve(54001, 0xFFFFFFFFu, "wolf"), "cub");  // cub 1.4 away, bat 4.5
  EXPECT_EQ(resolve(54001, 0xFFFFFFFFu, "slime"), "null");  // no target
  // 50958: nearest ranked enemy with a live main status.
  s.get("golem")->dataRank = 1;
  s.get("scout")->dataRank = 2;
  EXPECT_EQ(resolve(50958, 0xFFFFFFFFu, "player"), "scout");
  EXPECT_EQ(resolve(50958, 0xFFFFFFFFu, "golem"), "scout");
}

} // namespace

namespace {

TEST_F(ChrResolveTest, CoopMembersAndTheOwnerOfPerMemberIds) {
  CChrQueryScene copies({{"p", 1}, {"local", 19998, 1, 0, 0, 1, 0}, {"remote", 19998, 2, 0, 0, 1, 2},
                         {"plain", 20001, 3, 0, 0, 2, 2}},
                        "p");
  CChrManagerCm& m = copies.manager;
  // Offline: no member characters; 19998 with any owner is the first copy.
  EXPECT_EQ(m.resolveChrId(50060, 0xFFFFFFFFu), nullptr);
  EXPECT_EQ(m.resolveChrId(19998, 0xFFFFFFFFu), copies.get("local"));
  CoopSessionState state;
  state.inSession = true;
  state.matchingThread = true;
  state.localIndex = 2;
  state.memberChrs[1] = copies.get("plain");
  state.memberChrs[2] = copies.get("remote");
  state.partnerChrs[3] = copies.get("local");
  CoopGuestScope scope(state);
  const struct {
    uint32_t id, owner;
    const char* expected;
  } cases[] = {
      {50060, 0xFFFFFFFFu, "null"},  {50061, 0xFFFFFFFFu, "plain"}, {54004, 1, "plain"},
      {50067, 0xFFFFFFFFu, "local"}, {54005, 3, "local"},          {54005, 1, "null"},
      // the local member (2): as 50037, whose party slot names chara 2: not listed
      {50066, 0xFFFFFFFFu, "null"},
      // 19998 keeps records per member: this member's copy (owner 2)
      {19998, 0xFFFFFFFFu, "remote"},  {19998, 0, "local"},        {20001, 0xFFFFFFFFu, "plain"},
  };
  for (const auto& c : cases) {
    CChrBase* chr = m.resolveChrId(c.id, c.owner);
    EXPECT_EQ(chr != nullptr ? copies.nameOf(chr) : "null", c.expected) << c.id << " owner " << c.owner;
  }
  // A remote reference names its member's character for 50000 (plain is
  // owned by member 2); a local one the player.
  EXPECT_EQ(m.resolveChrId(50000, 0xFFFFFFFFu, copies.get("plain")), copies.get("p"));
  copies.get("plain")->remote = true;
  EXPECT_EQ(m.resolveChrId(50000, 0xFFFFFFFFu, copies.get("plain")), copies.get("remote"));
}

} // namespace
