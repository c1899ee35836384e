#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

#include "game/character/chr_base.h"
#include "game/character/chr_static.h"
#include "game/character/testsupport/test_chr.h"
#include "game/map/physics_test_world.h"
#include "system/math/vec_math.h"

namespace {
using Range = CChrBase::CChrRangeRecord;

constexpr Range kTable{10, 45, -2, 3};

// A buff entry carrying the revision of condition (176 carries revision
// 284, 177 carries 285).
void carryRevision(CChrBase& chr, int32_t condition, float value, float percent) {
  ASSERT_TRUE(chr.buff.addBuff(static_cast<uint32_t>(9000 + condition)));
  CHR_BUFF_RECORD* record = chr.buff.at(0, chr.buff.count(0) - 1);
  record->condition = static_cast<int16_t>(condition);
  record->value = value;
  record->secondValue = percent;
  chr.buff.rebuildConditions();
}

struct RangeScene : ::testing::Test {
  CChrBase* selfCell = nullptr;
  CChrBase* targetCell = nullptr;
  CTestChr self{&selfCell, 0x00010001u};
  CTestChr target{&targetCell, 0x00020002u};

  void SetUp() override {
    self.rangeRecords[0] = kTable;
    self.rangeRecords[1] = kTable;
    self.rangeRecordsSet = 3;
    self.withSide(1);
    target.withSide(2);
  }
  void placeTarget(float x, float y, float z) { target.position = float4{x, y, z, 0.0f}; }
};

// Where the target stands against a sector of radius 10, 45 degrees each
// side of +z and heights -2..3.
TEST_F(RangeScene, SectorBordersOfTheHitRange) {
  const float s40 = 10.0f * std::sin(40.0f * 3.1415927f / 180.0f), c40 = 10.0f * std::cos(40.0f * 3.1415927f / 180.0f);
  const float s50 = 9.0f * std::sin(50.0f * 3.1415927f / 180.0f), c50 = 9.0f * std::cos(50.0f * 3.1415927f / 180.0f);
  struct Case {
    const char* name;
    float4 at;
    bool inside;
  } cases[] = {
      {"exactly at the radius", {0.0f, 0.0f, 10.0f, 0.0f}, true},
      {"just past the radius", {0.0f, 0.0f, 10.01f, 0.0f}, false},
      {"inside at 40 degrees", {0.99f * s40, 0.0f, 0.99f * c40, 0.0f}, true},
      {"outside at 50 degrees", {-s50, 0.0f, c50, 0.0f}, false},
      {"behind", {0.0f, 0.0f, -1.0f, 0.0f}, false},
      {"at the top of the band", {0.0f, 3.0f, 5.0f, 0.0f}, true},
      {"above the band", {0.0f, 3.5f, 5.0f, 0.0f}, false},
      {"at the bottom of the band", {0.0f, -2.0f, 5.0f, 0.0f}, true},
      {"below the band", {0.0f, -2.5f, 5.0f, 0.0f}, false},
  };
  for (const Case& c : cases) {
    placeTarget(c.at.x, c.at.y, c.at.z);
    EXPECT_EQ(self.checkHitRange(&target, false, nullptr, false), c.inside) << c.name;
  }
}

// The sector test decides from an estimated angle away from the edges; it
// must answer exactly as the plain rule (squared distance, exact angle
// wrapped to a half turn, height band) everywhere, edges and odd values
// included.
TEST(RangeSector, SameAnswersAsThePlainRule) {
  const auto plain = [](const float4& from, const float4& to, float facing, const Range& r) {
    const float dx = to.x - from.x, dz = to.z - from.z;
    const float radius = static_cast<float>(r.radius);
    if (dx * dx + dz * dz > radius * radius)
      return false;
    const float half = static_cast<float>(r.halfAngle) * (3.1415927f / 180.0f);
    if (!(std::fabs(wrapAnglePi(std::atan2(dx, dz) - facing)) <= half))
      return false;
    const float dy = to.y - from.y;
    return !(dy < static_cast<float>(r.minHeight) || dy > static_cast<float>(r.maxHeight));
  };
  int32_t differ = 0, checked = 0;
  const auto check = [&](const float4& from, const float4& to, float facing, const Range& r) {
    ++checked;
    const bool expected = plain(from, to, facing, r);
    if (CChrBase::isInRangeSector(from, to, facing, r, false, 0, nullptr, nullptr) != expected && ++differ <= 5)
      ADD_FAILURE() << "from " << from.x << "," << from.z << " to " << to.x << "," << to.y << "," << to.z
                    << " facing " << facing << " half " << r.halfAngle << " radius " << r.radius;
  };
  for (uint32_t seed = 1; seed <= 8; ++seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> coordinate(-20.0f, 20.0f), unit(-1.0f, 1.0f);
    std::uniform_int_distribution<int32_t> degrees(-20, 200), radius(0, 30), height(-4, 4);
    for (int32_t i = 0; i < 20000; ++i) {
      const Range r{static_cast<int16_t>(radius(random)), static_cast<int16_t>(degrees(random)),
                    static_cast<int8_t>(-height(random) - 1), static_cast<int8_t>(height(random) + 1)};
      const float4 from{coordinate(random), coordinate(random), coordinate(random), 0.0f};
      // Facings mostly within a half turn, some beyond a whole one.
      const float facing = i % 8 == 0 ? unit(random) * 40.0f : unit(random) * 3.1415927f;
      float4 to{from.x + coordinate(random), from.y + unit(random) * 5.0f, from.z + coordinate(random), 0.0f};
      check(from, to, facing, r);
      // Right at an edge of the sector (and at the back, a half turn off),
      // where only the exact angle can tell.
      const float half = static_cast<float>(r.halfAngle) * (3.1415927f / 180.0f);
      const float side = i % 2 == 0 ? 1.0f : -1.0f;
      for (float edge : {facing + side * half, facing + 3.1415927f}) {
        for (float nudge : {0.0f, 1e-7f, -1e-7f, 1e-5f, -1e-5f, 3e-3f, -3e-3f}) {
          const float angle = edge + nudge;
          const float distance = std::fabs(coordinate(random)) * 0.5f;
          to = float4{from.x + distance * std::sin(angle), to.y, from.z + distance * std::cos(angle), 0.0f};
          check(from, to, facing, r);
        }
      }
    }
  }
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  const float4 origin{0.0f, 0.0f, 0.0f, 0.0f};
  for (const float4& to : {origin, float4{-0.0f, 0.0f, -1.0f, 0.0f}, float4{0.0f, 0.0f, -1.0f, 0.0f},
                           float4{nan, 0.0f, 1.0f, 0.0f}, float4{1.0f, nan, 1.0f, 0.0f}, float4{inf, 0.0f, 1.0f, 0.0f},
                           float4{1.0f, 0.0f, -inf, 0.0f}}) {
    for (float facing : {0.0f, 3.1415927f, -3.1415927f, nan, inf})
      for (int16_t degrees : {int16_t{0}, int16_t{45}, int16_t{179}, int16_t{180}, int16_t{360}})
        check(origin, to, facing, Range{10, degrees, -2, 3});
  }
  EXPECT_EQ(differ, 0) << "of " << checked;
}

TEST_F(RangeScene, SectorFollowsTheFacingOrTheTurnTarget) {
  placeTarget(5.0f, 0.0f, 0.0f); // due +x: yaw pi/2
  EXPECT_FALSE(self.checkHitRange(&target, false, nullptr, false));
  self.yaw = 1.5707964f;
  EXPECT_TRUE(self.checkHitRange(&target, false, nullptr, false));
  // A turn back to +z: the alternate facing looks there, the facing still here.
  self.turnRequested = 1;
  self.turnTargetAngle = 0.0f;
  EXPECT_TRUE(self.checkHitRange(&target, false, nullptr, false));
  EXPECT_FALSE(self.checkHitRange(&target, false, nullptr, true));
}

// Condition 70 keeps a target out of hit range from the other side only;
// 71 does the same for the reach.
TEST_F(RangeScene, ExclusionConditionsHoldForTheOtherSideOnly) {
  placeTarget(0.0f, 0.0f, 5.0f);
  struct Case {
    int32_t condition;
    int32_t targetSide;
    bool hit;
    bool reach;
  } cases[] = {
      {0, 2, true, true},   {70, 2, false, true}, {70, 1, true, true},
      {71, 2, true, false}, {71, 1, true, true},
  };
  for (const Case& c : cases) {
    CChrBase* cell = nullptr;
    CTestChr other{&cell, 0x00030003u};
    other.withSide(c.targetSide);
    other.position = target.position;
    if (c.condition != 0)
      other.withCondition(c.condition);
    EXPECT_EQ(self.checkHitRange(&other, false, nullptr, false), c.hit) << c.condition << " side " << c.targetSide;
    EXPECT_EQ(self.checkReach(&other, nullptr), c.reach) << c.condition << " side " << c.targetSide;
  }
}

// A target with condition 176 (177 for the second forms) widens the radius by
// its revision 284 (285) for that one test.
TEST_F(RangeScene, WideningRevisesACopyOfTheRecord) {
  placeTarget(0.0f, 0.0f, 12.0f);
  EXPECT_FALSE(self.checkHitRange(&target, false, nullptr, false));
  EXPECT_FALSE(self.checkReach(&target, nullptr));

  carryRevision(target, 176, 2.5f, 0.0f);
  // 10 + 2.5 = 12.5 truncates to 12: the target at 12 is inside.
  EXPECT_TRUE(self.checkHitRange(&target, false, nullptr, false));
  EXPECT_TRUE(self.checkReach(&target, nullptr));
  EXPECT_FALSE(self.checkHitRangeOther2(&target, false, nullptr, false));
  EXPECT_FALSE(self.checkReachOther2(&target, nullptr));
  EXPECT_EQ(self.rangeRecords[0].radius, 10);
  EXPECT_EQ(self.rangeRecords[1].radius, 10);

  target.buff.clearAll();
  target.buff.rebuildConditions();
  carryRevision(target, 177, 2.0f, 0.0f);
  EXPECT_TRUE(self.checkHitRangeOther2(&target, false, nullptr, false));
  EXPECT_TRUE(self.checkReachOther2(&target, nullptr));
  EXPECT_FALSE(self.checkHitRangeOther(&target, false, nullptr, false));
  EXPECT_FALSE(self.checkReachOther(&target, nullptr));

  // Without the condition the next test sees the table's radius again.
  target.buff.clearAll();
  target.buff.rebuildConditions();
  EXPECT_FALSE(self.checkHitRangeOther2(&target, false, nullptr, false));
  EXPECT_FALSE(self.checkReachOther2(&target, nullptr));
}

TEST_F(RangeScene, RevisionOfTheRadius) {
  struct Case {
    float value;
    float percent;
    int16_t radius;
  } cases[] = {
      {0.0f, 0.0f, 10}, {2.9f, 0.0f, 12}, {0.0f, 50.0f, 15}, {-13.0f, 0.0f, -3}, {0.0f, -101.0f, 0}, {5.0f, 10.0f, 16},
  };
  for (const Case& c : cases) {
    CChrBase* cell = nullptr;
    CTestChr other{&cell, 0x00030003u};
    carryRevision(other, 176, c.value, c.percent);
    Range out{};
    EXPECT_EQ(self.reviseRangeByTarget(&other, &out, kTable)->radius, c.radius) << c.value << " " << c.percent;
    EXPECT_EQ(out.halfAngle, kTable.halfAngle);
    EXPECT_EQ(self.reviseRangeByTarget2(&other, &out, kTable)->radius, 10);
  }
}

TEST_F(RangeScene, MissingRecordsAndTargetsAnswerFalse) {
  placeTarget(0.0f, 0.0f, 1.0f);
  EXPECT_FALSE(self.checkHitRange(nullptr, false, nullptr, false));
  EXPECT_FALSE(self.checkReach(nullptr, nullptr));
  self.rangeRecordsSet = 0;
  EXPECT_EQ(self.getRangeRecord(CChrBase::kRangeKindHit), nullptr);
  EXPECT_EQ(self.getRangeRecord(3), nullptr);
  EXPECT_FALSE(self.checkHitRange(&target, false, nullptr, false));
  EXPECT_FALSE(self.checkReach(&target, nullptr));
  // A given record stands in for the missing table.
  EXPECT_TRUE(self.checkHitRange(&target, false, &kTable, false));
  EXPECT_TRUE(self.checkReach(&target, &kTable));
}

// The reach is a circle with a height band: the angle does not count.
TEST_F(RangeScene, ReachIgnoresTheFacing) {
  struct Case {
    float4 at;
    bool inside;
  } cases[] = {
      {{0.0f, 0.0f, -10.0f, 0.0f}, true},
      {{6.0f, 0.0f, -8.0f, 0.0f}, true},
      {{6.0f, 0.0f, -8.1f, 0.0f}, false},
      {{0.0f, 3.0f, -1.0f, 0.0f}, true},
      {{0.0f, 3.2f, -1.0f, 0.0f}, false},
      {{0.0f, -2.2f, -1.0f, 0.0f}, false},
  };
  target.withSide(1);
  for (const Case& c : cases) {
    placeTarget(c.at.x, c.at.y, c.at.z);
    EXPECT_EQ(self.checkReach(&target, nullptr), c.inside) << c.at.x << " " << c.at.y << " " << c.at.z;
  }
}

struct SightScene : RangeScene {
  PhysicsTestWorld world;
  PhysicsWorld* previous = nullptr;
  CHR_DATA_ENTRY entry{};
  void SetUp() override {
    RangeScene::SetUp();
    previous = installPhysicsWorld(&world);
    entry.charaId = static_cast<uint16_t>(self.getCharaId());
    bindChrDataEntries(&entry, 1);
  }
  void TearDown() override {
    bindChrDataEntries(nullptr, 0);
    installPhysicsWorld(previous);
  }
};

TEST_F(SightScene, AWallBetweenBlocksOnlyWhenSightIsAskedAndAllowed) {
  world.addBox(float4{-2.0f, -1.0f, 4.0f, 0.0f}, float4{2.0f, 5.0f, 4.5f, 0.0f});
  placeTarget(0.0f, 0.0f, 8.0f);
  struct Case {
    uint8_t dataAllows;
    bool askSight;
    bool inside;
  } cases[] = {{1, false, true}, {1, true, false}, {0, true, true}};
  for (const Case& c : cases) {
    entry.lineOfSight = c.dataAllows;
    EXPECT_EQ(self.checkHitRange(&target, c.askSight, nullptr, false), c.inside)
        << int(c.dataAllows) << " " << c.askSight;
  }
  // Beside the wall the ray is clear.
  placeTarget(5.5f, 0.0f, 8.0f);
  entry.lineOfSight = 1;
  EXPECT_TRUE(self.checkHitRange(&target, true, nullptr, false));
}

TEST_F(SightScene, TheRayUsesTheSidesFilter) {
  placeTarget(0.0f, 0.0f, 8.0f);
  world.queries.clear();
  EXPECT_TRUE(self.checkHitRange(&target, true, nullptr, false));
  ASSERT_FALSE(world.queries.empty());
  const int32_t expected = self.getCollisionFilter(0) == 4 ? 22 : 23;
  EXPECT_EQ(world.queries.back().filter, expected);
  EXPECT_FALSE(world.queries.back().sphere);
}
} // namespace
