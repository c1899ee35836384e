#include "engine/animation/animatable_component.h"

#include <gtest/gtest.h>

namespace Radad::PAnimation {
namespace {

void fill(PAnimatableComponent& component) {
  for (uint32_t i = 0; i < component.slotCount(); ++i) {
    component.slots()[i] = PAnimationSlot{0.25f * static_cast<float>(i + 1), i + 10, nullptr};
  }
}

TEST(AnimatableComponent, ResizeSlotsKeepsTheCommonSlots) {
  struct Case {
    const char* name;
    uint32_t from;
    uint32_t to;
  };
  const Case cases[] = {{"grow from none", 0, 3}, {"grow", 2, 5}, {"shrink", 4, 1}, {"to none", 3, 0}, {"same", 2, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PAnimatableComponent component;
    ASSERT_EQ(component.resizeSlots(0, c.from), kResultOk);
    fill(component);
    ASSERT_EQ(component.resizeSlots(c.from, c.to), kResultOk);
    ASSERT_EQ(component.slotCount(), c.to);
    EXPECT_EQ(component.slots() == nullptr, c.to == 0);
    for (uint32_t i = 0; i < c.to; ++i) {
      if (i < c.from) {
        EXPECT_FLOAT_EQ(component.slots()[i].m_weight, 0.25f * static_cast<float>(i + 1));
        EXPECT_EQ(component.slots()[i].m_index, i + 10);
      } else {
        EXPECT_EQ(component.slots()[i].m_weight, 0.0f);
        EXPECT_EQ(component.slots()[i].m_index, 0u);
        EXPECT_EQ(component.slots()[i].m_animation, nullptr);
      }
    }
  }
}

TEST(AnimatableComponent, ResizeRefusesAStaleCount) {
  PAnimatableComponent component;
  ASSERT_EQ(component.resizeSlots(0, 2), kResultOk);
  EXPECT_EQ(component.resizeSlots(3, 1), kResultOutOfRange);
  EXPECT_EQ(component.slotCount(), 2u);
}

TEST(AnimatableComponent, CopySlotsTakesSetCountAndEverySlot) {
  PBase set;
  PBase animation;
  PAnimatableComponent source;
  source.m_animationSet = &set;
  ASSERT_EQ(source.resizeSlots(0, 3), kResultOk);
  fill(source);
  source.slots()[1].m_animation = &animation;
  PAnimatableComponent copy;
  ASSERT_EQ(copy.resizeSlots(0, 5), kResultOk);
  ASSERT_EQ(copy.copySlotsFrom(source), kResultOk);
  EXPECT_EQ(copy.m_animationSet, &set);
  ASSERT_EQ(copy.slotCount(), 3u);
  EXPECT_NE(copy.slots(), source.slots());
  EXPECT_EQ(copy.slots()[1].m_animation, &animation);
  EXPECT_FLOAT_EQ(copy.slots()[2].m_weight, 0.75f);
  EXPECT_EQ(copy.slots()[2].m_index, 12u);
}

} // namespace
} // namespace Radad::PAnimation
