#include "game/character/chr_create.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "game/battle/chr_key.h"
#include "game/character/chr_manager.h"
#include "game/character/chr_records.h"
#include "game/character/chr_team.h"
#include "game/character/testsupport/chr_tables.h"
#include "game/character/testsupport/test_chr.h"
#include "game/map/physics_objects.h"

namespace {

constexpr float kPi = 3.14159265f;

// A physics world whose rays hit by script (in call order; past the script
// nothing is hit); every ray is recorded.
class ScriptedRays final : public PhysicsWorld {
public:
  explicit ScriptedRays(std::vector<bool> hits) : m_hits(std::move(hits)) { m_previous = installPhysicsWorld(this); }
  ~ScriptedRays() override { installPhysicsWorld(m_previous); }
  bool rayCast(const float4& from, const float4& to, int32_t filter, PhysicsHit*) override {
    rays.push_back({from, to, filter});
    const size_t i = rays.size() - 1;
    return i < m_hits.size() && m_hits[i];
  }
  bool castSphere(float, const float4&, const float4&, int32_t, PhysicsHit*) override { return false; }
  int32_t addCapsule(const float4&, float, float, int32_t) override { return -1; }
  int32_t addPhantomCylinder(const float4&, float, float, int32_t) override { return -1; }
  bool removeBody(int32_t) override { return false; }
  bool getBodyPosition(int32_t, float4*) override { return false; }
  bool moveBody(int32_t, const float4&) override { return false; }
  bool stepBody(int32_t, float, const float4&, const float4&) override { return false; }

  struct Ray {
    float4 from, to;
    int32_t filter;
  };
  std::vector<Ray> rays;

private:
  std::vector<bool> m_hits;
  PhysicsWorld* m_previous = nullptr;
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
    std::vector<bool> hits;
    float relAngle;  // NaN: the origin
    float spawn;
    float firstTest;
    size_t rays;
  };
  const float nan = std::nanf("");
  const std::vector<Case> cases = {
      {"free index 0", 0, {}, kPi, 1.0f, 2.0f, 1},
      {"index 1 blocked goes on to 2", 1, {true}, 5.0f * kPi / 4.0f, 1.0f, 2.0f, 2},
      {"index 3 uses the far ring", 3, {}, kPi / 2.0f, 2.0f, 3.0f, 1},
      {"index 6 blocked wraps to 0", 6, {true}, kPi, 1.0f, 3.0f, 2},
      {"start 7 or more starts at 0", 9, {}, kPi, 1.0f, 2.0f, 1},
      {"all blocked: the origin", 2, std::vector<bool>(7, true), nan, 0.0f, 2.0f, 7},
  };
  for (const Case& c : cases) {
    ScriptedRays world(c.hits);
    const float4 p = findPartySpawnPoint(origin, facing, c.start);
    ASSERT_EQ(world.rays.size(), c.rays) << c.name;
    EXPECT_EQ(world.rays[0].filter, 2) << c.name;
    expectNear(world.rays[0].from, origin, c.name);
    EXPECT_NEAR(std::hypot(world.rays[0].to.x - origin.x, world.rays[0].to.z - origin.z), c.firstTest, 1e-5f)
        << c.name;
    if (std::isnan(c.relAngle))
      expectNear(p, origin, c.name);
    else
      expectNear(p, at(origin, wrapAnglePi(facing + c.relAngle), c.spawn), c.name);
  }
}

TEST(SpawnPoints, FrontRingAndNoWorld) {
  const float4 origin{0.0f, 1.0f, 0.0f, 1.0f};
  {
    ScriptedRays world({true, true});
    const float4 p = findFrontSpawnPoint(origin, 0.0f);
    ASSERT_EQ(world.rays.size(), 3u);
    EXPECT_NEAR(std::hypot(world.rays[0].to.x, world.rays[0].to.z), 2.5f, 1e-5f);
    expectNear(p, at(origin, -kPi / 8.0f, 1.5f), "third front direction");
  }
  // Without a physics world nothing blocks: the first direction.
  expectNear(findPartySpawnPoint(origin, 0.0f, 4), at(origin, 2.670354f, 2.0f), "no world");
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
