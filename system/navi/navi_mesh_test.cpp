#include "system/navi/navi_mesh.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace {

TEST(NaviMesh, RaycastHitsARectangleWithinTheExtentsAndTheFilter) {
  sysNavi::CNaviMesh mesh;
  ASSERT_TRUE(mesh.addRect(4.0f, 4.0f, 0.0f, 0.0f, 1.0f, 0x0001));  // corners in any order
  ASSERT_TRUE(mesh.addRect(10.0f, 0.0f, 12.0f, 2.0f, 5.0f, 0x0002));
  const float4 extents{0.1f, 3.0f, 0.1f, 0.0f};
  struct Case {
    const char* name;
    float4 from;
    uint16_t filter;
    bool hit;
    float4 point;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const Case cases[] = {
      {"inside", {1.0f, 2.0f, 3.0f, 1.0f}, 15, true, {1.0f, 1.0f, 3.0f, 1.0f}},
      {"on the edge", {4.0f, 1.0f, 0.0f, 1.0f}, 15, true, {4.0f, 1.0f, 0.0f, 1.0f}},
      {"within the side extent", {4.05f, 1.0f, 2.0f, 1.0f}, 15, true, {4.0f, 1.0f, 2.0f, 1.0f}},
      {"beyond the side extent", {4.2f, 1.0f, 2.0f, 1.0f}, 15, false, {}},
      {"too high", {1.0f, 4.5f, 1.0f, 1.0f}, 15, false, {}},
      {"filtered out", {1.0f, 1.0f, 1.0f, 1.0f}, 2, false, {}},
      {"second rectangle", {11.0f, 6.0f, 1.0f, 1.0f}, 2, true, {11.0f, 5.0f, 1.0f, 1.0f}},
      {"not a number", {nan, 1.0f, 1.0f, 1.0f}, 15, false, {}},
  };
  for (const Case& c : cases) {
    float4 out{-7.0f, -7.0f, -7.0f, -7.0f};
    uint8_t hit = 9;
    EXPECT_EQ(mesh.raycast(c.from, extents, &out, c.filter, &hit), c.hit) << c.name;
    EXPECT_EQ(hit, c.hit ? 1 : 0) << c.name;
    if (c.hit) {
      EXPECT_EQ(out.x, c.point.x) << c.name;
      EXPECT_EQ(out.y, c.point.y) << c.name;
      EXPECT_EQ(out.z, c.point.z) << c.name;
    } else {
      EXPECT_EQ(out.x, -7.0f) << c.name << ": a miss leaves the point";
    }
  }
  EXPECT_EQ(mesh.queryCount(), static_cast<int32_t>(sizeof(cases) / sizeof(cases[0])));
}

TEST(NaviMesh, TheNearestPointLiesOnTheRectangleThatContainsThePoint) {
  sysNavi::CNaviMesh mesh;
  ASSERT_TRUE(mesh.addRect(2.0f, 2.0f, -2.0f, -2.0f, 0.5f, 0x0001));
  ASSERT_TRUE(mesh.addRect(10.0f, 0.0f, 12.0f, 4.0f, 3.0f, 0x0002));
  struct Case {
    const char* name;
    float x, z;
    uint16_t filter;
    bool found;
    float y;
  };
  const Case cases[] = {
      {"inside the first", 1.0f, -1.5f, 15, true, 0.5f},
      {"on its rim", 2.0f, 2.0f, 15, true, 0.5f},
      {"inside the second", 11.0f, 3.0f, 15, true, 3.0f},
      {"filtered out", 11.0f, 3.0f, 1, false, 0.0f},
      {"between them", 6.0f, 0.0f, 15, false, 0.0f},
  };
  for (const Case& c : cases) {
    float4 out{9.0f, 9.0f, 9.0f, 9.0f};
    EXPECT_EQ(mesh.findNearestPoint(float4{c.x, 7.0f, c.z, 0.0f}, &out, c.filter), c.found) << c.name;
    if (c.found) {
      EXPECT_EQ(out.x, c.x) << c.name;
      EXPECT_EQ(out.y, c.y) << c.name;
      EXPECT_EQ(out.z, c.z) << c.name;
    } else {
      EXPECT_EQ(out.x, 9.0f) << c.name << ": a miss leaves the point";
    }
  }
  EXPECT_EQ(mesh.queryCount(), 0);
}

TEST(NaviMesh, AFullMeshRefusesMoreRectangles) {
  sysNavi::CNaviMesh mesh;
  for (int32_t i = 0; i < sysNavi::CNaviMesh::kMaxRects; ++i)
    ASSERT_TRUE(mesh.addRect(0.0f, 0.0f, 1.0f, 1.0f, 0.0f));
  EXPECT_FALSE(mesh.addRect(0.0f, 0.0f, 1.0f, 1.0f, 0.0f));
  mesh.clear();
  EXPECT_TRUE(mesh.addRect(0.0f, 0.0f, 1.0f, 1.0f, 0.0f));
}

} // namespace
