#include "game/character/chr_create.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "game/battle/chr_key.h"
#include "game/character/chr_manager.h"
#include "game/character/chr_party_query.h"
#include "game/character/chr_records.h"
#include "game/character/chr_team.h"
#include "game/character/testsupport/chr_tables.h"
#include "game/character/testsupport/test_chr.h"
#include "game/map/physics_objects.h"
#include "game/map/physics_test_world.h"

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
