#include "game/battle/atk_casts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "game/battle/map_cast_physics.h"
#include "game/battle/testsupport/atk_obj_stub.h"
#include "game/map/game_camera.h"
#include "game/map/physics_test_world.h"
#include "system/math/math_helpers.h"

namespace {
constexpr float kPi = std::numbers::pi_v<float>;

float4 v(float x, float y, float z) { return float4{x, y, z, 1.0f}; }

void expectNear(const float4& expected, const float4& actual) {
  EXPECT_NEAR(expected.x, actual.x, 1e-4f);
  EXPECT_NEAR(expected.y, actual.y, 1e-4f);
  EXPECT_NEAR(expected.z, actual.z, 1e-4f);
}

class CastObject final : public CAtkObjStub {
public:
  float4 getPosition() const override { return position; }
  float getAngle() const override { return yaw; }
  float getFrontOffset() const override { return 0.8f; }
  int32_t getCollisionFilter(int32_t) const override { return 7; }
  float4 position = v(1.0f, 0.0f, 2.0f);
  float yaw = 0.0f;
};

// The casts go through the map's physics world (a test world, empty until a
// test adds shapes; it logs every query).
class CastTest : public ::testing::Test {
protected:
  void SetUp() override {
    previous = installPhysicsWorld(&world);
    setCastPhysics(mapCastPhysics());
  }
  void TearDown() override {
    setCastPhysics(nullptr);
    mapCastPhysics()->shared = false;
    installPhysicsWorld(previous);
  }
  // A flat ground at height y all round the origin.
  void groundAt(PhysicsTestWorld& w, float y) { w.addPlane(-50, -50, 50, 50, y, 0, 0); }
  PhysicsTestWorld world;
  PhysicsWorld* previous = nullptr;
};
} // namespace

