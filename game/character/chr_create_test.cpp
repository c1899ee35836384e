#include "game/character/chr_create.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "game/battle/chr_key.h"
#include "game/character/chr_game_view.h"
#include "game/character/chr_manager.h"
#include "game/character/chr_roster.h"
#include "game/character/chr_party_query.h"
#include "game/character/chr_records.h"
#include "game/character/chr_team.h"
#include "game/character/testsupport/chr_tables.h"
#include "game/character/testsupport/test_chr.h"
#include "game/map/physics_objects.h"
#include "game/map/physics_test_world.h"
#include "system/mt/mt.h"
#include "system/testsupport/proc_fixture.h"

namespace {

constexpr float kPi = 3.14159265f;

// The party ring's relative angles and test distances by index.
constexpr float kPartyAngles[7] = {kPi, 3.0f * kPi / 4.0f, 5.0f * kPi / 4.0f, kPi / 2.0f, 2.670354f, 3.6128316f,
                                   3.0f * kPi / 2.0f};
float partyTestDistance(int32_t index) { return index < 3 ? 2.0f : 3.0f; }

// A test world installed for the scope.
struct InstalledWorld {
  InstalledWorld() { previous = installPhysicsWorld(&world); }
  ~InstalledWorld() { installPhysicsWorld(previous); }
  // A small box around p: the ray that ends there hits it.
  void block(const float4& p) {
    world.addBox(float4{p.x - 0.2f, p.y - 0.2f, p.z - 0.2f, 0.0f}, float4{p.x + 0.2f, p.y + 0.2f, p.z + 0.2f, 0.0f});
  }
  PhysicsTestWorld world;
  PhysicsWorld* previous = nullptr;
};

float4 at(const float4& o, float yaw, float d) {
  return float4{o.x + std::sin(yaw) * d, o.y, o.z + std::cos(yaw) * d, o.w};
}

void expectNear(const float4& a, const float4& b, const char* what) {
  EXPECT_NEAR(a.x, b.x, 1e-5f) << what;
  EXPECT_NEAR(a.y, b.y, 1e-5f) << what;
  EXPECT_NEAR(a.z, b.z, 1e-5f) << what;
}

TEST(SpawnPoints, DirectionsDistancesAndBlockedRays) {
  const float4 origin{10.0f, 2.0f, -4.0f, 1.0f};
  const float facing = 0.5f;
  struct Case {
    const char* name;
    uint32_t start;
    std::vector<int32_t> blocked;  // indices whose test point is walled off
    int32_t chosen;                // -1: the origin
    size_t rays;
  };
  const std::vector<Case> cases = {
      {"free index 0", 0, {}, 0, 1},
      {"index 1 blocked goes on to 2", 1, {1}, 2, 2},
      {"index 3 uses the far ring", 3, {}, 3, 1},
      {"index 6 blocked wraps to 0", 6, {6}, 0, 2},
      {"start 7 or more starts at 0", 9, {}, 0, 1},
      {"all blocked: the origin", 2, {0, 1, 2, 3, 4, 5, 6}, -1, 7},
  };
  for (const Case& c : cases) {
    InstalledWorld scope;
    for (int32_t i : c.blocked)
      scope.block(at(origin, facing + kPartyAngles[i], partyTestDistance(i)));
    const float4 p = findPartySpawnPoint(origin, facing, c.start);
    const auto& rays = scope.world.queries;
    ASSERT_EQ(rays.size(), c.rays) << c.name;
    EXPECT_EQ(rays[0].filter, 2) << c.name;
    expectNear(rays[0].from, origin, c.name);
    const int32_t first = c.start < 7 ? static_cast<int32_t>(c.start) : 0;
    EXPECT_NEAR(std::hypot(rays[0].to.x - origin.x, rays[0].to.z - origin.z), partyTestDistance(first), 1e-5f)
        << c.name;
    if (c.chosen < 0)
      expectNear(p, origin, c.name);
    else
      expectNear(p, at(origin, wrapAnglePi(facing + kPartyAngles[c.chosen]), c.chosen < 3 ? 1.0f : 2.0f), c.name);
  }
}

TEST(SpawnPoints, FrontRingAndNoWorld) {
  const float4 origin{0.0f, 1.0f, 0.0f, 1.0f};
  {
    InstalledWorld scope;
    scope.block(at(origin, 0.0f, 2.5f));
    scope.block(at(origin, kPi / 8.0f, 2.5f));
    const float4 p = findFrontSpawnPoint(origin, 0.0f);
    ASSERT_EQ(scope.world.queries.size(), 3u);
    EXPECT_NEAR(std::hypot(scope.world.queries[0].to.x, scope.world.queries[0].to.z), 2.5f, 1e-5f);
    expectNear(p, at(origin, -kPi / 8.0f, 1.5f), "third front direction");
  }
  // Without a physics world nothing blocks: the first direction.
  expectNear(findPartySpawnPoint(origin, 0.0f, 4), at(origin, 2.670354f, 2.0f), "no world");
}

TEST(PartyRecords, RebindGivesEachCharacterItsRecordOrNone) {
  ChrWorldScope world;
  world.install({chrParamRecord(2), chrParamRecord(3)});
  CChrManagerCm manager;
  CChrBase* known = manager.createChr(CChrCreateInfo{.key = 2u << 16}, nullptr).get();
  CChrBase* unknown = manager.createChr(CChrCreateInfo{.key = 77u << 16}, nullptr).get();
  ASSERT_NE(known, nullptr);
  ASSERT_NE(unknown, nullptr);
  EXPECT_EQ(known->setting, world.dataSet().findParamSetting(2));  // bound at creation
  EXPECT_EQ(unknown->setting, nullptr);
  known->setting = nullptr;
  unknown->setting = world.dataSet().findParamSetting(3);  // a stale record
  rebindChrDataRecords(&manager);
  EXPECT_EQ(known->setting, world.dataSet().findParamSetting(2));
  EXPECT_EQ(unknown->setting, nullptr);
  EXPECT_FALSE(bindChrData(nullptr, -1, -1, 0, 0));
}

TEST(PartyLevels, ProgressRecordElseParameterRecord) {
  ChrWorldScope world;
  world.install({chrParamRecord(2, 0).u16(24, 7).u16(28, 3), chrParamRecord(3).u16(24, 12).u16(28, 4),
                 LeRecord(chrParamRecord(4)).u8(21, 0)});
  CHR_PROGRESS_DATA* progress = getChrProgressData(2);
  ASSERT_NE(progress, nullptr);
  progress->tracks[0].level = 30;
  progress->tracks[2].level = 5;
  struct Case {
    uint16_t id;
    int32_t level, second;
  };
  const Case cases[] = {{0, 1, 1}, {2, 30, 5}, {3, 12, 4}, {999, 1, 1}};
  for (const Case& c : cases) {
    int32_t level = -1, second = -1;
    getChrLevels(c.id, &level, &second);
    EXPECT_EQ(level, c.level) << c.id;
    EXPECT_EQ(second, c.second) << c.id;
  }
  EXPECT_TRUE(isChrWithRecords(2));
  EXPECT_FALSE(isChrWithRecords(4));    // byte 21 clear
  EXPECT_FALSE(isChrWithRecords(999));  // no record
}

} // namespace

