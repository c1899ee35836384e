#include "game/character/chr_move_program.h"

#include <gtest/gtest.h>

#include <cmath>

#include "game/character/chr_move_target.h"
#include "game/character/chr_turn_curve.h"
#include "game/character/testsupport/test_chr.h"
#include "system/ui/ui_curve.h"

namespace {

constexpr float kPi = 3.14159265358979f;

void expectNear(const float4& got, const float4& want, float tol = 1e-5f) {
  EXPECT_NEAR(got.x, want.x, tol);
  EXPECT_NEAR(got.y, want.y, tol);
  EXPECT_NEAR(got.z, want.z, tol);
}

// A directed move of speed 1 from the origin toward (0, 0, 10) (ten frames).
MOVE_TARGET_DATA directedAhead(float stopDistance, float arrival) {
  MOVE_TARGET_DATA r;
  MOVE_DIRECTED_DESC d;
  d.target = float4{0, 0, 10, 0};
  d.speed = 1.0f;
  d.stopDistance = stopDistance;
  d.arrivalDistance = arrival;
  setupMoveDirected(r, float4{}, 0.0f, d);
  return r;
}

TEST(MoveProgramTest, EasingKinds) {
  struct Case {
    uint8_t kind;
    float x, want;
  };
  const Case cases[] = {{0, 0.3f, 0.3f},  {4, 0.3f, 0.3f},  {1, 0.0f, 0.0f}, {1, 1.0f, 1.0f},
                        {2, 0.0f, 0.0f},  {2, 1.0f, 1.0f},  {3, 0.0f, 0.0f}, {3, 1.0f, 1.0f},
                        {1, 0.5f, 1.0f - std::cos(kPi / 4)}, {2, 0.5f, std::sin(kPi / 4)}, {3, 0.5f, 0.5f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << int(c.kind) << " x " << c.x);
    EXPECT_NEAR(applyEasing(c.kind, c.x), c.want, 1e-6f);
  }
  // The ends are exact.
  for (uint8_t k = 1; k <= 3; ++k)
    EXPECT_EQ(applyEasing(k, 1.0f), 1.0f);
}

TEST(MoveProgramTest, KindZeroLeavesTheOutput) {
  MOVE_TARGET_DATA r;
  initMoveTarget(r);
  float4 out{1, 2, 3, 4};
  EXPECT_FALSE(updateMoveTarget(&out, r, 1.0f));
  EXPECT_EQ(out, (float4{1, 2, 3, 4}));
}

TEST(MoveProgramTest, ResetKeepsRotationOriginAndArcByte) {
  MOVE_TARGET_DATA r;
  r.rotationOrigin = float4{1, 2, 3, 4};
  r.verticalArc = 1;
  r.kind = 7;
  r.endReason = 5;
  r.startPosition = float4{9, 9, 9, 9};
  initMoveTarget(r);
  EXPECT_EQ(r.rotationOrigin, (float4{1, 2, 3, 4}));
  EXPECT_EQ(r.verticalArc, 1);
  EXPECT_EQ(r.factor, 0.5f);
  EXPECT_EQ(r.kind, 0);
  EXPECT_EQ(r.endReason, 0);
  EXPECT_EQ(r.startPosition, float4{});
}

TEST(MoveProgramTest, EndTimeEndsWithoutComputingAPosition) {
  MOVE_TARGET_DATA r;
  MOVE_CIRCLE_DESC d;
  d.centre = float4{0, 0, 0, 0};
  d.duration = 10.0f;
  d.arcLength = kPi;  // a half turn on the unit circle
  setupMoveCircle(r, float4{1, 0, 0, 0}, 0.0f, d);
  float4 out{1, 0, 0, 0};
  ASSERT_TRUE(updateMoveTarget(&out, r, 5.0f));
  expectNear(out, float4{0, 0, -1, 0});  // a quarter of the way round
  out = float4{7, 0, 7, 0};
  EXPECT_TRUE(updateMoveTarget(&out, r, 5.0f));
  EXPECT_EQ(out, (float4{7, 0, 7, 0}));  // not computed: the program ends first
  EXPECT_EQ(r.kind, 0);
  EXPECT_EQ(r.endReason, MOVE_TARGET_DATA::kEndTime);
}

TEST(MoveProgramTest, CircleWithDurationZeroLandsAtOnce) {
  MOVE_TARGET_DATA r;
  MOVE_CIRCLE_DESC d;
  d.centre = float4{0, 5, 0, 0};
  d.arcLength = kPi / 2.0f;
  setupMoveCircle(r, float4{1, 0, 0, 0}, 0.0f, d);
  EXPECT_NEAR(r.yaw, kPi / 2.0f, 1e-6f);
  expectNear(r.endPosition, float4{0, 0, -1, 0});
  float4 out{1, 3, 0, 0};
  EXPECT_TRUE(updateMoveTarget(&out, r, 1.0f));
  expectNear(out, float4{0, 3, -1, 0});  // the height stays the owner's
  EXPECT_EQ(r.endReason, MOVE_TARGET_DATA::kEndTime);
}

TEST(MoveProgramTest, CircleEndPointWrapsButYawDoesNot) {
  MOVE_TARGET_DATA r;
  MOVE_CIRCLE_DESC d;
  d.arcLength = 3.0f * kPi;  // one and a half turns of the unit circle
  d.duration = 30.0f;
  setupMoveCircle(r, float4{1, 0, 0, 0}, 0.0f, d);
  EXPECT_NEAR(r.yaw, 3.0f * kPi, 1e-5f);
  expectNear(r.endPosition, float4{-1, 0, 0, 0}, 1e-5f);
}

TEST(MoveProgramTest, DirectedBelowMinimumSpeedStays) {
  MOVE_TARGET_DATA r;
  MOVE_DIRECTED_DESC d;
  d.target = float4{5, 0, 5, 0};
  d.speed = 0.00005f;
  d.yaw = 7.0f;
  setupMoveDirected(r, float4{1, 2, 3, 0}, 0.0f, d);
  EXPECT_EQ(r.duration, 0.0f);
  EXPECT_EQ(r.endTime, 0.0f);
  EXPECT_EQ(r.endPosition, (float4{1, 2, 3, 0}));
  EXPECT_NEAR(r.yaw, 7.0f - 2.0f * kPi, 1e-6f);
  EXPECT_EQ(r.flags, 0x11);
  EXPECT_EQ(r.horizontalArrival, 1);
  d.arrivalDistance = 1.0f;
  setupMoveDirected(r, float4{}, 0.0f, d);
  EXPECT_EQ(r.flags, 0xF1);
}

TEST(MoveProgramTest, StopDistanceAndArrivalEnd) {
  struct Case {
    const char* name;
    float stop, arrival;
    int32_t frames;
    uint16_t reason;
    float lastZ;
  };
  const Case cases[] = {{"stop distance", 3.0f, 0.0f, 3, MOVE_TARGET_DATA::kEndStopDistance, 3.0f},
                        {"arrival", 100.0f, 2.0f, 8, MOVE_TARGET_DATA::kEndArrival, 8.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MOVE_TARGET_DATA r = directedAhead(c.stop, c.arrival);
    float4 out{};
    int32_t frames = 0;
    while (r.kind != 0 && frames < 30) {
      out.y = 1.5f;
      ASSERT_TRUE(updateMoveTarget(&out, r, 1.0f));
      ++frames;
    }
    EXPECT_EQ(frames, c.frames);
    EXPECT_EQ(r.endReason, c.reason);
    EXPECT_NEAR(out.z, c.lastZ, 1e-5f);
    EXPECT_EQ(out.y, 1.5f);
  }
}

TEST(MoveProgramTest, ArcHeights) {
  struct Case {
    const char* name;
    float endHeight, apex;
    float atHalf, atEnd;
  };
  const Case cases[] = {{"level", 0.0f, 4.0f, 4.0f, 0.0f},
                        {"higher end", 2.0f, 4.0f, -1.0f, 2.0f},
                        {"sinking", -2.0f, 4.0f, -1.0f, -2.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MOVE_TARGET_DATA r;
    MOVE_ARC_DESC d;
    d.endPosition = float4{0, 0, 10, 0};
    d.endHeight = c.endHeight;
    d.apexHeight = c.apex;
    d.duration = 10.0f;
    setupMoveArc(r, float4{0, 1, 0, 0}, 0.0f, d);
    EXPECT_EQ(r.flags, 0x81);
    float4 out{0, 1, 0, 0};
    updateMoveTarget(&out, r, 5.0f);
    if (c.atHalf >= 0.0f) {
      EXPECT_NEAR(out.y, 1.0f + c.atHalf, 1e-4f);
    }
    EXPECT_NEAR(out.z, 5.0f, 1e-5f);
    if (c.endHeight < 0.0f) {
      EXPECT_EQ(r.acceleration, 0.0f);
      EXPECT_EQ(r.initialSpeed, c.endHeight / 10.0f);
      EXPECT_NEAR(out.y, 1.0f + c.endHeight / 2.0f, 1e-6f);
    }
    // The last frame: the time end (flag 0x01) fires before a position.
    const float h = r.startPosition.y + r.initialSpeed * 10.0f + r.acceleration * 100.0f / 2.0f;
    EXPECT_NEAR(h, 1.0f + c.atEnd, 1e-4f);
  }
  // The apex of the raised arc is still the apex height.
  MOVE_TARGET_DATA r;
  MOVE_ARC_DESC d;
  d.endHeight = 2.0f;
  d.apexHeight = 4.0f;
  d.duration = 10.0f;
  setupMoveArc(r, float4{}, 0.0f, d);
  const float tApex = -r.initialSpeed / r.acceleration;
  EXPECT_NEAR(r.initialSpeed * tApex + r.acceleration * tApex * tApex / 2.0f, 4.0f, 1e-4f);
}

// The evaluator's arc is the plain lerp along the ground and the parabola in
// height, frame after frame.
TEST(MoveProgramTest, ArcMatchesThePlainLerpAndParabola) {
  MOVE_TARGET_DATA r;
  MOVE_ARC_DESC d;
  d.endPosition = float4{7, 0, 31, 0};
  d.endHeight = 1.5f;
  d.apexHeight = 3.0f;
  d.duration = 90.0f;
  const float4 start{1, 2, 3, 0};
  setupMoveArc(r, start, 0.0f, d);
  const MOVE_TARGET_DATA plain = r;
  float4 out{};
  for (int32_t f = 1; f < 90; ++f) {
    ASSERT_TRUE(updateMoveTarget(&out, r, 1.0f));
    const float e = static_cast<float>(f), p = e / plain.duration;
    EXPECT_EQ(out.x, start.x + p * (plain.endPosition.x - start.x));
    EXPECT_EQ(out.z, start.z + p * (plain.endPosition.z - start.z));
    EXPECT_EQ(out.y, start.y + plain.initialSpeed * e + plain.acceleration * e * e / 2.0f);
  }
}

TEST(MoveProgramTest, DegenerateArcsGiveIeeeResults) {
  MOVE_TARGET_DATA r;
  MOVE_ARC_DESC d;
  d.apexHeight = 4.0f;  // duration 0
  setupMoveArc(r, float4{}, 0.0f, d);
  EXPECT_TRUE(std::isinf(r.acceleration));
  EXPECT_TRUE(std::isnan(r.initialSpeed));
  d.duration = 10.0f;
  d.apexHeight = 0.0f;
  d.endHeight = 1.0f;  // e = 0 and g = 0 / 0
  setupMoveArc(r, float4{}, 0.0f, d);
  EXPECT_TRUE(std::isnan(r.acceleration));
  EXPECT_TRUE(std::isnan(r.initialSpeed));
}

TEST(MoveProgramTest, AcceleratedSnapsToTheEnd) {
  MOVE_TARGET_DATA r;
  MOVE_ACCEL_DESC d;
  d.endPosition = float4{0, 3, 10, 0};
  d.initialSpeed = 1.0f;
  setupMoveAccelerated(r, float4{}, 0.0f, d);
  EXPECT_EQ(r.endTime, 10.0f);
  EXPECT_EQ(r.duration, 0.0f);
  float4 out{};
  updateMoveTarget(&out, r, 4.0f);
  expectNear(out, float4{0, 0, 4, 0});
  EXPECT_EQ(r.snapAtEnd, 1);
  updateMoveTarget(&out, r, 6.0f);
  expectNear(out, float4{0, 0, 10, 0});  // the end point, the owner's height
  EXPECT_EQ(r.endReason, MOVE_TARGET_DATA::kEndTime);
}

TEST(MoveProgramTest, LaunchKinds) {
  struct Case {
    uint8_t rotate, curve, homing;
    uint8_t kind;
    uint16_t flags;
  };
  const Case cases[] = {{0, 0, 0, 7, 0x01}, {1, 1, 1, 10, 0x01}, {0, 1, 1, 9, 0x01}, {0, 0, 1, 8, 0x11}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.kind));
    MOVE_TARGET_DATA r;
    MOVE_LAUNCH_DESC d;
    d.distance = 10.0f;
    d.rise = 2.0f;
    d.pitch = kPi / 6.0f;
    d.yaw = kPi / 2.0f;
    d.windowStart = 3.7f;
    d.windowEnd = 9.9f;
    d.rotate = c.rotate;
    d.curve = c.curve;
    d.homing = c.homing;
    setupMoveLaunch(r, float4{1, 0, 0, 0}, 0.0f, d);
    EXPECT_EQ(r.kind, c.kind);
    EXPECT_EQ(r.source, 12);
    EXPECT_EQ(r.flags, c.flags);
    EXPECT_EQ(r.heightOwned, 1);
    EXPECT_NEAR(r.pitch, -kPi / 6.0f, 1e-6f);
    // A positive pitch lifts; the rise adds to the height.
    expectNear(r.endPosition, float4{1 + 10 * std::cos(kPi / 6), 5 + 2, 0, 0}, 1e-5f);
    EXPECT_NEAR(std::sqrt(r.direction.x * r.direction.x + r.direction.y * r.direction.y +
                          r.direction.z * r.direction.z), 1.0f, 1e-6f);
    if (c.kind == 8) {
      EXPECT_EQ(r.homingWindowStart, 3);
      EXPECT_EQ(r.homingWindowEnd, 9);
    }
  }
}

TEST(MoveProgramTest, CurvePastTheEndGoesStraightOn) {
  MOVE_TARGET_DATA r;
  MOVE_LAUNCH_DESC d;
  d.distance = 10.0f;
  d.duration = 10.0f;
  d.endTime = 20.0f;
  d.curve = 1;
  d.curveControl = float4{3, 0, 5, 0};
  setupMoveLaunch(r, float4{}, 0.0f, d);
  float4 q1, q99;
  catmullRomThroughThree(&q1, r.startPosition, r.curveControl, r.endPosition, 1.0f);
  catmullRomThroughThree(&q99, r.startPosition, r.curveControl, r.endPosition, 0.99f);
  float4 out{};
  updateMoveTarget(&out, r, 5.0f);
  EXPECT_EQ(r.curveProgress, 0.5f);
  updateMoveTarget(&out, r, 10.0f);  // progress 1.5
  EXPECT_EQ(r.curveProgress, 1.5f);
  expectNear(out, float4{q1.x + 50 * (q1.x - q99.x), q1.y + 50 * (q1.y - q99.y), q1.z + 50 * (q1.z - q99.z), 0},
             1e-4f);
}

TEST(MoveProgramTest, CatmullRomThroughThree) {
  const float4 a{0, 0, 0, 0}, b{3, 0, 0, 0}, c{3, 0, 1, 0};
  float4 out;
  catmullRomThroughThree(&out, a, b, c, 0.0f);
  expectNear(out, a);
  catmullRomThroughThree(&out, a, b, c, 0.75f);  // the chord split: 3 of 4
  expectNear(out, b);
  catmullRomThroughThree(&out, a, b, c, 1.0f);
  expectNear(out, c);
  catmullRomThroughThree(&out, b, b, b, 0.5f);
  expectNear(out, b);
  catmullRomThroughThree(&out, a, a, c, 0.5f);  // a zero first chord
  EXPECT_TRUE(std::isfinite(out.x) && std::isfinite(out.z));
}

TEST(MoveProgramTest, RotatedDisplacementFromItsOrigin) {
  MOVE_TARGET_DATA r;
  r.rotationOrigin = float4{5, 0, 5, 0};
  MOVE_LAUNCH_DESC d;
  d.distance = 4.0f;
  d.duration = 8.0f;
  d.endTime = 20.0f;
  d.yaw = kPi / 2.0f;
  d.rotate = 1;
  setupMoveLaunch(r, float4{}, 0.0f, d);
  float4 out{};
  updateMoveTarget(&out, r, 4.0f);
  expectNear(out, float4{7, 0, 5, 0});
  updateMoveTarget(&out, r, 8.0f);  // past progress 1 it stays at the full length
  expectNear(out, float4{9, 0, 5, 0});
}

// A homing launch from the origin along +z: ten frames of step 1, turn rate 0.1.
MOVE_TARGET_DATA homingLaunch(float windowStart, float windowEnd) {
  MOVE_TARGET_DATA r;
  MOVE_LAUNCH_DESC d;
  d.distance = 10.0f;
  d.duration = 10.0f;
  d.endTime = 20.0f;
  d.stopDistance = 100.0f;
  d.turnRate = 0.1f;
  d.windowStart = windowStart;
  d.windowEnd = windowEnd;
  d.homing = 1;
  setupMoveLaunch(r, float4{}, 0.0f, d);
  return r;
}

// The owner's part of homing: the resume point follows the output and the
// yaw and pitch offsets take each frame's change.
void ownerStep(MOVE_TARGET_DATA& r, const float4& out) {
  r.homingResume = out;
  r.homingYawOffset += r.homingYawChange;
  r.homingPitchOffset += r.homingPitchChange;
}

TEST(MoveProgramTest, HomingTracks) {
  for (const uint8_t kind : {uint8_t{4}, uint8_t{8}}) {
    SCOPED_TRACE(int(kind));
    MOVE_TARGET_DATA r;
    if (kind == 4) {
      MOVE_DIRECTED_DESC d;
      d.target = float4{0, 0, 10, 0};
      d.speed = 1.0f;
      d.stopDistance = 100.0f;
      d.turnRate = 0.1f;
      d.windowEnd = 5;
      setupMoveDirected(r, float4{}, 0.0f, d);
    } else {
      r = homingLaunch(0.0f, 5.0f);
    }
    // Aim to the right of the path.
    r.homingStartTarget = r.homingTarget = float4{10, 0, 10, 0};
    float4 out{};
    float4 want{};
    for (int32_t frame = 1; frame <= 3; ++frame) {
      ASSERT_TRUE(updateMoveTarget(&out, r, 1.0f));
      const float heading = 0.1f * static_cast<float>(frame);
      want = float4{want.x + std::sin(heading), 0, want.z + std::cos(heading), 0};
      expectNear(out, want, 1e-5f);
      EXPECT_NEAR(r.homingYawChange, 0.1f, 1e-6f);
      ownerStep(r, out);
    }
    // The correction is the homed point less the plain path point (0, 0, 3).
    expectNear(r.homingCorrection, float4{want.x, 0, want.z - 3.0f, 0}, 1e-5f);
  }
}

TEST(MoveProgramTest, HomingOutsideTheWindow) {
  // Kind 8 after the window continues along the stored direction.
  MOVE_TARGET_DATA r = homingLaunch(5.0f, 6.0f);
  r.offsetB = float4{0, 1, 0, 0};
  r.homingResume = float4{2, 1, 2, 0};  // includes offset B
  r.direction = float4{1, 0, 0, 0};
  float4 out{};
  updateMoveTarget(&out, r, 2.0f);  // two whole frames of step 1
  expectNear(out, float4{4, 1, 2, 0});
  // Kind 4 with a turn rate outside the window: the plain path plus the homing offset.
  MOVE_TARGET_DATA g = directedAhead(100.0f, 0.0f);
  g.turnRate = 0.1f;
  g.homingWindowStart = 5;
  g.homingWindowEnd = 6;
  g.homingOffset = float4{1, 0, 0, 0};
  g.offsetA = float4{0, 0, 1, 0};
  out = float4{};
  updateMoveTarget(&out, g, 2.0f);
  expectNear(out, float4{1, 0, 3, 0});
}

TEST(MoveProgramTest, Quaternions) {
  for (const float a : {0.0f, 0.5f, -2.0f, 3.0f}) {
    const float4 q = quatFromYaw(a);
    EXPECT_EQ(q.x, 0.0f);
    EXPECT_EQ(q.z, 0.0f);
    expectNear(quatRotateVector(q, float4{0, 0, 1, 7}), float4{std::sin(a), 0, std::cos(a), 0});
    EXPECT_EQ(quatRotateVector(q, float4{0, 2, 0, 7}).w, 7.0f);
    expectNear(quatRotateVector(q, float4{0, 2, 0, 0}), float4{0, 2, 0, 0});
  }
}

TEST(SimpleMoveTest, SetUpForms) {
  CChrBase* cell = nullptr;
  CTestChr chr(&cell, 1);
  chr.position = float4{1, 2, 3, 0};
  // Facing plus the offset 0.5 points along +x.
  chr.yaw = kPi / 2.0f - 0.5f;
  struct Case {
    uint8_t kind;
    float speed, distance, time;
    float4 end;
    float duration, angle;
  };
  const float4 point{1, 2, 7, 0};
  const Case cases[] = {
      {1, 2.0f, 4.0f, 9.0f, {5, 2, 3, 0}, 2.0f, kPi / 2},
      {1, 0.00005f, 4.0f, 9.0f, {1, 2, 3, 0}, 0.0f, kPi / 2},
      {2, 2.0f, 0.0f, 9.0f, point, 2.0f, kPi / 2 - 0.5f},
      {2, 0.0f, 0.0f, 9.0f, point, 0.0f, kPi / 2 - 0.5f},
      {3, 2.0f, 0.0f, 3.0f, {7, 2, 3, 0}, 3.0f, kPi / 2},
      {4, 0.0f, 4.0f, 6.0f, {5, 2, 3, 0}, 6.0f, kPi / 2},
      {5, 0.0f, 0.0f, 6.0f, point, 6.0f, kPi / 2 - 0.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << int(c.kind) << " speed " << c.speed);
    SIMPLE_MOVE_DESC d;
    d.kind = c.kind;
    d.speed = c.speed;
    d.distance = c.distance;
    d.time = c.time;
    d.point = point;
    d.easing = 2;
    d.angleOffset = 0.5f;
    CChrTimedMove r;
    r.centre = float4{9, 9, 9, 9};
    int32_t code = -1;
    EXPECT_EQ(setupSimpleMove(&code, r, &d, &chr, 1.5f), 0);
    EXPECT_EQ(code, 0);
    expectNear(r.end, c.end, 1e-5f);
    EXPECT_NEAR(r.duration, c.duration, 1e-6f);
    EXPECT_NEAR(r.angle, c.angle, 1e-6f);
    EXPECT_EQ(r.kind, CChrTimedMove::kKindStraight);
    EXPECT_EQ(r.easing, 2);
    EXPECT_EQ(r.elapsed, 1.5f);
    EXPECT_EQ(r.centre, float4{});
    EXPECT_EQ(r.current, chr.position);
  }
  // Refusals leave the record alone.
  CChrTimedMove r;
  SIMPLE_MOVE_DESC bad;
  bad.kind = 6;
  int32_t code = -1;
  EXPECT_EQ(setupSimpleMove(&code, r, &bad, &chr, 0.0f), 10);
  bad.kind = 1;
  bad.format = 2;
  EXPECT_EQ(setupSimpleMove(&code, r, &bad, &chr, 0.0f), 10);
  EXPECT_EQ(setupSimpleMove(&code, r, nullptr, &chr, 0.0f), 10);
  bad.format = 1;
  EXPECT_EQ(setupSimpleMove(&code, r, &bad, nullptr, 0.0f), 10);
  EXPECT_EQ(code, 10);
  EXPECT_EQ(r.kind, 0);
}

TEST(SimpleMoveTest, StraightAndRotatedUpdates) {
  CChrTimedMove r;
  r.start = float4{0, 0, 0, 0};
  r.end = float4{4, 0, 0, 0};
  r.duration = 4.0f;
  r.kind = CChrTimedMove::kKindStraight;
  r.easing = 3;
  float4 out{};
  int32_t code = -1;
  EXPECT_EQ(updateSimpleMove(&code, &out, r, 2.0f), kSimpleMoveRunning);
  expectNear(out, float4{2, 0, 0, 0});  // halfway on the slow-start-and-end curve
  EXPECT_EQ(updateSimpleMove(&code, &out, r, 2.0f), kSimpleMoveFinished);
  EXPECT_EQ(out, r.end);
  EXPECT_EQ(r.kind, 0);
  EXPECT_EQ(r.elapsed, 4.0f);
  // Kind 2 turns the start about the centre.
  r = CChrTimedMove{};
  r.start = float4{1, 0, 0, 0};
  r.angle = kPi;
  r.duration = 2.0f;
  r.kind = CChrTimedMove::kKindRotate;
  EXPECT_EQ(updateSimpleMove(&code, &out, r, 1.0f), kSimpleMoveRunning);
  expectNear(out, float4{0, 0, -1, 0});
  EXPECT_EQ(r.current, out);
}

TEST(SetupTurnTest, RatesAndCopies) {
  struct Case {
    const char* name;
    uint8_t variant, kind, direction;
    float start, end, duration;
    int32_t code;
    float stored;
  };
  const Case cases[] = {
      {"copy", 14, 11, 0, 0.5f, 2.0f, 8.0f, 0, 8.0f},
      {"direction 1, +1", 13, 11, 1, 0.0f, 1.0f, 4.0f, 0, 0.25f},
      {"direction 0, -1", 13, 11, 0, 1.0f, 0.0f, 4.0f, 0, 0.25f},
      {"direction 0, +1 as it is", 13, 11, 0, 0.0f, 1.0f, 4.0f, 0, 0.25f},
      {"shorter way", 13, 11, 2, 3.0f, -3.0f, 1.0f, 0, 2.0f * kPi - 6.0f},
      {"direction 1, +4 not wrapped", 13, 11, 0, 0.0f, 4.0f, 1.0f, 0, 4.0f},
      {"duration below 0.0001", 13, 11, 2, 0.0f, 1.0f, 0.00005f, 0, 0.0f},
      {"wrong format", 13, 12, 0, 0.0f, 1.0f, 1.0f, 10, -1.0f},
      {"wrong kind", 12, 11, 0, 0.0f, 1.0f, 1.0f, 10, -1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CChrTurnCurve curve;
    curve.duration = -1.0f;
    CChrCurveRequest request;
    request.variant = c.variant;
    request.kind = c.kind;
    request.direction = c.direction;
    request.start = c.start;
    request.end = c.end;
    request.duration = c.duration;
    request.easing = 3;
    int32_t code = -5;
    EXPECT_EQ(setupTurn(&code, curve, request, 2.0f), c.code);
    EXPECT_EQ(code, c.code);
    EXPECT_NEAR(curve.duration, c.stored, 1e-5f);
    if (c.code == 0) {
      EXPECT_EQ(curve.start, c.start);
      EXPECT_EQ(curve.end, c.end);
      EXPECT_EQ(curve.elapsed, 2.0f);
      EXPECT_EQ(curve.easing, 3);
      EXPECT_EQ(curve.direction, c.direction);
    }
  }
}

}  // namespace