TEST_F(CastTest, SphereCastConventions) {
  struct Case {
    const char* name;
    float4 from, to;
    float radius, height, lift, pullBack;
    float radiusSeen;
    float4 start, end;
  };
  const Case cases[] = {
      {"defaults for radius and height", v(0, 0, 0), v(0, 0, 4), kCastNoValue, kCastNoValue, 0, 0, 0.5f, v(0, 0.25f, 0),
       v(0, 0.25f, 4)},
      {"height 1, lift 0 raises by 0.5", v(0, 1, 0), v(3, 1, 0), 2.0f, 1.0f, 0, 0, 2.0f, v(0, 1.5f, 0), v(3, 1.5f, 0)},
      {"lift adds to the half height", v(0, 0, 0), v(0, 0, 4), 1.0f, 1.0f, 1.0f, 0, 1.0f, v(0, 1.5f, 0),
       v(0, 1.5f, 4)},
      {"pull-back moves the end toward the start", v(0, 0, 0), v(0, 0, 4), 1.0f, 0.0f, 0, 1.0f, 1.0f, v(0, 0, 0),
       v(0, 0, 3)},
      {"a pull-back longer than the segment passes the start", v(0, 0, 0), v(0, 0, 1), 1.0f, 0.0f, 0, 3.0f, 1.0f,
       v(0, 0, 0), v(0, 0, -2)},
      {"a zero segment pulls back along +z", v(2, 0, 2), v(2, 0, 2), 1.0f, 0.0f, 0, 1.0f, 1.0f, v(2, 0, 2),
       v(2, 0, 1)},
      {"a tiny pull-back is ignored", v(0, 0, 0), v(0, 0, 4), 1.0f, 0.0f, 0, 0.00005f, 1.0f, v(0, 0, 0), v(0, 0, 4)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Ground at the height the cast starts from: the sphere touches it at once.
    PhysicsTestWorld local;
    groundAt(local, c.start.y);
    installPhysicsWorld(&local);
    float4 point, normal;
    EXPECT_TRUE(castSphereBetween(&point, &normal, c.from, c.to, c.radius, c.height, c.lift, c.pullBack, 3));
    ASSERT_EQ(1u, local.queries.size());
    EXPECT_TRUE(local.queries[0].sphere);
    EXPECT_FLOAT_EQ(c.radiusSeen, local.queries[0].radius);
    EXPECT_EQ(3, local.queries[0].filter);
    expectNear(c.start, local.queries[0].from);
    expectNear(c.end, local.queries[0].to);
    expectNear(c.start, point);
    EXPECT_FLOAT_EQ(1.0f, normal.y);
    installPhysicsWorld(&world);
  }
}

TEST_F(CastTest, MissesAndMissingWorld) {
  float4 point{9, 9, 9, 9}, normal{9, 9, 9, 9};
  EXPECT_FALSE(castSphereBetween(&point, &normal, v(0, 0, 0), v(0, 0, 1), 1, 1, 0, 0, 0));
  EXPECT_FALSE(castSphereBetween(nullptr, nullptr, v(0, 0, 0), v(0, 0, 1), 1, 1, 0, 0, 0));
  mapCastPhysics()->shared = true; // a shared world is cast under its mutex
  groundAt(world, 0.0f);
  EXPECT_TRUE(castSphereBetween(nullptr, nullptr, v(0, 0, 0), v(0, 0, 1), 1, 1, 0, 0, 0));
  EXPECT_TRUE(mapCastPhysics()->mutex.try_lock());
  mapCastPhysics()->mutex.unlock();

  setCastPhysics(nullptr);
  EXPECT_FALSE(castSphereBetween(&point, &normal, v(0, 0, 0), v(0, 0, 1), 1, 1, 0, 0, 0));
  EXPECT_EQ(0.0f, point.x);
  EXPECT_EQ(0.0f, normal.y);
  EXPECT_FALSE(castRayBetween(&point, v(0, 0, 0), v(0, 0, 1), 0, 0, 0));
}

TEST_F(CastTest, RayCastLiftsAndPullsBack) {
  // A wall whose face lies exactly at the pulled-back end.
  world.addBox(v(3, -1, -1), v(4, 1, 1));
  float4 point;
  EXPECT_TRUE(castRayBetween(&point, v(0, 0, 0), v(4, 0, 0), 0.5f, 1.0f, 9));
  ASSERT_EQ(1u, world.queries.size());
  EXPECT_FALSE(world.queries[0].sphere);
  EXPECT_EQ(9, world.queries[0].filter);
  expectNear(v(0, 0.5f, 0), world.queries[0].from);
  expectNear(v(3, 0.5f, 0), world.queries[0].to);
  expectNear(v(3, 0.5f, 0), point);
  // Pulled back a little further, the ray stops short of the wall.
  EXPECT_FALSE(castRayBetween(&point, v(0, 0, 0), v(4, 0, 0), 0.5f, 1.1f, 9));
}

TEST_F(CastTest, BulletsAndCharactersCastAgainstOneWorld) {
  // The same query through the attack objects' casts and through the map's
  // functions lands on the same point of the shared fixture.
  buildPhysicsFixture(world);
  float4 point, normal;
  ASSERT_TRUE(castSphereBetween(&point, &normal, v(0, 1, 0), v(-10, 1, 0), 0.5f, 0.0f, 0.0f, 0.0f, 4));
  PhysicsHit hit;
  ASSERT_TRUE(physicsCastSphere(0.5f, v(0, 1, 0), v(-10, 1, 0), 4, &hit));
  expectNear(hit.point, point);
  expectNear(v(PhysicsFixture::kWallX1, 1, 0), point);
  EXPECT_FLOAT_EQ(1.0f, normal.x);
  EXPECT_EQ(PhysicsFixture::kWallSurface,
            mapCastPhysics()->castSphere(0.5f, v(0, 1, 0), v(-10, 1, 0), &point, &normal, 4));
  EXPECT_EQ(-1, mapCastPhysics()->castSphere(0.5f, v(0, 1, 0), v(1, 1, 0), &point, &normal, 4));
  EXPECT_TRUE(castRayBetween(&point, v(3, 5, 0), v(3, -5, 0), 0.0f, 0.0f, 4));
  expectNear(v(3, PhysicsFixture::kStepTop, 0), point);
}

TEST_F(CastTest, ObjectCasts) {
  CastObject obj;
  groundAt(world, 0.0f);
  world.addPlane(1.5f, 1.5f, 2.5f, 2.5f, 1.0f, 0, 0);  // a ledge at height 1 where the offset cast starts
  float4 point;
  EXPECT_TRUE(obj.castSphereTo(&point, v(1, 0, 6), kCastNoValue, 0.0f, 0.0f, 0.0f));
  ASSERT_EQ(1u, world.queries.size());
  EXPECT_FLOAT_EQ(0.8f, world.queries[0].radius); // the front offset
  EXPECT_EQ(7, world.queries[0].filter);
  expectNear(v(1, 0, 2), world.queries[0].from);

  // An offset ahead of the object turns with its yaw and is written back.
  obj.yaw = kPi / 2.0f;
  float4 offset = v(0, 1, 1);
  float4 normal;
  EXPECT_TRUE(obj.castSphereFromOffset(&point, v(5, 0, 2), &offset, 0.3f, 0.0f, 0.0f, 0.0f, &normal));
  expectNear(v(1, 1, 0), offset);
  expectNear(v(2, 1, 2), world.queries[1].from);
  EXPECT_FLOAT_EQ(0.3f, world.queries[1].radius);
  EXPECT_FLOAT_EQ(1.0f, normal.y);

  float4 zero{0, 0, 0, 0};
  EXPECT_TRUE(obj.castSphereFromOffset(&point, v(5, 0, 2), &zero, kCastNoValue, 0.0f, 0.0f, 0.0f, nullptr));
  EXPECT_EQ(0.0f, zero.x); // a zero offset is not turned
  expectNear(v(1, 0, 2), world.queries[2].from);
}

TEST(CameraViewTest, HeadingAndPullBack) {
  if (CGameCamera::current() == nullptr) {
    EXPECT_FALSE(isInCameraView(v(0, 0, 10), kPi, 0.0f)); // no camera
  }
  static CGameCamera camera;
  camera.eye[0] = 0.0f, camera.eye[1] = 2.0f, camera.eye[2] = -5.0f;
  camera.target[0] = 0.0f, camera.target[1] = 1.0f, camera.target[2] = 0.0f;
  camera.makeCurrent(true, true);
  struct Case {
    float4 point;
    float halfAngle, pullBack;
    bool inView;
  };
  const Case cases[] = {
      {v(0, 0, 10), 0.01f, 0.0f, true},   // straight ahead
      {v(0, 0, -20), kPi, 0.0f, true},    // directly behind, half angle pi
      {v(0, 0, -20), 3.0f, 0.0f, false},  // behind
      {v(5, 0, 0), 0.80f, 0.0f, true},    // 45 degrees right
      {v(5, 0, 0), 0.75f, 0.0f, false},
      {v(-5, 0, 0), 0.80f, 0.0f, true},   // 45 degrees left
      {v(5, 0, 0), 0.50f, 5.0f, true},    // seen from 5 behind: about 26.6 degrees
      {v(5, 0, 0), 0.45f, 5.0f, false},
      {v(5, 50, 0), 0.80f, 0.0f, true},   // height does not count
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.point.x << "," << c.point.z << " a=" << c.halfAngle << " b=" << c.pullBack);
    EXPECT_EQ(c.inView, isInCameraView(c.point, c.halfAngle, c.pullBack));
  }
}

