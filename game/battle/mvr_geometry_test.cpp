#include "game/battle/mvr_geometry.h"

#include <cmath>
#include <cstring>

#include <gtest/gtest.h>

namespace {

struct Mover {
  float4 pos;
  float yaw;
  float4 getPosition() const { return pos; }
  float getAngle() const { return yaw; }
};

TEST(MvrGeometry, YawsToPointsAndObjects) {
  const Mover m{{1, 0, 1, 0}, 0.5f};
  EXPECT_EQ(0.0f, getRelativeYawToPoint(m, {1, 25, 1, 0}));  // straight above
  EXPECT_NEAR(1.5707964f - 0.5f, getRelativeYawToPoint(m, {3, 0, 1, 0}), 1e-6f);
  EXPECT_NEAR(1.5707964f, getYawToPoint(m, {3, 0, 1, 0}), 1e-6f);
  // Behind and to the left wraps into -pi..pi.
  const Mover facingBack{{0, 0, 0, 0}, 3.0f};
  EXPECT_NEAR(-1.5707964f - 3.0f + 6.2831853f, getRelativeYawToPoint(facingBack, {-1, 0, 0, 0}), 1e-5f);
  const Mover other{{1, 0, -4, 0}, 0.0f};
  EXPECT_NEAR(3.1415927f, std::fabs(getYawToObject(m, &other)), 1e-6f);
  EXPECT_EQ(0.0f, getYawToObject(m, static_cast<const Mover*>(nullptr)));
  EXPECT_EQ(0.0f, getRelativeYawToObject(m, static_cast<const Mover*>(nullptr)));
  EXPECT_EQ(0.0f, getVectorYaw({0, 5, 0, 0}));
  EXPECT_NEAR(-1.5707964f, vecYawAngle({-2, 0, 0, 0}), 1e-6f);
}

TEST(MvrGeometry, Distances) {
  const Mover a{{0, 10, 0, 0}, 0.0f};
  const Mover b{{3, -7, 4, 0}, 0.0f};
  EXPECT_NEAR(5.0f, xzDistanceBetween(a, &b), 1e-6f);
  EXPECT_EQ(0.0f, xzDistanceToObject(a, {0, 99, 0, 0}));
  EXPECT_EQ(0.0f, xzDistanceBetween(a, static_cast<const Mover*>(nullptr)));
  EXPECT_NEAR(25.0f + 289.0f, distanceSqBetween(a, &b), 1e-3f);
  EXPECT_EQ(0.0f, distanceSqBetween(a, static_cast<const Mover*>(nullptr)));
  EXPECT_TRUE(isWithin(a, {0, 10, 1.9f, 0}, 2.0f));
  EXPECT_FALSE(isWithin(a, {0, 10, 2.0f, 0}, 2.0f));
  EXPECT_TRUE(isAboveLimit(Mover{{10000, 0, 0, 0}, 0}));
  EXPECT_FALSE(isAboveLimit(Mover{{9990, 0, 0, 0}, 0}));
  const float4 front = pointInFront(Mover{{1, 2, 3, 0}, 0.0f}, 1.5707964f, 2.0f);
  EXPECT_NEAR(3.0f, front.x, 1e-6f);
  EXPECT_NEAR(3.0f, front.z, 1e-6f);
  EXPECT_EQ(2.0f, front.y);
}

TEST(MvrGeometry, SmallHelpers) {
  EXPECT_TRUE(isBetween(5, 10, 1));
  EXPECT_TRUE(isBetween(10, 10, 1));
  EXPECT_FALSE(isBetween(11, 1, 10));
  EXPECT_NEAR(0.5f, clampYawStep(0.0f, 0.5f, 2.0f), 0.0f);
  EXPECT_NEAR(-0.3f, clampYawStep(3.0f, 1.0f, 2.7f), 1e-6f);
  EXPECT_NEAR(0.28318548f, clampYawStep(3.0f, 1.0f, -3.0f), 1e-5f);  // across the wrap
  EXPECT_TRUE(xzEqualWithin({1, 0, 2, 0}, {1.00005f, 50, 2, 0}));
  EXPECT_FALSE(xzEqualWithin({1, 0, 2, 0}, {1, 0, 2.0002f, 0}));
  const float4 mask = laneEquals(3.0f, {3, 0, 0, 0});
  uint32_t bits;
  std::memcpy(&bits, &mask.w, sizeof bits);
  EXPECT_EQ(0xffffffffu, bits);
  float4 acc{1, 1, 1, 1};
  EXPECT_EQ(3.0f, vec4Add(acc, {2, 2, 2, 2}).z);
  const mat34 r = mat34RotationYOf({1.5707964f, 0, 0, 0});
  const float4 turned = mat34TransformDir(r, {0, 0, 1, 0});
  EXPECT_NEAR(1.0f, turned.x, 1e-6f);
  EXPECT_EQ(1.0f, upVector().y);
}

TEST(MvrGeometry, RotationFromDirection) {
  const float4 dirs[] = {{1, 0, 0, 0}, {0, 3, 0, 0}, {1, 1, 1, 0}, {0, 0, -2, 0}, {0, 0, 5, 0}};
  for (const float4& d : dirs) {
    mat44 m;
    matrixFromQuaternionTranslation(&m, rotationFromDirection(d), {0, 0, 0, 0});
    const float4 n = normalize3Exact(d);
    EXPECT_NEAR(n.x, m.rows[2].x, 1e-5f);  // +Z row turned onto the direction
    EXPECT_NEAR(n.y, m.rows[2].y, 1e-5f);
    EXPECT_NEAR(n.z, m.rows[2].z, 1e-5f);
    matrixFromQuaternionTranslation(&m, rotationFromDirectionY(d), {0, 0, 0, 0});
    EXPECT_NEAR(n.x, m.rows[1].x, 1e-5f);
    EXPECT_NEAR(n.y, m.rows[1].y, 1e-5f);
    EXPECT_NEAR(n.z, m.rows[1].z, 1e-5f);
  }
  const float4 none = rotationFromDirection({0, 0, 0, 0});
  EXPECT_EQ(1.0f, none.w);
}

} // namespace

