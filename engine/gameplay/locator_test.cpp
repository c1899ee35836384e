#include "engine/gameplay/locator.h"

#include <gtest/gtest.h>

namespace Radad::PGameplay {
namespace {

TEST(Locator, ShapesAndNames) {
  const char* order[] = {"Triangle", "PyramidSide", "Pyramid", "Plane", "Cube", "Cross"};
  PLocatorShapeType* s = PLocatorShapeType::first();
  for (const char* name : order) {
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s->m_name, name);
    s = s->m_next;
  }
  EXPECT_EQ(s, nullptr);
  PLocatorShapeType* found = nullptr;
  EXPECT_EQ(PLocatorShapeType::find(&found, "cross"), kResultNotFound);
  EXPECT_EQ(PLocatorShapeType::find(&found, "Cube"), 0u);
  EXPECT_STREQ(found->m_name, "Cube");
  EXPECT_EQ(PLocatorShapeType::findByName(nullptr), nullptr);

  PLocator locator;
  EXPECT_STREQ(locator.m_shapeTypes->m_name, "Cross");
  EXPECT_EQ(locator.getName(), nullptr);
  EXPECT_EQ(locator.setName("door"), 0u);
  PLocator copy(locator);
  EXPECT_STREQ(copy.getName(), "door");
  EXPECT_NE(copy.getName(), locator.getName());
  EXPECT_EQ(locator.setName(nullptr), 0u);
  EXPECT_EQ(locator.getName(), nullptr);
}

} // namespace
} // namespace Radad::PGameplay