namespace {

CChrCreateInfo requestFor(uint16_t charaId, uint8_t carriedMode = 0, uint8_t ownerPeer = 0, uint8_t keyFlag = 0) {
  CChrCreateInfo r;
  r.key = static_cast<uint32_t>(charaId) << 16;
  r.ownerPeer = ownerPeer;
  r.carriedMode = carriedMode;
  r.keyFlag = keyFlag;
  return r;
}

TEST(CreateChr, OwnerNumbersAreReusedAndCarriedCharactersKeepTheirPeer) {
  CChrManagerCm manager;
  std::vector<ChrHandle> made;
  for (int32_t i = 0; i < 3; ++i)
    made.push_back(manager.createChr(requestFor(40), nullptr));
  for (int32_t i = 0; i < 3; ++i) {
    ASSERT_NE(made[i].get(), nullptr);
    EXPECT_EQ(CChrKey{made[i].get()->getKey()}.owner(), i);
  }
  manager.releaseChr(made[0].get());
  const ChrHandle again = manager.createChr(requestFor(40), nullptr);
  ASSERT_NE(again.get(), nullptr);
  EXPECT_EQ(CChrKey{again.get()->getKey()}.owner(), 0);  // the freed number comes back

  // Carried mode 2: the requested peer, or 0 when that key exists and the flag is clear.
  const ChrHandle carried = manager.createChr(requestFor(41, 2, 3), nullptr);
  EXPECT_EQ(carried.get()->getKey(), (41u << 16) | 3u);
  const ChrHandle flagged = manager.createChr(requestFor(41, 2, 3, 1), nullptr);
  EXPECT_EQ(flagged.get()->getKey(), (41u << 16) | 0x4000u | 3u);
  const ChrHandle second = manager.createChr(requestFor(41, 2, 3), nullptr);
  EXPECT_EQ(CChrKey{second.get()->getKey()}.owner(), 0);
  EXPECT_EQ(manager.count(), 6);
}

TEST(CreateChr, TheRequestPlacesTheCharacterUnlessItIsPlayerInput) {
  CChrManagerCm manager;
  CChrCreateInfo r = requestFor(42);
  r.position[0] = 5.0f;
  r.position[1] = 1.5f;
  r.position[2] = -3.0f;
  r.direction = 0.75f;
  CChrBase* placed = manager.createChr(r, nullptr).get();
  ASSERT_NE(placed, nullptr);
  EXPECT_FLOAT_EQ(placed->position.x, 5.0f);
  EXPECT_FLOAT_EQ(placed->position.y, 1.5f);
  EXPECT_FLOAT_EQ(placed->position.z, -3.0f);
  EXPECT_FLOAT_EQ(placed->yaw, 0.75f);
  r.key = 43u << 16;
  r.controllerKind = CChrControllerBase::kKindPlayer;
  CChrBase* input = manager.createChr(r, nullptr).get();
  ASSERT_NE(input, nullptr);
  EXPECT_FLOAT_EQ(input->position.x, 0.0f);
  EXPECT_FLOAT_EQ(input->yaw, 0.0f);
  manager.releaseChr(placed);
  manager.releaseChr(input);
}

TEST(CreateChr, ControllerTeamSideAndEnabledFlag) {
  CTeamManager teams;
  CTeamManager* previous = CTeamManager::install(&teams);
  CTeamBase team;
  team.id = 12;
  ASSERT_TRUE(teams.registerTeam(&team));
  CChrManagerCm manager;
  CChrControllerBase controller(CChrControllerBase::kKindNpc);
  CChrCreateInfo r = requestFor(7);
  r.category = 3;
  r.teamId = 12;
  r.enabled = 0;
  const ChrHandle h = manager.createChr(r, &controller);
  CChrBase* chr = h.get();
  ASSERT_NE(chr, nullptr);
  EXPECT_EQ(chr->controller, &controller);
  EXPECT_EQ(controller.attached.get(), chr);
  EXPECT_EQ(chr->side, 3);
  EXPECT_EQ(chr->teamId, 12);
  EXPECT_EQ(team.findMemberByKey(chr->getKey()), chr);
  EXPECT_EQ(chr->displayModeBits & 0x2u, 0u);
  r.teamId = 13;  // no such team: the character stays without one
  r.enabled = 1;
  CChrBase* other = manager.createChr(r, nullptr).get();
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(other->teamId, -1);
  EXPECT_NE(other->displayModeBits & 0x2u, 0u);
  manager.releaseChr(chr);
  manager.releaseChr(other);
  teams.unregisterTeam(&team);
  CTeamManager::install(previous);
}

} // namespace

