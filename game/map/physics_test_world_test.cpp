#include "game/map/physics_test_world.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

namespace {
float4 v(float x, float y, float z) { return float4{x, y, z, 1.0f}; }

void expectNear(const float4& expected, const float4& actual, float tolerance = 1e-4f) {
  EXPECT_NEAR(expected.x, actual.x, tolerance);
  EXPECT_NEAR(expected.y, actual.y, tolerance);
  EXPECT_NEAR(expected.z, actual.z, tolerance);
}

constexpr int32_t kChrFilter = 4;
constexpr float kSin60 = 0.8660254f;

// The fixture world installed for the free functions.
class PhysicsFixtureTest : public ::testing::Test {
protected:
  void SetUp() override {
    fixture = buildPhysicsFixture(world);
    previous = installPhysicsWorld(&world);
  }
  void TearDown() override { installPhysicsWorld(previous); }
  PhysicsTestWorld world;
  PhysicsFixture fixture;
  PhysicsWorld* previous = nullptr;
};
} // namespace

TEST_F(PhysicsFixtureTest, RaysAgainstTheFixture) {
  struct Case {
    const char* name;
    float4 from, to;
    int32_t filter;
    bool hit;
    float4 point, normal;
    int32_t surface;
  };
  const float slopeY = PhysicsFixture::kSlopeRise * 0.5f;
  const float4 up{0, 1, 0, 0};
  const Case cases[] = {
      {"flat ground", v(0, 10, 0), v(0, -10, 0), kChrFilter, true, v(0, 0, 0), up, 0},
      {"step top", v(3, 10, 1), v(3, -10, 1), kChrFilter, true, v(3, 0.5f, 1), up, 0},
      {"middle of the slope", v(6.5f, 10, 0), v(6.5f, -10, 0), kChrFilter, true, v(6.5f, slopeY, 0),
       float4{-kSin60, 0.5f, 0, 0}, 0},
      {"plateau", v(8, 10, 0), v(8, -10, 0), kChrFilter, true, v(8, PhysicsFixture::kSlopeRise, 0), up, 0},
      {"wall top", v(-5.5f, 10, 0), v(-5.5f, -10, 0), kChrFilter, true, v(-5.5f, 3, 0), up, 11},
      {"pool floor for a character", v(-15, 10, 0), v(-15, -10, 0), kChrFilter, true, v(-15, 0, 0), up, 0},
      {"water surface for the ground filter", v(-15, 10, 0), v(-15, -10, 0), 27, true, v(-15, 1.4f, 0), up, 4},
      {"water surface for the water filter", v(-15, 10, 0), v(-15, -10, 0), 2, true, v(-15, 1.4f, 0), up, 4},
      {"water seen from below faces down", v(-15, 0.5f, 0), v(-15, 10, 0), 27, true, v(-15, 1.4f, 0),
       float4{0, -1, 0, 0}, 4},
      {"outside the world", v(30, 10, 0), v(30, -10, 0), kChrFilter, false, {}, {}, 0},
      {"pit floor", v(14, 10, 0), v(14, -10, 0), kChrFilter, true, v(14, -4, 0), up, 0},
      {"into the pit's far side", v(13, -2, 0), v(20, -2, 0), kChrFilter, true, v(16, -2, 0),
       float4{-1, 0, 0, 0}, 0},
      {"ground past the pit", v(16.5f, 10, 0), v(16.5f, -10, 0), kChrFilter, true, v(16.5f, 0, 0), up, 0},
      {"into the second wall's side", v(-7, 1, 15), v(-12, 1, 15), kChrFilter, true, v(-8, 1, 15),
       float4{1, 0, 0, 0}, 12},
      {"the second wall ends at z 10", v(-7, 1, 5), v(-12, 1, 5), kChrFilter, false, {}, {}, 0},
      {"shallow water for the ground filter", v(18, 10, 0), v(18, -10, 0), 27, true, v(18, 1.3f, 0), up, 4},
      {"shallow pool floor for a character", v(18, 10, 0), v(18, -10, 0), kChrFilter, true, v(18, 0, 0), up, 0},
      {"into the wall's side", v(0, 1, 0), v(-10, 1, 0), kChrFilter, true, v(-5, 1, 0), float4{1, 0, 0, 0}, 11},
      {"into the step's face", v(0, 0.25f, 0), v(5, 0.25f, 0), kChrFilter, true, v(2, 0.25f, 0),
       float4{-1, 0, 0, 0}, 0},
      {"over everything", v(0, 2, 0), v(20, 2, 0), kChrFilter, false, {}, {}, 0},
      {"from inside the step", v(3, 0.25f, 0), v(3, 0.25f, 10), kChrFilter, false, {}, {}, 0},
      {"ending short of the ground", v(0, 10, 0), v(0, 0.1f, 0), kChrFilter, false, {}, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PhysicsHit hit;
    ASSERT_EQ(c.hit, physicsRayCast(c.from, c.to, c.filter, &hit));
    if (!c.hit)
      continue;
    expectNear(c.point, hit.point);
    expectNear(c.normal, hit.normal);
    EXPECT_EQ(c.surface, hit.surface);
    EXPECT_EQ(-1, hit.bodyId);
    EXPECT_EQ(c.surface, physicsRayCastMaterial(c.from, c.to, c.filter, nullptr));
  }
  EXPECT_EQ(-1, physicsRayCastMaterial(v(30, 10, 0), v(30, -10, 0), 27, nullptr));
}

TEST_F(PhysicsFixtureTest, SphereCasts) {
  struct Case {
    const char* name;
    float radius;
    float4 from, to;
    bool hit;
    float4 point, normal;
  };
  // A sphere of 0.5 at height 0.6 meets the step's top edge 0.1 below its
  // centre: the centre stops sqrt(0.25 - 0.01) short of x = 2.
  const float back = std::sqrt(0.24f);
  const Case cases[] = {
      {"down onto the ground", 0.5f, v(0, 5, 0), v(0, -5, 0), true, v(0, 0, 0), float4{0, 1, 0, 0}},
      {"down onto the step", 0.5f, v(3, 5, 0), v(3, -5, 0), true, v(3, 0.5f, 0), float4{0, 1, 0, 0}},
      {"onto the step's edge", 0.5f, v(0, 0.6f, 0), v(5, 0.6f, 0), true, v(2, 0.5f, 0),
       float4{-back / 0.5f, 0.2f, 0, 0}},
      {"starting in the ground", 0.5f, v(0, 0.25f, 0), v(0, 0.25f, 5), true, v(0, 0, 0), float4{0, 1, 0, 0}},
      {"against the wall", 0.5f, v(0, 1, 0), v(-10, 1, 0), true, v(-5, 1, 0), float4{1, 0, 0, 0}},
      {"passing over the step", 0.5f, v(0, 1.2f, 0), v(5, 1.2f, 0), false, {}, {}},
      {"radius 0 casts nothing", 0.0f, v(0, 5, 0), v(0, -5, 0), false, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PhysicsHit hit;
    ASSERT_EQ(c.hit, physicsCastSphere(c.radius, c.from, c.to, kChrFilter, &hit));
    if (!c.hit)
      continue;
    expectNear(c.point, hit.point);
    expectNear(c.normal, hit.normal);
  }
  float height = -1.0f;
  EXPECT_TRUE(physicsCastSphereDown(v(6.5f, 5, 0), 0.05f, kChrFilter, &height));
  // The sphere touches the slope a little uphill of its centre line.
  EXPECT_NEAR(PhysicsFixture::kSlopeRise * (0.5f + kSin60 * 0.05f), height, 1e-4f);
  EXPECT_FALSE(physicsCastSphereDown(v(30, 5, 0), 0.5f, kChrFilter, &height));
}

TEST_F(PhysicsFixtureTest, GroundProbes) {
  struct Case {
    const char* name;
    float4 at;
    float up, reach;
    bool hit;
    float height;
  };
  const Case cases[] = {
      {"on the ground", v(0, 0, 0), 0.5f, 1.0f, true, 0.0f},
      {"a step up within reach", v(3, 0, 0), 1.0f, 1.0f, true, 0.5f},
      {"from inside the step the ray finds the ground under it", v(3, 0, 0), 0.4f, 1.0f, true, 0.0f},
      {"standing on the step", v(3, 0.5f, 0), 0.5f, 1.0f, true, 0.5f},
      {"high above the ground", v(0, 5, 0), 0.5f, 1.0f, false, 0.0f},
      {"on the plateau", v(9, 2, 0), 0.5f, 1.0f, true, PhysicsFixture::kSlopeRise},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    float height = -99.0f;
    float4 normal{};
    ASSERT_EQ(c.hit, physicsGroundHeight(&height, &normal, c.at, c.up, c.reach, kChrFilter));
    if (c.hit) {
      EXPECT_NEAR(c.height, height, 1e-4f);
      EXPECT_NEAR(1.0f, normal.y, 1e-4f);
    } else {
      EXPECT_EQ(-99.0f, height);  // untouched on a miss
    }
  }
}

TEST_F(PhysicsFixtureTest, GroundNormalSumsTheHits) {
  float4 normal{9, 9, 9, 9};
  const float4 slope[2] = {v(6.3f, 1, 0), v(6.7f, 1, 1)};
  ASSERT_TRUE(physicsGroundNormal(&normal, slope, 2, 2.0f));
  expectNear(float4{-kSin60, 0.5f, 0, 0}, normal);
  EXPECT_EQ(1.0f, normal.w);

  // One point on flat ground, one on the slope, one off the world.
  const float4 mixed[3] = {v(0, 0, 0), v(6.5f, 1, 0), v(50, 0, 0)};
  ASSERT_TRUE(physicsGroundNormal(&normal, mixed, 3, 2.0f));
  const float len = std::sqrt(kSin60 * kSin60 + 1.5f * 1.5f);
  expectNear(float4{-kSin60 / len, 1.5f / len, 0, 0}, normal);

  normal = float4{9, 9, 9, 9};
  const float4 off[1] = {v(50, 0, 0)};
  EXPECT_FALSE(physicsGroundNormal(&normal, off, 1, 2.0f));
  EXPECT_FALSE(physicsGroundNormal(&normal, slope, 0, 2.0f));
  EXPECT_FALSE(physicsGroundNormal(&normal, nullptr, 2, 2.0f));
  EXPECT_EQ(9.0f, normal.x);  // untouched without a hit
}

TEST_F(PhysicsFixtureTest, GroundPlane) {
  // Three points around an origin at angles 0, 120 and 240 degrees.
  auto around = [](float x, float y, float z, float r, float4 (&p)[3]) {
    const float a[3] = {0.0f, 2.0943952f, 4.1887903f};
    for (int32_t i = 0; i < 3; ++i)
      p[i] = v(x + r * std::sin(a[i]), y, z + r * std::cos(a[i]));
  };
  float4 p[3], out[3];
  float4 normal{};

  // The normal is the cross product of two unit edges 120 degrees apart:
  // straight up with the length sin 120.
  around(0, 0, 0, 1, p);
  ASSERT_TRUE(physicsGroundPlane(&normal, p, v(0, 0, 0), 2.0f, kChrFilter, &out));
  expectNear(float4{0, kSin60, 0, 0}, normal);

  // On the 60 degree slope the points lie more than 45 degrees above or
  // below the origin: all three flatten to the origin's height.
  const float y = PhysicsFixture::kSlopeRise * 0.5f;
  around(6.5f, y, 0, 0.4f, p);
  ASSERT_TRUE(physicsGroundPlane(&normal, p, v(6.5f, y, 0), 2.0f, kChrFilter, &out));
  expectNear(float4{0, kSin60, 0, 0}, normal);
  for (const float4& q : out)
    EXPECT_FLOAT_EQ(y, q.y);

  // Two hits: the point off the world is rebuilt from the other two.
  const float4 two[3] = {v(19, 0, 0), v(19, 0, 1), v(21, 0, 0.5f)};
  ASSERT_TRUE(physicsGroundPlane(&normal, two, v(19.5f, 0, 0.5f), 2.0f, kChrFilter, &out));
  expectNear(v(19.5f, 0, 0.5f), out[2]);
  const float half = std::sqrt(0.5f);  // edges 45 degrees apart
  expectNear(float4{0, half, 0, 0}, normal);
  // ... whichever of the three missed.
  const float4 firstMissed[3] = {v(21, 0, 0.5f), v(19, 0, 0), v(19, 0, 1)};
  ASSERT_TRUE(physicsGroundPlane(&normal, firstMissed, v(19.5f, 0, 0.5f), 2.0f, kChrFilter, &out));
  expectNear(v(19, 0, 0), out[1]);
  expectNear(v(19.5f, 0, 0.5f), out[0]);
  expectNear(float4{0, half, 0, 0}, normal);

  // One hit: the flat normal and false.
  const float4 one[3] = {v(19, 0, 0), v(21, 0, 0), v(22, 0, 0)};
  normal = float4{9, 9, 9, 9};
  EXPECT_FALSE(physicsGroundPlane(&normal, one, v(20, 0, 0), 2.0f, kChrFilter, &out));
  expectNear(float4{0, 1, 0, 0}, normal);
  expectNear(v(21, 0, 0), out[1]);  // a miss keeps the point as given
}

TEST(PhysicsTestWorldTest, GroundPlaneOfAShallowSlope) {
  // 30 degrees: the plane's own normal comes back.
  PhysicsTestWorld world;
  const float rise = std::tan(0.5235988f);
  world.addPlane(-10, -10, 10, 10, -10.0f * rise, rise, 0);  // height 0 at x = 0
  PhysicsWorld* previous = installPhysicsWorld(&world);
  const float4 p[3] = {v(0, 0, 1), v(kSin60, 0, -0.5f), v(-kSin60, 0, -0.5f)};
  float4 normal{};
  EXPECT_TRUE(physicsGroundPlane(&normal, p, v(0, 0, 0), 2.0f, kChrFilter, nullptr));
  const float len = std::sqrt(normal.x * normal.x + normal.y * normal.y + normal.z * normal.z);
  ASSERT_GT(len, 0.5f);
  expectNear(float4{-0.5f, kSin60, 0, 0}, float4{normal.x / len, normal.y / len, normal.z / len, 0});
  installPhysicsWorld(previous);
}

TEST(PhysicsTestWorldTest, BodiesByIdAndQueriesWithoutWorld) {
  PhysicsTestWorld world;
  PhysicsWorld* previous = installPhysicsWorld(nullptr);
  // No world: misses, zero positions, -1 ids.
  PhysicsHit hit;
  EXPECT_FALSE(physicsRayCast(v(0, 1, 0), v(0, -1, 0), 0, &hit));
  EXPECT_FALSE(physicsCastSphere(0.5f, v(0, 1, 0), v(0, -1, 0), 0, &hit));
  EXPECT_EQ(-1, physicsAddCapsule(v(0, 0, 0), 0.5f, 1.0f, 4));
  EXPECT_EQ(-1, physicsAddPhantomCylinder(v(0, 0, 0), 0.5f, 1.0f, 4));
  EXPECT_EQ(float4{}, physicsGetBodyPosition(0));
  const float4 points[1] = {v(0, 0, 0)};
  EXPECT_FALSE(physicsGroundNormal(nullptr, points, 1, 1.0f));

  installPhysicsWorld(&world);
  EXPECT_EQ(0, physicsAddCapsule(v(0, 1, 0), 0.5f, 1.0f, 4));
  EXPECT_EQ(1, physicsAddCapsule(v(5, 1, 0), 0.5f, 1.0f, 4));
  physicsRemoveObject(0);
  EXPECT_EQ(0, physicsAddCapsule(v(1, 1, 0), 0.5f, 1.0f, 4));  // the lowest free slot
  for (int32_t i = 2; i < PhysicsTestWorld::kCapsuleSlots; ++i)
    ASSERT_EQ(i, world.addCapsule(v(0, 0, 0), 0.5f, 1.0f, 4));
  EXPECT_EQ(-1, physicsAddCapsule(v(0, 0, 0), 0.5f, 1.0f, 4));  // all 64 slots taken

  const int32_t a = physicsAddPhantomCylinder(v(2, 0.75f, 2), 0.5f, 1.5f, 4);
  const int32_t b = physicsAddPhantomCylinder(v(3, 0.75f, 2), 0.5f, 1.5f, 4);
  EXPECT_EQ(0x1000, a);
  EXPECT_EQ(0x1001, b);
  expectNear(v(2, 0.75f, 2), physicsGetBodyPosition(a));
  physicsMoveBody(a, v(4, 0.75f, 4));
  expectNear(v(4, 0.75f, 4), physicsGetBodyPosition(a));
  EXPECT_TRUE(world.removeBody(a));
  EXPECT_FALSE(world.removeBody(a));
  EXPECT_EQ(float4{}, physicsGetBodyPosition(a));

  physicsMoveBody(1, v(5, 2, 0));
  physicsStepBody(1, 60.0f, v(0, 0, 0), v(0.5f, 0, -0.25f));
  expectNear(v(5.5f, 2, -0.25f), physicsGetBodyPosition(1));
  EXPECT_EQ(60.0f, world.findCapsule(1)->lastStepRate);
  physicsMoveBody(999, v(1, 1, 1));  // no such body: dropped
  EXPECT_EQ(float4{}, physicsGetBodyPosition(999));
  installPhysicsWorld(previous);
}

TEST(PhysicsTestWorldTest, PhantomIdsRollOver) {
  PhysicsTestWorld world;
  int32_t first = -1, last = -1;
  for (int32_t i = 0; i < 0x8000; ++i) {
    last = world.addPhantomCylinder(v(0, 0, 0), 0.1f, 0.1f, 0);
    world.removeBody(last);
    if (i == 0)
      first = last;
  }
  EXPECT_EQ(0x1000, first);
  EXPECT_EQ(0x1000 + 0x7FFF, last);
  const int32_t kept = world.addPhantomCylinder(v(0, 0, 0), 0.1f, 0.1f, 0);
  EXPECT_EQ(0x1000, kept);  // the counter wrapped
  // An id still in use is passed over when the counter comes round again.
  for (int32_t i = 1; i < 0x8000; ++i)
    world.removeBody(world.addPhantomCylinder(v(0, 0, 0), 0.1f, 0.1f, 0));
  EXPECT_EQ(0x1001, world.addPhantomCylinder(v(0, 0, 0), 0.1f, 0.1f, 0));
}

TEST(PhysicsTestWorldTest, BodiesAndFiltersInQueries) {
  PhysicsTestWorld world;
  world.addPlane(-10, -10, 10, 10, 0, 0, 0);
  const int32_t body = world.addCapsule(v(0, 1, 0), 0.5f, 1.0f, 4);
  PhysicsHit hit;
  // Bodies do not block queries until asked to.
  ASSERT_TRUE(world.rayCast(v(0, 5, 0), v(0, -5, 0), 4, &hit));
  EXPECT_EQ(-1, hit.bodyId);
  EXPECT_FLOAT_EQ(0.0f, hit.point.y);
  world.bodiesBlockQueries = true;
  ASSERT_TRUE(world.rayCast(v(0, 5, 0), v(0, -5, 0), 4, &hit));
  EXPECT_EQ(body, hit.bodyId);
  EXPECT_FLOAT_EQ(2.0f, hit.point.y);  // the top cap: segment 0.5..1.5, radius 0.5
  ASSERT_TRUE(world.castSphere(0.25f, v(-5, 1, 0), v(5, 1, 0), 4, &hit));
  expectNear(v(-0.5f, 1, 0), hit.point);
  expectNear(float4{-1, 0, 0, 0}, hit.normal);
  // A filter whose mask leaves out the body's layer passes through it.
  world.setFilterMask(7, ~(1u << 4));
  ASSERT_TRUE(world.rayCast(v(0, 5, 0), v(0, -5, 0), 7, &hit));
  EXPECT_EQ(-1, hit.bodyId);
  world.setFilterMask(7, 0);
  EXPECT_FALSE(world.rayCast(v(0, 5, 0), v(0, -5, 0), 7, &hit));

  // Every query is logged.
  ASSERT_EQ(5u, world.queries.size());
  EXPECT_TRUE(world.queries[2].sphere);
  EXPECT_FLOAT_EQ(0.25f, world.queries[2].radius);
  EXPECT_EQ(7, world.queries[4].filter);
  EXPECT_FALSE(world.queries[4].hit);
}

TEST(PhysicsTestWorldTest, CallsFromManyThreadsTakeTheMutexOneAtATime) {
  // Phase jobs query and move bodies at the same time; every call holds the
  // world's mutex, so the world (and its query log) sees one call at a time.
  PhysicsTestWorld world;
  buildPhysicsFixture(world);
  PhysicsWorld* previous = installPhysicsWorld(&world);
  constexpr int32_t kThreads = 4, kSteps = 200;
  std::vector<std::thread> threads;
  std::atomic<int32_t> groundHits{0};
  for (int32_t t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &groundHits] {
      const int32_t id = physicsAddCapsule(v(static_cast<float>(t), 1, 0), 0.5f, 1.0f, kChrFilter);
      for (int32_t i = 0; i < kSteps; ++i) {
        physicsStepBody(id, 60.0f, v(0, 0, 0), v(0, 0, 0.01f));
        float height = 0.0f;
        if (physicsGroundHeight(&height, nullptr, physicsGetBodyPosition(id), 2.0f, 2.0f, kChrFilter))
          groundHits.fetch_add(1);
      }
    });
  }
  for (std::thread& th : threads)
    th.join();
  EXPECT_EQ(kThreads * kSteps, groundHits.load());
  EXPECT_EQ(static_cast<size_t>(kThreads * kSteps), world.queries.size());
  EXPECT_EQ(kThreads, world.capsuleCount());
  for (int32_t id = 0; id < kThreads; ++id)
    EXPECT_NEAR(kSteps * 0.01f, world.findCapsule(id)->centre.z, 1e-3f);
  installPhysicsWorld(previous);
}