namespace {

struct Body {
  float4 pos;
  float yaw;
  float width;
  bool playing = false;
  int32_t skill = 0;
  float4 getPosition() const { return pos; }
  float getAngle() const { return yaw; }
  float getBodyWidth() const { return width; }
  bool isPlayingSkillAction() const { return playing; }
  int32_t getPlayingSkillId() const { return skill; }
};

TEST(MvrGeometry, GapBetweenBodies) {
  const Body a{{0, 0, 0, 0}, 0.0f, 1.0f};
  const Body b{{3, 7, 4, 0}, 0.0f, 2.0f};
  EXPECT_NEAR(25.0f + 49.0f - 9.0f, gapSqBetween(a, &b), 1e-4f);
  const Body touching{{0, 0, 2, 0}, 0.0f, 2.0f};
  EXPECT_LT(gapSqBetween(a, &touching), 0.0f) << "overlapping bodies";
  EXPECT_EQ(gapSqBetween(a, static_cast<const Body*>(nullptr)), 0.0f);
}

TEST(MvrGeometry, OffsetPositionTurnsByTheChosenYaw) {
  const float halfPi = 1.5707964f;
  const Body obj{{10, 1, 20, 0}, halfPi, 0.0f};
  const float4 ahead{0, 0, 2, 0};
  struct Case {
    const char* name;
    OffsetYaw mode;
    float given;
    float4 point;
    float pitch, lift;
    float4 want;
  };
  const Case cases[] = {
      {"object's yaw (facing +x)", OffsetYaw::Object, 0.0f, {}, 0.0f, 0.0f, {12, 1, 20, 0}},
      {"given yaw 0 (facing +z)", OffsetYaw::Given, 0.0f, {}, 0.0f, 0.0f, {10, 1, 22, 0}},
      {"toward a point at -z", OffsetYaw::TowardPoint, 0.0f, {10, 0, 5, 0}, 0.0f, 0.0f, {10, 1, 18, 0}},
      {"lift", OffsetYaw::Given, 0.0f, {}, 0.0f, 3.0f, {10, 4, 22, 0}},
      {"pitched straight up", OffsetYaw::Given, 0.0f, {}, halfPi, 0.0f, {10, 3, 20, 0}},
  };
  for (const Case& c : cases) {
    const float4 p = offsetPosition(obj, ahead, c.mode, c.given, c.point, c.pitch, c.lift);
    EXPECT_NEAR(p.x, c.want.x, 1e-4f) << c.name;
    EXPECT_NEAR(p.y, c.want.y, 1e-4f) << c.name;
    EXPECT_NEAR(p.z, c.want.z, 1e-4f) << c.name;
  }
  // x is the facing's right: at yaw 0 (facing +z) that is +x.
  const float4 right = offsetPosition(obj, {1, 0, 0, 0}, OffsetYaw::Given, 0.0f, {});
  EXPECT_NEAR(right.x, 11.0f, 1e-5f);
}

TEST(MvrGeometry, MoverPositionTellsWhetherXzMoved) {
  MoverPosition rec;
  setMoverPosition(&rec, {1, 2, 3, 0}, 0.5f);
  EXPECT_EQ(rec.xzChanged, 1);
  setMoverPosition(&rec, {1, 9, 3, 0}, 0.7f);
  EXPECT_EQ(rec.xzChanged, 0) << "height only";
  EXPECT_EQ(rec.position.y, 9.0f);
  EXPECT_EQ(rec.value, 0.7f);
  setMoverPosition(&rec, {1, 9, 3.5f, 0}, 0.7f);
  EXPECT_EQ(rec.xzChanged, 1);
}

TEST(MvrGeometry, SkillNumberOnlyWhilePlaying) {
  Body chr{{}, 0.0f, 0.0f, false, 0x12345};
  uint16_t out = 7;
  EXPECT_EQ(getSkillNo(chr, &out), 0);
  EXPECT_EQ(out, 0);
  chr.playing = true;
  EXPECT_EQ(getSkillNo(chr, &out), 0x2345);
}

} // namespace
