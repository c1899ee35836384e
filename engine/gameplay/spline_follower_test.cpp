// The spline follower's step: where it places the entity's node, what stops
// it, the distance that grows without wrapping while lookups wrap, and its
// in-place destruction.
#include "engine/gameplay/spline_follower.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/core/tty.h"
#include "engine/gameplay/spline.h"
#include "engine/scene/components.h"
#include "engine/scene/node.h"
#include "engine/testsupport/world_builder.h"

namespace Radad::PGameplay {
namespace {

using TestSupport::WorldBuilder;

Vector3 v(float x, float y, float z) {
  Vector3 r;
  r.m_elements[0] = x;
  r.m_elements[1] = y;
  r.m_elements[2] = z;
  return r;
}

class CountingSink : public PTTYCallback {
public:
  CountingSink() { ttySetCallback(this); }
  ~CountingSink() override { ttySetCallback(nullptr); }
  int32_t print(uint32_t, const char* text) override {
    last = text;
    ++count;
    return 0;
  }
  std::string last;
  int count = 0;
};

// A follower on an entity whose instances component lists one node, on an
// open spline along z of length 10 (the table's measure is set to exactly 10).
class FollowerTest : public ::testing::Test {
protected:
  void SetUp() override {
    m_spline = m_world.addSpline(false, {v(0, 0, 0), v(0, 0, 10)});
    ASSERT_NE(m_spline, nullptr);
    m_spline->m_length = 10.0f;
    m_node = m_world.create<PNode>();
    m_world.addInstances(m_entity, m_node);
    m_follower = m_world.addComponent<PSplineFollowerComponent>(m_entity);
    ASSERT_NE(m_follower, nullptr);
    m_follower->m_spline = m_spline;
  }
  const float* position() const { return m_node->m_localMatrix[3]; }

  WorldBuilder m_world;
  PEntity& m_entity = m_world.addEntity();
  PSpline* m_spline = nullptr;
  PNode* m_node = nullptr;
  PSplineFollowerComponent* m_follower = nullptr;
};

TEST_F(FollowerTest, NoSplineOrNoAutoUpdateKeepsTheDistance) {
  struct Case {
    bool withSpline;
    bool autoUpdate;
    float expected;
  } const cases[] = {{false, true, 0.0f}, {true, false, 0.0f}, {true, true, 1.0f}};
  for (const Case& c : cases) {
    m_follower->m_distanceTravelled = 0.0f;
    m_follower->m_spline = c.withSpline ? m_spline : nullptr;
    m_follower->m_autoUpdate = c.autoUpdate;
    m_follower->update(1.0f);
    EXPECT_EQ(c.expected, m_follower->m_distanceTravelled) << c.withSpline << c.autoUpdate;
  }
}

TEST_F(FollowerTest, SpeedTwoOnALengthOfTenIsBackAtTheStartAfterFiveSeconds) {
  m_follower->m_speed = 2.0f;
  for (int i = 0; i < 9; ++i) {
    m_follower->update(0.5f);
  }
  EXPECT_NEAR(position()[2], 9.0f, 0.05f);
  m_follower->update(0.5f);
  EXPECT_EQ(m_follower->m_distanceTravelled, 10.0f);
  EXPECT_NEAR(position()[0], 0.0f, 1e-4f);
  EXPECT_NEAR(position()[2], 0.0f, 1e-4f);
  // The distance keeps growing; the lookup wraps it.
  m_follower->update(1.0f);
  EXPECT_EQ(m_follower->m_distanceTravelled, 12.0f);
  EXPECT_NEAR(position()[2], 2.0f, 0.05f);
  // A negative speed runs backwards with the same wrapping.
  m_follower->m_speed = -2.0f;
  m_follower->update(1.5f);
  EXPECT_EQ(m_follower->m_distanceTravelled, 9.0f);
  EXPECT_NEAR(position()[2], 9.0f, 0.05f);
  // The frame is whole: the z axis follows the path, w of the point is 1.
  EXPECT_NEAR(m_node->m_localMatrix[2][2], 1.0f, 1e-4f);
  EXPECT_EQ(m_node->m_localMatrix[3][3], 1.0f);
}

TEST_F(FollowerTest, WithoutInstancesOrANodeTheDistanceStillAdvances) {
  // An entity without instances component.
  PEntity& bare = m_world.addEntity();
  auto* alone = m_world.addComponent<PSplineFollowerComponent>(bare);
  alone->m_spline = m_spline;
  alone->update(2.0f);
  EXPECT_EQ(alone->m_distanceTravelled, 2.0f);
  // Instances that hold no scene node.
  PEntity& nodeless = m_world.addEntity();
  m_world.addInstances(nodeless, nullptr);
  auto* other = m_world.addComponent<PSplineFollowerComponent>(nodeless);
  other->m_spline = m_spline;
  other->update(3.0f);
  EXPECT_EQ(other->m_distanceTravelled, 3.0f);
  EXPECT_EQ(position()[2], 0.0f) << "no other node moved";
}

TEST_F(FollowerTest, TheOffsetDoesNotMoveThePlacement) {
  m_follower->update(4.0f);
  float placed[4][4];
  std::memcpy(placed, m_node->m_localMatrix, sizeof placed);
  m_follower->m_distanceTravelled = 0.0f;
  m_follower->m_offset = 3.0f;
  m_follower->update(4.0f);
  EXPECT_EQ(0, std::memcmp(placed, m_node->m_localMatrix, sizeof placed));
}

TEST_F(FollowerTest, AnXAxisAlongTheTangentWarnsEveryFrameAndUsesTheFallback) {
  PSpline* alongX = m_world.addSpline(false, {v(0, 0, 0), v(4, 0, 0)});
  m_follower->m_spline = alongX;
  CountingSink sink;
  m_follower->update(1.0f);
  m_follower->update(1.0f);
  EXPECT_EQ(sink.count, 2);
  EXPECT_NE(sink.last.find("Spline tangent and control point X axis are parallel."), std::string::npos);
  // Fallback frame: X = the control point axis, Y = up, Z = the tangent.
  EXPECT_EQ(m_node->m_localMatrix[0][0], 1.0f);
  EXPECT_EQ(m_node->m_localMatrix[1][1], 1.0f);
  EXPECT_EQ(m_node->m_localMatrix[2][0], 1.0f);
  EXPECT_NEAR(m_node->m_localMatrix[3][0], 2.0f, 0.05f);
}

TEST_F(FollowerTest, InPlaceDestructionForgetsTheSplineAndLeavesTheEntity) {
  PClassDescriptor& d = PSplineFollowerComponent::staticClassDescriptor();
  ASSERT_EQ(m_entity.getComponent(d), m_follower);
  d.destructInPlace(static_cast<PBase*>(m_follower));
  EXPECT_EQ(m_follower->m_spline, nullptr);
  EXPECT_EQ(m_follower->m_entity, nullptr);
  EXPECT_EQ(m_entity.getComponent(d), nullptr);
  // A follower already detached is destroyed quietly.
  d.destructInPlace(static_cast<PBase*>(m_follower));
  EXPECT_EQ(m_follower->m_entity, nullptr);
}

} // namespace
} // namespace Radad::PGameplay
