#include "game/battle/col_shapes.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

CColCylinder cylinder(float x, float y, float z, float r, float h) {
  CColCylinder c;
  c.base = float4{x, y, z, 1.0f};
  c.radius = r;
  c.height = h;
  c.valid = 1;
  return c;
}

CColPoint point(float x, float y, float z) {
  CColPoint p;
  p.point = float4{x, y, z, 1.0f};
  p.valid = 1;
  return p;
}

CColBox box(float x0, float y0, float z0, float x1, float y1, float z1) {
  CColBox b;
  b.minCorner = float4{x0, y0, z0, 1.0f};
  b.maxCorner = float4{x1, y1, z1, 1.0f};
  b.valid = 1;
  return b;
}

TEST(ColShapes, BoxTestsIncludeTheirBounds) {
  const CColBox b = box(0, 0, 0, 1, 2, 3);
  struct Case {
    float x, y, z;
    bool inside;
  } cases[] = {{1, 2, 3, true}, {0, 0, 0, true}, {0.5f, 1, 1.5f, true}, {1.0001f, 1, 1, false}, {0.5f, -0.001f, 1, false}};
  for (const Case& c : cases) {
    const CColPoint p = point(c.x, c.y, c.z);
    EXPECT_EQ(b.intersect(nullptr, p), c.inside) << c.x << "," << c.y << "," << c.z;
  }
  EXPECT_TRUE(b.intersect(nullptr, box(1, 2, 3, 4, 4, 4)));   // corner to corner
  EXPECT_FALSE(b.intersect(nullptr, box(1.01f, 0, 0, 4, 4, 4)));
  CColBox invalid = box(0, 0, 0, 1, 1, 1);
  invalid.valid = 0;
  EXPECT_FALSE(b.intersect(nullptr, invalid));
}

TEST(ColShapes, CylindersWhoseRangesTouchIntersect) {
  const CColCylinder a = cylinder(0, 0, 0, 1, 2);
  struct Case {
    CColCylinder other;
    bool hit;
    float tx, tz;
  } cases[] = {
      {cylinder(1.5f, 2, 0, 1, 1), true, 0.75f, 0},    // base on a's top
      {cylinder(1.5f, -1, 0, 1, 1), true, 0.75f, 0},   // top on a's base
      {cylinder(1.5f, 2.001f, 0, 1, 1), false, 0, 0},  // strictly above
      {cylinder(0, 0, 2, 1, 1), true, 0, 1},           // circles touch
      {cylinder(0, 0, 2.01f, 1, 1), false, 0, 0},
  };
  for (const Case& c : cases) {
    CColPoint contact;
    EXPECT_EQ(a.intersect(&contact, c.other), c.hit) << c.other.base.x << "," << c.other.base.y;
    EXPECT_EQ(contact.valid, c.hit ? 1 : 0);
    if (c.hit) {
      EXPECT_FLOAT_EQ(contact.point.x, c.tx);
      EXPECT_FLOAT_EQ(contact.point.z, c.tz);
      EXPECT_EQ(contact.point.y, 0.0f);
      std::printf("cylinder contact (%g, %g, %g)\n", contact.point.x, contact.point.y, contact.point.z);
    }
  }
  CColCylinder asCylinder;
  ASSERT_TRUE(a.intersect(&asCylinder, cylinder(0, 0, 2, 1, 1)));
  EXPECT_EQ(asCylinder.getType(), CColBase::kCylinder);
  EXPECT_EQ(asCylinder.radius, 1.0f);
  EXPECT_EQ(asCylinder.height, 2.0f);
}

TEST(ColShapes, CylinderDistanceAndContainment) {
  const CColCylinder a = cylinder(0, 0, 0, 3, 1);
  float d = 0;
  ASSERT_TRUE(a.distanceTo(&d, cylinder(3, 5, 4, 1, 1)));
  EXPECT_EQ(d, 25.0f - 10.0f);
  EXPECT_TRUE(a.contains(nullptr, cylinder(2, 0, 2, 1, 1)));   // 9 >= 8 + 1
  EXPECT_FALSE(a.contains(nullptr, cylinder(2, 0, 2, 1.01f, 1)));
  ASSERT_TRUE(point(0, 0, 0).distanceTo(&d, point(1, 2, 2)));
  EXPECT_EQ(d, 9.0f);
}

TEST(ColShapes, SlotsAKindLacksAnswerFalseAndTheLargestFloat) {
  const CColBox b = box(0, 0, 0, 1, 1, 1);
  const CColLine line;
  const CColBase* shapes[] = {&b, &line};
  for (const CColBase* s : shapes) {
    float d = 0;
    EXPECT_FALSE(s->distanceTo(&d, b));
    EXPECT_EQ(d, 3.4028235e38f);
    d = 0;
    EXPECT_FALSE(s->reservedTest(&d, b));
    EXPECT_EQ(d, 3.4028235e38f);
    EXPECT_FALSE(s->contains(nullptr, b));
  }
  float d = 0;
  EXPECT_FALSE(cylinder(0, 0, 0, 1, 1).distanceTo(&d, b));
  EXPECT_EQ(d, 3.4028235e38f);
}

CColCircleSv swept(float x0, float z0, float x1, float z1, float r) {
  CColCircleSv s;
  s.start[0] = x0;
  s.start[1] = z0;
  s.end[0] = x1;
  s.end[1] = z1;
  s.radius = r;
  s.valid = 1;
  return s;
}