namespace {

TEST(LocalPlayer, CreateTemporaryReleaseAndRecreate) {
  const ScopedPlayerParty party({});
  CChrManagerCm manager;
  const float4 at{3.0f, 0.5f, -7.0f, 1.0f};
  CChrBase* temp = manager.createLocalPlayerChr(1u << 16, at, 0.25f, true);
  ASSERT_NE(temp, nullptr);
  EXPECT_EQ(manager.getPlayerChr(), nullptr);  // a temporary player leaves handle 5 empty
  EXPECT_EQ(manager.playerController, nullptr);
  EXPECT_EQ(temp->side, CChrBase::kSideParty);  // the party record's side
  EXPECT_FLOAT_EQ(temp->position.x, 3.0f);
  EXPECT_FLOAT_EQ(temp->position.z, -7.0f);
  EXPECT_NE(temp->displayModeBits & 0x1u, 0u);
  manager.releaseChr(temp);

  CChrBase* player = manager.createLocalPlayerChr(1u << 16, at, 0.25f, false);
  ASSERT_NE(player, nullptr);
  EXPECT_EQ(manager.getPlayerChr(), player);
  player->position = float4{9.0f, 0.0f, 1.0f, 1.0f};
  CChrBase* again = manager.recreateLocalPlayerChr(2u << 16);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(manager.getPlayerChr(), again);
  EXPECT_EQ(CChrKey{again->getKey()}.charaId(), 2);
  EXPECT_FLOAT_EQ(again->position.x, 9.0f);  // where the old one stood
  EXPECT_EQ(manager.count(), 1);             // the old one is gone
  manager.releaseLocalPlayerChr();
  EXPECT_EQ(manager.getPlayerChr(), nullptr);
  EXPECT_EQ(manager.count(), 0);
}

} // namespace

