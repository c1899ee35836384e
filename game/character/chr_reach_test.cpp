#include <gtest/gtest.h>

#include <cmath>

#include "game/character/chr_base.h"
#include "game/character/chr_static.h"
#include "game/character/testsupport/test_chr.h"
#include "game/map/physics_test_world.h"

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