TEST(ColShapes, SweptCircleThresholds) {
  struct Case {
    const char* what;
    CColCircleSv a, b;
    bool hit;
    float t;
  } cases[] = {
      {"head-on", swept(0, 0, 4, 0, 0.5f), swept(6, 0, 2, 0, 0.5f), true, 0.625f},
      {"same motion while overlapping", swept(0, 0, 4, 0, 1), swept(0.5f, 0, 4.5f, 0, 1), false, 0},
      {"both still while overlapping", swept(0, 0, 0, 0, 1), swept(0.5f, 0, 0.5f, 0, 1), false, 0},
      {"touch only after the end", swept(0, 0, 1, 0, 0.5f), swept(10, 0, 10, 0, 0.5f), false, 0},
      {"overlapping at the start, separating", swept(0, 0, -1, 0, 1), swept(0.5f, 0, 0.5f, 0, 1), true, 0},
      {"touched and parted before the start", swept(3, 0, 4, 0, 0.5f), swept(0, 0, 0, 0, 0.5f), false, 0},
      {"grazing pass", swept(0, 0, 4, 0, 0.5f), swept(2, 1.0f, 2, 1.0f, 0.5f), false, 0},
  };
  for (const Case& c : cases) {
    CColLine contact;
    EXPECT_EQ(c.a.intersect(&contact, c.b), c.hit) << c.what;
    if (c.hit) {
      EXPECT_NEAR(contact.time, c.t, 1e-5f) << c.what;
      std::printf("%s: t %g, centres (%g, %g) (%g, %g)\n", c.what, contact.time, contact.points[0].x,
                  contact.points[0].z, contact.points[1].x, contact.points[1].z);
    }
  }
}

CColAacSv sweptCylinder(float4 s, float4 e, float r, float h) {
  CColAacSv c;
  c.start = s;
  c.end = e;
  c.radius = r;
  c.height = h;
  c.valid = 1;
  return c;
}

TEST(ColShapes, SweptCylindersNeedOverlappingHeightsAtTheTouch) {
  const CColAacSv mover = sweptCylinder({0, 0, 0, 1}, {4, 4, 0, 1}, 0.5f, 1);
  // Touch at t = 0.375 (x 1.5 against 2.5), where the mover spans y 1.5..2.5.
  struct Case {
    float y;
    bool hit;
  } cases[] = {{1.5f, true}, {2.5f, true}, {0.5f, true}, {0.49f, false}, {2.51f, false}};
  for (const Case& c : cases) {
    CColPoint contact;
    const CColAacSv still = sweptCylinder({2.5f, c.y, 0, 1}, {2.5f, c.y, 0, 1}, 0.5f, 1);
    EXPECT_EQ(mover.intersect(&contact, still), c.hit) << c.y;
    if (c.hit) {
      EXPECT_NEAR(contact.point.x, 2.0f, 1e-5f);
      EXPECT_NEAR(contact.point.y, 1.5f, 1e-5f);
    }
  }
}

TEST(ColShapes, MergeBoxAndInflate) {
  CColCylinder into;
  EXPECT_TRUE(mergeCylinder(&into, cylinder(0, 1, 0, 1, 1), true));
  EXPECT_EQ(into.radius, 1.0f);
  EXPECT_TRUE(mergeCylinder(&into, cylinder(4, 0, 0, 1, 1), true));
  EXPECT_FLOAT_EQ(into.radius, 3.0f);
  EXPECT_FLOAT_EQ(into.base.x, 2.0f);
  EXPECT_EQ(into.base.y, 0.0f);
  EXPECT_EQ(into.height, 2.0f);
  CColCylinder loose = cylinder(0, 0, 0, 1, 1);
  EXPECT_TRUE(mergeCylinder(&loose, cylinder(4, 0, 0, 2, 1), false));
  EXPECT_FLOAT_EQ(loose.radius, 4.0f);
  EXPECT_FLOAT_EQ(loose.base.x, 2.0f);
  CColCylinder inner = cylinder(0, 0, 0, 5, 1);
  EXPECT_TRUE(mergeCylinder(&inner, cylinder(1, 0, 0, 1, 3), true));
  EXPECT_EQ(inner.radius, 5.0f);
  EXPECT_EQ(inner.height, 3.0f);
  CColCylinder bad = cylinder(0, 0, 0, 1, 1);
  bad.valid = 0;
  EXPECT_FALSE(mergeCylinder(&inner, bad, true));
  EXPECT_EQ(inner.valid, 0);

  CColBox b;
  boxFromCylinder(&b, cylinder(0, 1, 0, 1, 2));
  boxFromCylinder(&b, cylinder(3, 0, 0, 1, 1));
  EXPECT_EQ(b.minCorner.x, -1.0f);
  EXPECT_EQ(b.maxCorner.x, 4.0f);
  EXPECT_EQ(b.minCorner.y, 0.0f);
  EXPECT_EQ(b.maxCorner.y, 3.0f);
  inflateBox(&b, 1.0f);
  EXPECT_EQ(b.minCorner.x, -2.0f);
  EXPECT_EQ(b.maxCorner.z, 2.0f);
  EXPECT_EQ(b.maxCorner.y, 3.0f);
  inflateBox(&b, -10.0f);
  EXPECT_EQ(b.minCorner.x, 1.5f);
  EXPECT_EQ(b.maxCorner.x, 1.5f);
}

} // namespace
