#include "system/render/light_set.h"

#include <gtest/gtest.h>

#include "system/media/graphics_settings.h"

namespace {

sysLightDesc desc(float x, float range, float attenuation) {
  sysLightDesc d{};
  d.position[0] = x;
  d.direction[1] = -1.0f;
  d.colour[0] = d.colour[1] = d.colour[2] = 0.5f;
  d.range = range;
  d.attenuation = attenuation;
  return d;
}

class LightSetTest : public ::testing::Test {
protected:
  void SetUp() override { sysLightSet::setCurrent(nullptr); }
  void TearDown() override { sysLightSet::setCurrent(nullptr); }
};

TEST_F(LightSetTest, SlotsStartOffWithTheirIndexAsIdAndTheFirstSetIsCurrent) {
  sysLightSet first;
  sysLightSet second;
  EXPECT_EQ(sysLightSet::current(), &first);
  for (int32_t kind = 0; kind < 2; ++kind) {
    for (int32_t i = 0; i < kLightSlotCount; ++i) {
      const sysLightSlot* slot = first.slot(kind, i);
      ASSERT_NE(slot, nullptr);
      EXPECT_EQ(slot->id, i);
      EXPECT_FALSE(slot->on);
    }
  }
  EXPECT_EQ(first.slot(2, 0), nullptr);
  EXPECT_EQ(first.slot(0, kLightSlotCount), nullptr);
  first.release();
  EXPECT_EQ(sysLightSet::current(), nullptr);
}

TEST_F(LightSetTest, PointAndDirectionalLightsTakeTheirKindsFields) {
  sysLightSet set;
  EXPECT_EQ(set.setPointLight(3, desc(7.0f, 25.0f, 0.5f)), 3);
  const sysLightSlot* point = set.findOn(3);
  ASSERT_NE(point, nullptr);
  EXPECT_EQ(point->kind, kLightKindPoint);
  EXPECT_FLOAT_EQ(point->position[0], 7.0f);
  EXPECT_FLOAT_EQ(point->range, 25.0f);
  EXPECT_FLOAT_EQ(point->attenuation, 0.5f);

  EXPECT_EQ(set.setDirectionalLight(4, desc(7.0f, 25.0f, 0.5f)), 4);
  const sysLightSlot* directional = set.findOn(4);
  ASSERT_NE(directional, nullptr);
  EXPECT_EQ(directional->kind, kLightKindDirectional);
  EXPECT_FLOAT_EQ(directional->direction[1], -1.0f);
  EXPECT_FLOAT_EQ(directional->range, 10000.0f);
  EXPECT_FLOAT_EQ(directional->attenuation, 0.0f);
}

TEST_F(LightSetTest, AnIdIsOneLightAcrossKinds) {
  sysLightSet set;
  // The main light switches kind: the slot of the old kind goes dark.
  for (int round = 0; round < 2; ++round) {
    set.setPointLight(0, desc(1.0f, 10.0f, 1.0f));
    set.setDirectionalLight(0, desc(1.0f, 10.0f, 1.0f));
    set.publish();
    EXPECT_EQ(sysRenderLightList().count, 1);
    EXPECT_EQ(sysRenderLightList().lights[0]->kind, kLightKindDirectional);
  }
  set.switchOff(0);
  set.publish();
  EXPECT_EQ(sysRenderLightList().count, 0);
}

TEST_F(LightSetTest, NewIdsTakeFreeSlotsUntilTheTableIsFull) {
  sysLightSet set;
  for (int32_t i = 0; i < kLightSlotCount; ++i) {
    ASSERT_EQ(set.setPointLight(100 + i, desc(0, 1, 0)), 100 + i);
  }
  EXPECT_EQ(set.setPointLight(500, desc(0, 1, 0)), -1);
  // An id already held is rewritten in place even when the table is full.
  EXPECT_EQ(set.setPointLight(110, desc(2, 1, 0)), 110);
  // The other kind's table still has room.
  EXPECT_EQ(set.setDirectionalLight(500, desc(0, 1, 0)), 500);
  set.switchOff(120);
  EXPECT_EQ(set.setPointLight(501, desc(0, 1, 0)), 501);
}

TEST_F(LightSetTest, PublishHandsOnlyOnSlotsAndOnlyWhenEnabled) {
  sysLightSet set;
  set.setAmbient(0.2f, 0.2f, 0.2f);
  set.setPointLight(1, desc(0, 1, 0));
  set.setPointLight(2, desc(0, 1, 0));
  set.setDirectionalLight(5, desc(0, 1, 0));
  set.switchOff(2);
  set.publish();
  EXPECT_EQ(sysRenderLightList().count, 2);
  EXPECT_FLOAT_EQ(sysRenderLightList().ambient[1], 0.2f);
  set.setEnabled(false);
  set.setPointLight(6, desc(0, 1, 0));
  set.publish();
  EXPECT_EQ(sysRenderLightList().count, 2);
  // A released set leaves no addresses in the renderer's list.
  set.release();
  EXPECT_EQ(sysRenderLightList().count, 0);
}

int32_t g_resets = 0;
void countReset() { ++g_resets; }

TEST_F(LightSetTest, GraphicsSettingTwelveChoosesTheMainLightAndResets) {
  sysLightSetResetHook(countReset);
  g_resets = 0;
  sysGraphicsSettings settings{};
  settings.fxaa = 1; // byte 12
  applyGraphicsSettingsToScene(settings);
  EXPECT_FALSE(sysLightGetMainChoice());
  settings.fxaa = 0;
  applyGraphicsSettingsToScene(settings);
  EXPECT_TRUE(sysLightGetMainChoice());
  EXPECT_EQ(g_resets, 2);
  sysLightSetResetHook(nullptr);
  applyGraphicsSettingsToScene(settings); // no reset installed: nothing to run
  EXPECT_EQ(g_resets, 2);
}

} // namespace