namespace {

// What createParty asks for: the member creation requests and the
// arrangement resets, through the roster's links.
class CreatePartyTest : public ::testing::Test {
protected:
  void SetUp() override {
    created.clear();
    chrRosterRecord() = ChrRosterRecord{};
    ChrRosterLinks links;
    links.requestCharaCreate = [](const CChrCreateInfo& info) {
      created.push_back(info);
      return true;
    };
    setChrRosterLinks(links);
  }
  void TearDown() override {
    manager.releaseLocalPlayerChr();
    setChrRosterLinks(ChrRosterLinks{});
  }
  static inline std::vector<CChrCreateInfo> created;
  ScopedPlayerParty party{{11, 12, 13, 14, 15, 16, 17}};
  CChrManagerCm manager;
};

TEST_F(CreatePartyTest, ThePlayerAndSixMembersAtTheSpawnPoints) {
  struct Case {
    const char* name;
    uint8_t operatedSlot;
    bool companionsAway;
    uint16_t player;
    std::vector<uint16_t> members;
    int32_t slotResets;  // extras whose arrangement slot is reset
  };
  const std::vector<Case> cases = {
      {"main character operated: slot 6 is the eighth entry and stays out", 7, false, 1, {11, 12, 13, 14, 15, 16}, 0},
      {"slot 1 operated: its member leads, the main one follows", 1, false, 12, {11, 1, 13, 14, 15, 16}, 0},
      {"companions away: only the operated member comes", 2, true, 1, {13}, 6},
  };
  const float4 origin{4.0f, 1.0f, -2.0f, 0.0f};
  const float facing = 0.5f;
  for (const Case& c : cases) {
    SetUp();
    party.party().mainId = 1;
    party.party().operatedSlot = c.operatedSlot;
    manager.companionsAway = c.companionsAway ? 1 : 0;
    manager.createParty(origin, facing, false);
    const CChrBase* player = manager.getPlayerChr();
    ASSERT_NE(player, nullptr) << c.name;
    EXPECT_EQ(CChrKey{player->getKey()}.charaId(), c.player) << c.name;
    ASSERT_EQ(created.size(), c.members.size()) << c.name;
    for (size_t i = 0; i < created.size(); ++i) {
      const CChrCreateInfo& info = created[i];
      EXPECT_EQ(CChrKey{info.key}.charaId(), c.members[i]) << c.name << " member " << i;
      const float4 spawn = findPartySpawnPoint(origin, facing, static_cast<uint32_t>(i));
      EXPECT_FLOAT_EQ(info.position[0], spawn.x) << c.name << " member " << i;
      EXPECT_FLOAT_EQ(info.position[2], spawn.z) << c.name << " member " << i;
      EXPECT_FLOAT_EQ(info.direction, facing) << c.name;
      EXPECT_EQ(info.carriedMode, 2) << c.name;
      EXPECT_EQ(info.teamId, 0) << c.name;  // the owner index
      EXPECT_EQ(info.valuePair[0], 1) << c.name;  // levels without records
      EXPECT_EQ(info.category, party.party().side) << c.name;
    }
    // The player's reset and one per member.
    EXPECT_EQ(chrRosterRecord().arrangementResets, 1 + static_cast<int32_t>(c.members.size())) << c.name;
    EXPECT_EQ(chrRosterRecord().slotResets, c.slotResets) << c.name;
    manager.releaseLocalPlayerChr();
  }
}

TEST_F(CreatePartyTest, WithoutAPartyRecordOnlyTheEmptyPlayerIsTried) {
  bindChrSection(nullptr);
  manager.createParty(float4{}, 0.0f, true);
  EXPECT_TRUE(created.empty());
  EXPECT_EQ(manager.getPlayerChr(), nullptr);  // temporary: handle 5 stays empty
  for (CChrBase* c : std::vector<CChrBase*>(manager.chrs()))
    manager.releaseChr(c);
}

// placeParty on a micro-thread: a player with two team members; the map's
// assets are ready once the test says so.
class PlacePartyTest : public ::testing::Test {
protected:
  void SetUp() override {
    MtInit();
    resetChrGameView();
    assetsReady = false;
    chrGameView().mapAssetsReady = [] { return assetsReady; };
    previousTeams = CTeamManager::install(&teams);
    team.id = 9;
    teams.registerTeam(&team);
  }
  void TearDown() override {
    for (CSelfHeldTestChr* c : {&player, &a, &b})
      if (manager.isListed(c))
        manager.removeChr(c);
    teams.unregisterTeam(&team);
    CTeamManager::install(previousTeams);
    resetChrGameView();
    sysTestReleaseMicroThreads();
  }
  void join(CSelfHeldTestChr& c) {
    ASSERT_TRUE(manager.insertChr(&c));
    c.teamId = team.id;
    team.addMember(c.handle());
  }
  static inline bool assetsReady = false;
  CChrManagerCm manager;
  CTeamManager teams;
  CTeamManager* previousTeams = nullptr;
  CTeamBase team;
  CSelfHeldTestChr player{1};
  CSelfHeldTestChr a{2};
  CSelfHeldTestChr b{3};
};

TEST_F(PlacePartyTest, MembersGoToTheSpawnPointsThenOntoTheTargetHeight) {
  join(player);
  join(a);
  join(b);
  manager.setPlayer(&player);
  CTestController controllerOfA;
  controllerOfA.attach(a.handle());
  player.collisionFlags = CChrBase::kCollisionFlagGround;
  a.position = float4{50.0f, 7.0f, 50.0f, 0.0f};
  const float4 target{10.0f, 2.0f, -4.0f, 0.0f};
  const float facing = 1.0f;

  MtTestRun run;
  run.body = [&] { manager.placeParty(target, facing); };
  ASSERT_TRUE(run.start());
  // First half: the player stands at the target with its ground step off;
  // the members are sent to their spawn points.
  EXPECT_FLOAT_EQ(player.position.x, target.x);
  EXPECT_FLOAT_EQ(player.position.z, target.z);
  EXPECT_EQ(player.collisionFlags & CChrBase::kCollisionFlagGround, 0);
  for (int32_t i = 0; i < 2; ++i) {
    const CChrBase& m = i == 0 ? static_cast<const CChrBase&>(a) : b;
    const float4 spawn = findPartySpawnPoint(target, facing, static_cast<uint32_t>(i));
    EXPECT_NE(m.warpPending, 0) << i;
    EXPECT_FLOAT_EQ(m.warpPosition.x, spawn.x) << i;
    EXPECT_FLOAT_EQ(m.warpPosition.z, spawn.z) << i;
  }
  // The assets are busy for a while; at least two frames pass either way.
  int32_t frames = 0;
  while (!run.done && frames < 10) {
    if (frames == 4)
      assetsReady = true;
    run.frame();
    ++frames;
  }
  EXPECT_TRUE(run.done);
  EXPECT_EQ(frames, 5);
  EXPECT_NE(player.collisionFlags & CChrBase::kCollisionFlagGround, 0);
  // Members keep their ground point and take the target height.
  EXPECT_FLOAT_EQ(a.warpPosition.x, a.position.x);
  EXPECT_FLOAT_EQ(a.warpPosition.y, target.y);
  EXPECT_EQ(controllerOfA.placementResets, 1);
  controllerOfA.detach();
}

TEST_F(PlacePartyTest, WithoutAPlayerNobodyMovesButTheWaitStillRuns) {
  join(a);
  a.position = float4{5.0f, 0.0f, 5.0f, 0.0f};
  assetsReady = true;
  MtTestRun run;
  run.body = [&] { manager.placeParty(float4{1.0f, 1.0f, 1.0f, 0.0f}, 0.0f); };
  const int32_t frames = run.drive(10, [](int32_t) {});
  EXPECT_TRUE(run.done);
  EXPECT_EQ(frames, 2);
  EXPECT_EQ(a.warpPending, 0);
  EXPECT_FLOAT_EQ(a.position.x, 5.0f);
}

TEST(FormationPosition, OnlyPartyMembersWithAPlaceUnderAKnownLeader) {
  ScopedPlayerParty party({2, 3});
  CTeamManager teams;
  CTeamManager* previous = CTeamManager::install(&teams);
  CChrManagerCm manager;
  CTeamBase team;
  team.id = 4;
  teams.registerTeam(&team);
  CSelfHeldTestChr leader(2), member(3), stranger(40);
  for (CSelfHeldTestChr* c : {&leader, &member, &stranger}) {
    ASSERT_TRUE(manager.insertChr(c));
    c->teamId = team.id;
    team.addMember(c->handle());
  }
  team.leaderIndex = 0;
  leader.position = float4{10.0f, 1.0f, 20.0f, 0.0f};
  leader.yaw = kPi / 2.0f;  // facing +x
  const float4 place{1.0f, 0.5f, 2.0f, 0.0f};  // 1 to the side, 2 ahead
  ASSERT_TRUE(team.setMemberPlace(member.handle(), place));
  ASSERT_TRUE(team.setMemberPlace(stranger.handle(), place));

  float4 out{};
  ASSERT_TRUE(getChrFormationPosition(&member, &out, false, nullptr));
  expectNear(out, float4{1.0f, 0.0f, 2.0f, 0.0f}, "plain offset");
  ASSERT_TRUE(getChrFormationPosition(&member, &out, true, nullptr));
  expectNear(out, float4{12.0f, 1.5f, 19.0f, 0.0f}, "turned by the leader's facing");

  EXPECT_FALSE(getChrFormationPosition(&stranger, &out, false, nullptr)) << "not a party character";
  EXPECT_FALSE(getChrFormationPosition(&leader, &out, false, nullptr)) << "no place of its own";
  member.teamId = -1;
  EXPECT_FALSE(getChrFormationPosition(&member, &out, false, nullptr)) << "no team";
  member.teamId = team.id;
  team.leaderIndex = -1;
  EXPECT_FALSE(getChrFormationPosition(&member, &out, false, nullptr)) << "no leader";
  EXPECT_FALSE(getChrFormationPosition(nullptr, &out, false, nullptr));

  for (CSelfHeldTestChr* c : {&leader, &member, &stranger})
    manager.removeChr(c);
  teams.unregisterTeam(&team);
  CTeamManager::install(previous);
}

TEST(StandaloneChr, KeyedOutsideTheManagerAndNotShown) {
  CChrManagerCm manager;
  CChrBase* chr = createStandaloneChr(25, 120);
  ASSERT_NE(chr, nullptr);
  EXPECT_EQ(CChrKey{chr->getKey()}.owner(), 0xFE);
  EXPECT_EQ(CChrKey{chr->getKey()}.charaId(), 25);
  EXPECT_EQ(chr->side, 1);
  EXPECT_EQ(chr->displayModeBits & 0x1u, 0u);
  EXPECT_EQ(chr->motionChannels[0].motionId, 120);
  EXPECT_EQ(manager.count(), 0);
  delete chr;
}

} // namespace
