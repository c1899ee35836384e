#include <gtest/gtest.h>

#include <cmath>

#include "game/battle/atk_casts.h"
#include "game/battle/map_cast_physics.h"
#include "game/character/chr_base.h"
#include "game/character/chr_controller.h"
#include "game/character/chr_param.h"
#include "game/character/testsupport/cell_chr.h"
#include "game/map/physics_test_world.h"

namespace {
constexpr float kPi = 3.1415927f;
const float4 kNoFilter{-1.0f, 0.0f, 0.0f, 0.0f};

// A character of a humanoid body: one cylinder of radius 0.5 and height 1.5
// standing at its position (front offset 0.5).
struct BodyChr : CCellChr {
  explicit BodyChr(uint16_t id) : CCellChr(id) {
    humanModel = true;
    setting = &record;
  }
  void setKind(uint8_t kind) { record.bytes[20] = kind; }
  void setCategory(uint8_t category) { record.bytes[141] = category; }
  CHR_PARAM_SETTING record{};
};

class LockingController final : public CChrControllerBase {
public:
  LockingController() : CChrControllerBase(kKindNpc) {}
  const CChrLockOnRecord* getLockOnRecord() const override { return &lockOn; }
  CChrLockOnRecord lockOn;
};

TEST(BodyReach, RayAgainstTheBodyCylinder) {
  BodyChr body(1);
  struct Case {
    const char* name;
    float4 start;
    float4 direction;
    float4 range;
    bool hits;
    float nearZ;
    float farZ;
  } cases[] = {
      {"through the middle", {0.0f, 0.75f, -3.0f, 0.0f}, {0.0f, 0.0f, 1.0f, 0.0f}, kNoFilter, true, -0.5f, 0.5f},
      {"from the centre", {0.0f, 0.75f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f, 0.0f}, kNoFilter, true, 0.5f, 0.5f},
      {"grazing the rim", {0.5f, 0.0f, -3.0f, 0.0f}, {0.0f, 0.0f, 1.0f, 0.0f}, kNoFilter, true, 0.0f, 0.0f},
      {"beside it", {2.0f, 0.0f, -3.0f, 0.0f}, {0.0f, 0.0f, 1.0f, 0.0f}, kNoFilter, false, 0.0f, 0.0f},
      {"pointing away", {0.0f, 0.0f, 3.0f, 0.0f}, {0.0f, 0.0f, 1.0f, 0.0f}, kNoFilter, false, 0.0f, 0.0f},
      {"zero direction", {0.0f, 0.0f, -3.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 0.0f}, kNoFilter, false, 0.0f, 0.0f},
      {"far above, filtered", {0.0f, 5.0f, -3.0f, 0.0f}, {0.0f, 0.0f, 1.0f, 0.0f}, {1.0f, 0, 0, 0}, false, 0.0f, 0.0f},
      {"far above, band wide enough", {0.0f, 5.0f, -3.0f, 0.0f}, {0.0f, 0.0f, 1.0f, 0.0f}, {7.0f, 0, 0, 0}, true,
       -0.5f, 0.5f},
      {"far above, no filter", {0.0f, 5.0f, -3.0f, 0.0f}, {0.0f, 0.0f, 1.0f, 0.0f}, kNoFilter, true, -0.5f, 0.5f},
  };
  for (const Case& c : cases) {
    float4 nearPoint{}, farPoint{};
    EXPECT_EQ(body.intersectRayWithBody(c.start, c.direction, &nearPoint, &farPoint, c.range), c.hits) << c.name;
    if (!c.hits)
      continue;
    EXPECT_NEAR(nearPoint.z, c.nearZ, 1e-5f) << c.name;
    EXPECT_NEAR(farPoint.z, c.farZ, 1e-5f) << c.name;
    EXPECT_EQ(nearPoint.y, c.start.y) << c.name;
  }
}

TEST(BodyReach, ReachToTheBodyEdge) {
  BodyChr self(1), target(2), carrier(3);
  target.position = float4{0.0f, 0.0f, 5.0f, 0.0f};
  EXPECT_NEAR(self.getBodyReach(&target), 0.5f, 1e-6f);
  EXPECT_NEAR(self.getBodyReach(nullptr), 0.5f, 1e-6f);

  // A wide body without the humanoid front offset: its own radius.
  self.humanModel = false;
  self.modelBodyRadius = 2.0f;
  EXPECT_NEAR(self.getBodyReach(&target), 2.0f, 1e-6f);
  EXPECT_NEAR(self.getBodyReachAlong(float4{1.0f, 0.0f, 0.0f, 0.0f}), 2.0f, 1e-6f);

  // Straight above: no ground direction, reach 0.
  target.position = float4{0.0f, 4.0f, 0.0f, 0.0f};
  EXPECT_EQ(self.getBodyReach(&target), 0.0f);

  // Kind 100 reaches 6.5 whatever its cylinders; a carried character takes
  // its carrier's reach.
  self.setKind(100);
  EXPECT_EQ(self.getBodyReach(&target), 6.5f);
  self.setKind(0);
  carrier.setKind(100);
  self.attachTargetBone.attached = 1;
  self.attachTargetBone.linked = carrier.handle();
  EXPECT_EQ(self.getBodyReach(&target), 6.5f);
  EXPECT_NE(self.getBodyReachAlong(float4{1.0f, 0.0f, 0.0f, 0.0f}), 6.5f);
}

TEST(BodyReach, SegmentAgainstTheNearEdge) {
  BodyChr body(1);
  const float4 from{0.0f, 0.0f, -3.0f, 0.0f};
  struct Case {
    const char* name;
    float4 to;
    bool reaches;
  } cases[] = {
      {"ends just before the near edge", {0.0f, 0.0f, -0.51f, 0.0f}, false},
      {"ends at the near edge", {0.0f, 0.0f, -0.5f, 0.0f}, true},
      {"ends past it", {0.0f, 0.0f, -0.49f, 0.0f}, true},
      {"passes beside", {2.0f, 0.0f, 3.0f, 0.0f}, false},
      {"no ground direction", {0.0f, 3.0f, -3.0f, 0.0f}, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(body.segmentReachesBody(from, c.to), c.reaches) << c.name;
}

TEST(BodyReach, WeightedDistanceOfHoveringFliers) {
  struct Case {
    const char* name;
    uint8_t category;
    uint8_t hoverState; // 0xFF: hover status idle
    float expected;
  } cases[] = {
      {"flier hovering", 6, 1, 19.89f}, {"last flying category", 11, 0, 19.89f},
      {"flier landed", 6, 2, 109.0f},   {"flier not hovering", 6, 0xFF, 109.0f},
      {"walker hovering", 5, 1, 109.0f}, {"past the flying categories", 12, 1, 109.0f},
  };
  for (const Case& c : cases) {
    BodyChr self(1), other(2);
    other.position = float4{3.0f, 10.0f, 0.0f, 0.0f};
    other.setCategory(c.category);
    if (c.hoverState != 0xFF)
      other.hoverStatus.forceStatus(c.hoverState, 0, other);
    EXPECT_NEAR(self.getWeightedDistanceSq(&other), c.expected, 1e-4f) << c.name;
  }
}

struct PlaceScene : ::testing::Test {
  PhysicsTestWorld world;
  PhysicsWorld* previousWorld = nullptr;
  CastPhysics* previousCasts = nullptr;
  BodyChr self{1};
  BodyChr other{2};

  void SetUp() override {
    previousWorld = installPhysicsWorld(&world);
    previousCasts = castPhysics();
    setCastPhysics(mapCastPhysics());
    self.position = float4{5.0f, 0.0f, 0.0f, 0.0f};
  }
  void TearDown() override {
    setCastPhysics(previousCasts);
    installPhysicsWorld(previousWorld);
  }
};

TEST_F(PlaceScene, GroundedReferencePoint) {
  self.position = float4{0.0f, 0.0f, 0.0f, 0.0f};
  world.addPlane(-50.0f, -50.0f, 50.0f, 50.0f, -5.0f, 0.0f, 0.0f);
  struct Case {
    const char* name;
    float y;
    bool snap;
    uint8_t kind;
    float4 expected;
  } cases[] = {
      {"as it stands", 0.0f, false, 0, {0.0f, 0.2f, 0.0f, 0.0f}},
      {"snapped to the ground below", 0.0f, true, 0, {0.0f, -4.8f, 0.0f, 0.0f}},
      {"ground 20 or more below", 15.0f, true, 0, {0.0f, 15.2f, 0.0f, 0.0f}},
      {"a huge body looks ahead", 0.0f, false, 100, {3.0f, 0.2f, 0.0f, 0.0f}},
  };
  self.yaw = kPi / 2.0f;
  for (const Case& c : cases) {
    self.position.y = c.y;
    self.setKind(c.kind);
    float4 out{};
    self.getGroundedReferencePoint(&out, c.snap);
    EXPECT_NEAR(out.x, c.expected.x, 1e-5f) << c.name;
    EXPECT_NEAR(out.y, c.expected.y, 1e-5f) << c.name;
    EXPECT_NEAR(out.z, c.expected.z, 1e-5f) << c.name;
  }
}

// In the open the point lies beyond other's body edge at the angle, with the
// offset turned along; the warp keeps to other's height.
TEST_F(PlaceScene, OpenGroundAtAnAngle) {
  struct Case {
    float angle;
    float4 offset;
    float4 expected;
  } cases[] = {
      {0.0f, {0.0f, 0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.5f, 0.0f}},
      {kPi / 2.0f, {0.0f, 0.0f, 1.0f, 0.0f}, {1.5f, 0.0f, 0.0f, 0.0f}},
      {kPi, {1.0f, 0.0f, 0.0f, 0.0f}, {-1.0f, 0.0f, -0.5f, 0.0f}},
  };
  for (const Case& c : cases) {
    self.warpPending = 0;
    self.placeBesideCharacter(&other, c.angle, c.offset, false, 0, 0, 0);
    ASSERT_EQ(self.warpPending, 1) << c.angle;
    EXPECT_NEAR(self.warpPosition.x, c.expected.x, 1e-5f) << c.angle;
    EXPECT_NEAR(self.warpPosition.y, c.expected.y, 1e-5f) << c.angle;
    EXPECT_NEAR(self.warpPosition.z, c.expected.z, 1e-5f) << c.angle;
  }
  EXPECT_EQ(self.warpGroundFit.flags, 6);
  EXPECT_EQ(self.warpGroundFit.stepLimit, 3.0f);
  EXPECT_EQ(self.warpGroundFit.baseHeight, 0.0f);
}

TEST_F(PlaceScene, TurnsTowardOtherWhenAsked) {
  self.placeBesideCharacter(&other, kPi / 2.0f, float4{0.0f, 0.0f, 1.0f, 0.0f}, true, 0, 0, 0);
  EXPECT_EQ(self.turnRequested, 1);
  EXPECT_NEAR(self.turnTargetAngle, -kPi / 2.0f, 1e-5f);
  EXPECT_EQ(self.turnSpeed, kPi);
}

TEST_F(PlaceScene, LockOnPointAndYawTakeOverTheReference) {
  LockingController controller;
  controller.lockOn.state = CChrLockOnRecord::kLocked;
  controller.lockOn.valid = 1;
  controller.lockOn.point = float4{10.0f, 0.0f, 10.0f, 0.0f};
  controller.lockOn.rotation = float4{0.0f, kPi / 2.0f, 0.0f, 0.0f};
  self.controller = &controller;
  // The lock-on point lies outside other's body: the edge is the front offset away.
  self.placeBesideCharacter(&other, 0.0f, float4{0.0f, 0.0f, 1.0f, 0.0f}, false, 0, 0, 0);
  self.controller = nullptr;
  ASSERT_EQ(self.warpPending, 1);
  EXPECT_NEAR(self.warpPosition.x, 11.5f, 1e-5f);
  EXPECT_NEAR(self.warpPosition.z, 10.0f, 1e-5f);
}

// A wall between other and the candidate stops the body sweep: the point is
// the stop pulled back toward other by half this character's radius.
TEST_F(PlaceScene, BlockedSurroundingsPullTheCandidateBack) {
  world.addBox(float4{-3.0f, -1.0f, 1.0f, 0.0f}, float4{3.0f, 5.0f, 1.2f, 0.0f});
  self.placeBesideCharacter(&other, 0.0f, float4{0.0f, 0.0f, 1.0f, 0.0f}, false, 0, 0, 0);
  ASSERT_EQ(self.warpPending, 1);
  EXPECT_NEAR(self.warpPosition.x, 0.0f, 1e-5f);
  EXPECT_NEAR(self.warpPosition.z, 1.0f - self.getCollisionRadius() * 0.5f, 1e-4f);
}

// A low block under the candidate: the sweep passes above it, the low cast
// hits it near the candidate, which moves onto its top, nudged off the floor.
TEST_F(PlaceScene, LowBlockAtTheCandidateLiftsItOntoTheTop) {
  world.addBox(float4{-3.0f, -1.0f, 1.2f, 0.0f}, float4{3.0f, 0.2f, 2.0f, 0.0f});
  self.placeBesideCharacter(&other, 0.0f, float4{0.0f, 0.0f, 1.0f, 0.0f}, false, 0, 0, 0);
  ASSERT_EQ(self.warpPending, 1);
  EXPECT_NEAR(self.warpPosition.y, 0.215f, 1e-4f);
  EXPECT_GT(self.warpPosition.z, 1.2f);
  EXPECT_LT(self.warpPosition.z, 1.51f);
}

TEST_F(PlaceScene, NothingWithoutOtherOrItsCarrier) {
  self.placeBesideCharacter(nullptr, 0.0f, float4{}, true, 0, 0, 0);
  EXPECT_EQ(self.warpPending, 0);
  other.attachTargetBone.attached = 1; // carried, the carrier handle empty
  self.placeBesideCharacter(&other, 0.0f, float4{}, true, 0, 0, 0);
  EXPECT_EQ(self.warpPending, 0);
  EXPECT_EQ(self.turnRequested, 0);

  // A carried character is placed beside its carrier.
  BodyChr carrier(3);
  carrier.position = float4{-10.0f, 0.0f, 0.0f, 0.0f};
  other.attachTargetBone.linked = carrier.handle();
  self.placeBesideCharacter(&other, 0.0f, float4{0.0f, 0.0f, 1.0f, 0.0f}, false, 0, 0, 0);
  ASSERT_EQ(self.warpPending, 1);
  EXPECT_NEAR(self.warpPosition.x, -10.0f, 1e-5f);
  EXPECT_NEAR(self.warpPosition.z, 1.5f, 1e-5f);
}
} // namespace
