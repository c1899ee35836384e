// Oriented boxes and their overlap test, quarry volumes, findStringIndex and
// the copy of trigger receivers.
#include "engine/gameplay/oriented_box.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/gameplay/components.h"
#include "engine/reflection/class_descriptor.h"
#include "engine/scene/entity.h"
#include "engine/scene/world_matrix.h"
#include "engine/script/callers.h"

namespace Radad::PGameplay {
namespace {

// A world matrix from its x, y, z axes and translation.
PWorldMatrix placement(const float (&x)[3], const float (&y)[3], const float (&z)[3], const float (&t)[3]) {
  float rows[4][4] = {{x[0], x[1], x[2], 0.0f}, {y[0], y[1], y[2], 0.0f}, {z[0], z[1], z[2], 0.0f}, {t[0], t[1], t[2], 1.0f}};
  PWorldMatrix m;
  m.setMatrix(rows);
  return m;
}

PWorldMatrix translation(float x, float y, float z) { return placement({1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {x, y, z}); }

// Rotation about z by the angle, then translation.
PWorldMatrix turnedAboutZ(float radians, float x, float y, float z) {
  const float c = std::cos(radians);
  const float s = std::sin(radians);
  return placement({c, s, 0}, {-s, c, 0}, {0, 0, 1}, {x, y, z});
}

POrientedBox unitBox(const PWorldMatrix& m) {
  const float min[3] = {-0.5f, -0.5f, -0.5f};
  const float max[3] = {0.5f, 0.5f, 0.5f};
  POrientedBox box;
  POrientedBox::fromMatrix(box, m, min, max);
  return box;
}

bool finite(const POrientedBox& box) {
  for (const auto& row : box.m_rows) {
    for (float v : row) {
      if (!std::isfinite(v)) {
        return false;
      }
    }
  }
  for (int k = 0; k < 4; ++k) {
    if (!std::isfinite(box.m_halfExtents[k]) || !std::isfinite(box.m_centre[k])) {
      return false;
    }
  }
  return true;
}

struct OverlapCase {
  const char* m_what;
  PWorldMatrix m_a;
  PWorldMatrix m_b;
  bool m_overlap;
};

TEST(OrientedBox, OverlapCases) {
  const float kQuarter = 0.78539816f;
  const OverlapCase cases[] = {
      {"same place", translation(0, 0, 0), translation(0, 0, 0), true},
      {"touching at 1 apart", translation(0, 0, 0), translation(1, 0, 0), true},
      {"1.00002 apart", translation(0, 0, 0), translation(1.00002f, 0, 0), false},
      {"1.00002 apart along z", translation(0, 0, 0), translation(0, 0, 1.00002f), false},
      // A box turned by 45 degrees reaches 0.7071 along x: at 1.2 it still overlaps, at 1.22 not.
      {"rotated near", translation(0, 0, 0), turnedAboutZ(kQuarter, 1.2f, 0, 0), true},
      {"rotated apart", translation(0, 0, 0), turnedAboutZ(kQuarter, 1.22f, 0, 0), false},
      // Diagonal placement where only an edge-edge axis separates (both turned).
      {"both rotated apart", turnedAboutZ(kQuarter, 0, 0, 0), turnedAboutZ(kQuarter, 0.75f, 0.75f, 0), false},
      {"both rotated overlapping", turnedAboutZ(kQuarter, 0, 0, 0), turnedAboutZ(kQuarter, 0.7f, 0.7f, 0), true},
      {"scaled reaches further", placement({3, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}), translation(1.9f, 0, 0), true},
  };
  for (const OverlapCase& c : cases) {
    const POrientedBox a = unitBox(c.m_a);
    const POrientedBox b = unitBox(c.m_b);
    EXPECT_EQ(POrientedBox::overlaps(a, b), c.m_overlap) << c.m_what;
    EXPECT_EQ(POrientedBox::overlaps(b, a), c.m_overlap) << c.m_what << " (swapped)";
  }
}

TEST(OrientedBox, NormalizeMovesAxisLengthsIntoHalfExtents) {
  const POrientedBox box = unitBox(placement({2, 0, 0}, {0, 0, 3}, {0, -4, 0}, {1, 2, 3}));
  EXPECT_FLOAT_EQ(box.m_halfExtents[0], 1.0f);
  EXPECT_FLOAT_EQ(box.m_halfExtents[1], 1.5f);
  EXPECT_FLOAT_EQ(box.m_halfExtents[2], 2.0f);
  // Columns are the unit axes.
  EXPECT_FLOAT_EQ(box.m_rows[0][0], 1.0f);
  EXPECT_FLOAT_EQ(box.m_rows[2][1], 1.0f);
  EXPECT_FLOAT_EQ(box.m_rows[1][2], -1.0f);
  EXPECT_FLOAT_EQ(box.m_centre[0], 1.0f);
  EXPECT_FLOAT_EQ(box.m_centre[1], 2.0f);
  EXPECT_FLOAT_EQ(box.m_centre[2], 3.0f);
}

TEST(OrientedBox, ZeroLengthAxisGivesAFlatBox) {
  // The z axis is squashed to nothing: a square in the plane z = 0.
  const POrientedBox flat = unitBox(placement({1, 0, 0}, {0, 1, 0}, {0, 0, 0}, {0, 0, 0}));
  ASSERT_TRUE(finite(flat));
  EXPECT_EQ(flat.m_halfExtents[2], 0.0f);
  EXPECT_TRUE(POrientedBox::overlaps(flat, unitBox(translation(0, 0, 0.5f))));   // touching from above
  EXPECT_FALSE(POrientedBox::overlaps(flat, unitBox(translation(0, 0, 0.6f))));  // above it
  EXPECT_FALSE(POrientedBox::overlaps(unitBox(translation(0, 0, -3)), flat));
  EXPECT_FALSE(POrientedBox::overlaps(flat, unitBox(translation(1.2f, 0, 0))));
  // Two zero axes (a line) and three (a point) stay finite too.
  const POrientedBox line = unitBox(placement({0, 0, 0}, {0, 1, 0}, {0, 0, 0}, {0, 0, 0}));
  const POrientedBox point = unitBox(placement({0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {5, 0, 0}));
  ASSERT_TRUE(finite(line));
  ASSERT_TRUE(finite(point));
  EXPECT_TRUE(POrientedBox::overlaps(line, unitBox(translation(0, 0.9f, 0))));
  EXPECT_FALSE(POrientedBox::overlaps(line, unitBox(translation(0.6f, 0, 0))));
  EXPECT_TRUE(POrientedBox::overlaps(point, unitBox(translation(5.4f, 0, 0))));
  EXPECT_FALSE(POrientedBox::overlaps(point, unitBox(translation(5.6f, 0, 0))));
}

TEST(QuarryVolumes, PointQuarryAndDetachedQuarry) {
  PQuarryComponent quarry;
  EXPECT_EQ(quarry.m_componentType, &PQuarryComponent::staticClassDescriptor());
  // A point at (0.5, 0, 0) in local space; no entity: the identity places it.
  quarry.m_min.m_elements[0] = 0.5f;
  PQuarryVolumes detached(quarry);
  EXPECT_EQ(detached.m_quarry, &quarry);
  EXPECT_FLOAT_EQ(detached.m_current.m_centre[0], 0.5f);
  EXPECT_TRUE(POrientedBox::overlaps(detached.m_current, unitBox(translation(0, 0, 0))));  // on the face
  EXPECT_TRUE(POrientedBox::overlaps(detached.m_current, unitBox(translation(1.0f, 0, 0))));
  EXPECT_FALSE(POrientedBox::overlaps(detached.m_current, unitBox(translation(1.0001f, 0, 0))));

  PEntity entity;
  PWorldMatrix moved = translation(10, 0, 0);
  entity.setWorldMatrix(&moved);
  ASSERT_EQ(entity.addComponent(quarry), kResultOk);
  quarry.m_size.m_elements[1] = 2.0f;  // a box 0 by 2 by 0 from the point
  PQuarryVolumes placed(quarry);
  EXPECT_FLOAT_EQ(placed.m_current.m_centre[0], 10.5f);
  EXPECT_FLOAT_EQ(placed.m_current.m_centre[1], 1.0f);
  EXPECT_FLOAT_EQ(placed.m_current.m_halfExtents[1], 1.0f);
  // The previous box still uses the identity placement.
  EXPECT_FLOAT_EQ(placed.m_previous.m_centre[0], 0.5f);
  entity.setWorldMatrix(nullptr);
}

TEST(FindStringIndex, PointerOrCharacters) {
  PArray<PString> names;
  EXPECT_EQ(findStringIndex(names, "a"), -1);
  ASSERT_EQ(names.resize(4), kResultOk);
  static const char kTick[] = "tick";
  names[0].setBorrowed(nullptr);
  names[1].m_buffer = PCallerSupport::ownedString("tick").m_buffer;
  names[2].m_buffer = PCallerSupport::ownedString("tick").m_buffer;
  EXPECT_EQ(findStringIndex(names, "tick"), 1);      // first of two equal texts
  EXPECT_EQ(findStringIndex(names, "tock"), -1);
  EXPECT_EQ(findStringIndex(names, nullptr), 0);     // an element without text matches only by pointer
  names[3].m_buffer = reinterpret_cast<uintptr_t>(kTick) | 1;  // borrowed characters
  EXPECT_EQ(findStringIndex(names, kTick), 1);
  for (PString& name : names) {
    releaseTaggedPointer(&name.m_buffer);
  }
}

TEST(TriggerReceiver, CopyOwnsItsEntryPointNames) {
  PTriggerReceiverComponent source;
  EXPECT_EQ(source.m_componentType, &PTriggerReceiverComponent::staticClassDescriptor());
  source.m_entryHandler.m_entryPoint.m_buffer = PCallerSupport::ownedString("onEnter").m_buffer;
  source.m_entryCount = 3;
  PTriggerReceiverComponent copy;
  copy = source;
  EXPECT_EQ(copy.m_entryCount, 3u);
  EXPECT_STREQ(copy.m_entryHandler.m_entryPoint.c_str(), "onEnter");
  EXPECT_NE(copy.m_entryHandler.m_entryPoint.c_str(), source.m_entryHandler.m_entryPoint.c_str());
}

} // namespace
} // namespace Radad::PGameplay