TEST(CameraViewTest, TheConeFilterAnswersAsTheYawComparison) {
  static CGameCamera camera;
  camera.makeCurrent(true, true);
  // Headings all round, cones of 20 and 40 degrees (filtered) and of 100
  // (exact only); points scattered over 200 x 200 and packed on the edges.
  uint32_t seed = 99u;
  const auto next = [&seed](float extent) {
    seed = seed * 1664525u + 1013904223u;
    return (static_cast<float>(seed >> 8) / static_cast<float>(1u << 24) * 2.0f - 1.0f) * extent;
  };
  const float halfAngles[] = {0.34906584f, 0.69813174f, 1.7453293f};
  int32_t inside = 0, checked = 0;
  for (int32_t heading = 0; heading < 16; ++heading) {
    const float h = static_cast<float>(heading) * kPi / 8.0f + 0.1f;
    camera.eye[0] = next(50.0f), camera.eye[1] = 2.0f, camera.eye[2] = next(50.0f);
    camera.target[0] = camera.eye[0] + std::sin(h) * 10.0f, camera.target[1] = 1.0f;
    camera.target[2] = camera.eye[2] + std::cos(h) * 10.0f;
    for (const float halfAngle : halfAngles) {
      const CameraViewCone cone(halfAngle);
      ASSERT_NE(getCameraViewPoint(5.0f), nullptr);
      const CameraViewPoint view = *getCameraViewPoint(5.0f);
      // A moved camera is seen at once (the view point is kept per camera state).
      const float4 eye{camera.eye[0], camera.eye[1], camera.eye[2], camera.eye[3]};
      const float4 target{camera.target[0], camera.target[1], camera.target[2], camera.target[3]};
      ASSERT_EQ(view.heading, yawOfVector(vecSub(target, eye)));
      for (int32_t i = 0; i < 2000; ++i) {
        float4 p = v(view.viewer.x + next(100.0f), 0.0f, view.viewer.z + next(100.0f));
        if (i % 2 == 1) {
          // On an edge of the cone, within a thousandth of a radian.
          const float a = view.heading + (i % 4 == 1 ? halfAngle : -halfAngle) + next(0.002f);
          const float r = 1.0f + std::fabs(next(80.0f));
          p = v(view.viewer.x + std::sin(a) * r, 0.0f, view.viewer.z + std::cos(a) * r);
        }
        const bool expected = isInCameraView(p, halfAngle, 5.0f);
        ASSERT_EQ(isInViewCone(p, view, cone), expected) << h << " " << halfAngle << " " << p.x << "," << p.z;
        inside += expected ? 1 : 0;
        ++checked;
      }
    }
  }
  EXPECT_GT(inside, checked / 10);
  // The view point itself and the eye's own place.
  camera.eye[0] = 1.0f, camera.eye[2] = 2.0f;
  camera.target[0] = 1.0f, camera.target[2] = 9.0f;
  ASSERT_NE(getCameraViewPoint(5.0f), nullptr);
  const CameraViewPoint view = *getCameraViewPoint(5.0f);
  const CameraViewCone cone(0.69813174f);
  for (const float4& p : {view.viewer, v(1, 0, 2)})
    EXPECT_EQ(isInViewCone(p, view, cone), isInCameraView(p, 0.69813174f, 5.0f));
}
