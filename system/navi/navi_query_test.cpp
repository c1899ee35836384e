#include "system/navi/navi_query.h"

#include <gtest/gtest.h>

namespace {

TEST(NaviMesh, RectanglesAnswerPointsOnThem) {
  sysNavi::CNaviMesh mesh;
  mesh.addRectangle(2.0f, 2.0f, -2.0f, -2.0f, 0.5f);  // corners in any order
  mesh.addRectangle(10.0f, 0.0f, 12.0f, 4.0f, 3.0f);
  struct Case {
    const char* name;
    float x, z;
    bool hit;
    float y;
  };
  const Case cases[] = {
      {"inside the first", 1.0f, -1.5f, true, 0.5f},
      {"on its rim", 2.0f, 2.0f, true, 0.5f},
      {"inside the second", 11.0f, 3.0f, true, 3.0f},
      {"between them", 6.0f, 0.0f, false, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    float4 out{9.0f, 9.0f, 9.0f, 9.0f};
    bool hit = !c.hit;
    EXPECT_TRUE(mesh.raycast(float4{c.x, 7.0f, c.z, 0.0f}, float4{1.0f, 1.0f, 1.0f, 0.0f}, &out, 15, &hit));
    EXPECT_EQ(c.hit, hit);
    float4 near{};
    EXPECT_EQ(c.hit, mesh.findNearestPoint(float4{c.x, 7.0f, c.z, 0.0f}, &near, 15));
    if (c.hit) {
      EXPECT_FLOAT_EQ(c.x, out.x);
      EXPECT_FLOAT_EQ(c.y, out.y);
      EXPECT_FLOAT_EQ(c.z, near.z);
      EXPECT_FLOAT_EQ(c.y, near.y);
    } else {
      EXPECT_FLOAT_EQ(9.0f, out.x);  // untouched on a miss
    }
  }
  sysNavi::CNaviMesh empty;
  bool hit = true;
  EXPECT_TRUE(empty.raycast(float4{}, float4{}, nullptr, 0, &hit));
  EXPECT_FALSE(hit);
}

} // namespace
