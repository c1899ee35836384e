// The camera controller component and its fly controller: moving along and
// across the view, turning with wrapped angles, looking at a point (with the
// up reference for a point straight above), following a target through the
// follow camera, and giving back a link on destruction.
#include "engine/gameplay/camera_controller_component.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/physics/physics_objects.h"
#include "engine/scene/world_matrix.h"
#include "platform/physics/physics.h"

namespace Radad::PGameplay {
namespace {

struct Rows {
  float m[4][4];
};

Rows rowsOf(const PWorldMatrixController& c) {
  Rows r;
  c.getMatrix(r.m);
  return r;
}

TEST(FlyController, MovesAgainstZAndAcrossXAndY) {
  PWorldMatrixFlyController c;
  // Z axis tilted to (0, 0.6, 0.8).
  const float start[4][4] = {{1, 0, 0, 0}, {0, 0.8f, -0.6f, 0}, {0, 0.6f, 0.8f, 0}, {1, 2, 3, 1}};
  c.setMatrix(start);
  c.moveForward(5.0f);
  Rows r = rowsOf(c);
  EXPECT_NEAR(r.m[3][0], 1.0f, 1e-5f);
  EXPECT_NEAR(r.m[3][1], -1.0f, 1e-5f);
  EXPECT_NEAR(r.m[3][2], -1.0f, 1e-5f);
  c.movePerpendicular(2.0f, 5.0f);
  r = rowsOf(c);
  EXPECT_NEAR(r.m[3][0], 3.0f, 1e-5f);
  EXPECT_NEAR(r.m[3][1], 3.0f, 1e-5f);
  EXPECT_NEAR(r.m[3][2], -4.0f, 1e-5f);
  EXPECT_NEAR(r.m[2][2], 0.8f, 1e-6f) << "moving keeps the axes";
}

TEST(FlyController, RotateWrapsThePitchIntoOneTurn) {
  struct Case {
    float yaw, pitch;  // the turn asked for
    float z[3];        // the z axis afterwards, from identity
  } const cases[] = {
      {0.5f, 0.0f, {std::sin(0.5f), 0.0f, std::cos(0.5f)}},
      {0.0f, 0.3f, {0.0f, std::sin(-0.3f), std::cos(-0.3f)}},  // pitch 0 - 0.3 wraps to 2 pi - 0.3
      {0.0f, -7.0f, {0.0f, std::sin(7.0f - 6.2831855f), std::cos(7.0f - 6.2831855f)}},  // past 2 pi
  };
  for (const Case& k : cases) {
    PWorldMatrixFlyController c;
    c.rotate(k.yaw, k.pitch);
    const Rows r = rowsOf(c);
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(r.m[2][i], k.z[i], 1e-5f) << k.yaw << " " << k.pitch << " lane " << i;
    }
    // X stays level; Y is Z x X.
    EXPECT_NEAR(r.m[0][1], 0.0f, 1e-6f);
    EXPECT_NEAR(r.m[1][1], std::cos(std::asin(k.z[1])), 1e-5f);
    EXPECT_EQ(r.m[3][0], 0.0f);
  }
}

TEST(FlyController, LookAtAPointStraightAboveUsesZAsUp) {
  PWorldMatrixFlyController c;
  const float above[3] = {0.0f, 10.0f, 0.0f};
  c.lookAt(above);
  Rows r = rowsOf(c);
  // Z = normalise(T - p) = (0, -1, 0); X = (0, 0, 1) x Z = (1, 0, 0); Y = Z x X.
  EXPECT_NEAR(r.m[2][1], -1.0f, 1e-6f);
  EXPECT_NEAR(r.m[0][0], 1.0f, 1e-6f);
  EXPECT_NEAR(r.m[1][2], 1.0f, 1e-6f);
  // An ordinary point uses (0, 1, 0).
  const float ahead[3] = {0.0f, 0.0f, -4.0f};
  c.lookAt(ahead);
  r = rowsOf(c);
  EXPECT_NEAR(r.m[2][2], 1.0f, 1e-6f);
  EXPECT_NEAR(r.m[0][0], 1.0f, 1e-6f);
  EXPECT_NEAR(r.m[1][1], 1.0f, 1e-6f);
  const float there[3] = {4.0f, 5.0f, 6.0f};
  c.setPosition(there);
  r = rowsOf(c);
  EXPECT_EQ(r.m[3][1], 5.0f);
  EXPECT_NEAR(r.m[2][2], 1.0f, 1e-6f);
}

TEST(FlyController, ResetTouchesOnlyTheWorkingCopy) {
  PWorldMatrixFlyController c;
  const float moved[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {7, 0, 0, 1}};
  c.setMatrix(moved);
  c.m_workMatrix.m_elements[12] = 9.0f;
  c.reset();
  EXPECT_EQ(c.m_workMatrix.m_elements[12], 0.0f);
  EXPECT_EQ(rowsOf(c).m[3][0], 7.0f);
}

TEST(CameraController, FollowPlacesTheControllerBehindTheTargetAndLooksAtIt) {
  PPhysics::PPhysicsWorld physics;
  ASSERT_EQ(kResultOk, physics.createHavokWorld());
  PCameraControllerComponent c;
  c.m_followPhysics.m_world = &physics;
  c.m_followPhysics.m_distance = 4.0f;
  c.m_followPhysics.m_height = 0.0f;
  PWorldMatrix target;
  target.m_matrix[2][0] = 10.0f;  // at (10, 0, 0), its z axis (0, 0, 1)
  c.setFollowTarget(&target);
  EXPECT_EQ(c.getFollowTarget(), &target);
  c.updateFollow(0.1f);
  Rows r = rowsOf(c.m_controller);
  EXPECT_NEAR(r.m[3][0], 10.0f, 1e-5f);
  EXPECT_NEAR(r.m[3][2], 4.0f, 1e-5f);
  EXPECT_NEAR(r.m[2][2], 1.0f, 1e-5f) << "Z points from the target to the eye";
  EXPECT_EQ(c.m_followPhysics.m_referenceDirection[2], 1.0f);
}

TEST(CameraController, WithoutAPhysicsWorldTheEyeStaysWhereItWas) {
  PCameraControllerComponent c;
  PWorldMatrix target;
  target.m_matrix[2][0] = 10.0f;
  c.setFollowTarget(&target);
  c.m_followPhysics.m_eyePosition[1] = 3.0f;
  c.updateFollow(0.1f);
  const Rows r = rowsOf(c.m_controller);
  EXPECT_EQ(r.m[3][0], 0.0f);
  EXPECT_EQ(r.m[3][1], 3.0f);
  EXPECT_EQ(c.m_followPhysics.update(target.position(), 0.1f), kResultMissing);
}

TEST(CameraController, InjectedHitsPullTheEyeIn) {
  Platform::Physics::RecordingBackend backend;
  Platform::Physics::ScopedBackend scope(backend);
  PPhysics::PPhysicsWorld physics;
  ASSERT_EQ(kResultOk, physics.createHavokWorld());
  PPhysics::PPhysicsCharacterCamera camera;
  camera.m_world = &physics;
  camera.m_height = 0.0f;
  const float at[3] = {0.0f, 0.0f, 0.0f};
  ASSERT_EQ(kResultOk, camera.update(at, 0.1f));
  EXPECT_EQ(backend.m_raysCast, PPhysics::PPhysicsCharacterCamera::kRayCount);
  EXPECT_NEAR(camera.m_eyePosition[2], 4.0f, 1e-5f);
  backend.m_rayHitFraction = 0.5f;
  camera.m_smoothing = 1000.0f;  // no lag
  ASSERT_EQ(kResultOk, camera.update(at, 0.1f));
  EXPECT_NEAR(camera.m_eyePosition[2], 2.0f, 1e-5f);
  camera.m_smoothing = 5.0f;  // half of the way in 0.1 s
  backend.m_rayHitFraction = -1.0f;
  ASSERT_EQ(kResultOk, camera.update(at, 0.1f));
  EXPECT_NEAR(camera.m_eyePosition[2], 3.0f, 1e-5f);
}

TEST(CameraController, DestructionGivesBackALinkStillHeld) {
  PWorldMatrixController previous;
  PWorldMatrixController* slot = &previous;
  PCameraControllerLink link;
  {
    PCameraControllerComponent c;
    slot = &c.m_controller;
    link = {&slot, &previous};
    c.m_link = &link;
  }
  EXPECT_EQ(slot, &previous);
  // A slot that moved on to another controller is left alone.
  PWorldMatrixController other;
  {
    PCameraControllerComponent c;
    slot = &other;
    link = {&slot, &previous};
    c.m_link = &link;
  }
  EXPECT_EQ(slot, &other);
}

TEST(CameraController, AValueCopyCopiesNothing) {
  PCameraControllerComponent a;
  PCameraControllerComponent b;
  PWorldMatrix target;
  a.setFollowTarget(&target);
  a.m_isMainCamera = true;
  b = a;
  EXPECT_EQ(b.getFollowTarget(), nullptr);
  EXPECT_FALSE(b.m_isMainCamera);
}

} // namespace
} // namespace Radad::PGameplay
