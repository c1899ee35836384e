#include <gtest/gtest.h>

#include "system/app/default_lights.h"
#include "system/media/graphics_settings.h"
#include "system/render/light_set.h"

namespace {

class DefaultLightsTest : public ::testing::Test {
protected:
  void SetUp() override { sysLightCreateDefaults(); }
  void TearDown() override {
    sysLightReleaseDefaults();
    sysLightSet::setCurrent(nullptr);
  }
};

TEST_F(DefaultLightsTest, CreateMakesOneSetDefaultCurrentAndOverride) {
  sysLightSet* set = sysLightGetDefaultSet();
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(sysLightGetOverrideSet(), set);
  EXPECT_EQ(sysLightSet::current(), set);
  EXPECT_NE(set->findOn(0), nullptr);
  EXPECT_FLOAT_EQ(set->ambient()[0], 0.2f);
  // A second create replaces the set.
  sysLightCreateDefaults();
  EXPECT_NE(sysLightGetDefaultSet(), nullptr);
  EXPECT_EQ(sysLightSet::current(), sysLightGetDefaultSet());
}

TEST_F(DefaultLightsTest, GraphicsSettingTwelveSwapsTheMainLightKind) {
  sysLightSet* set = sysLightGetDefaultSet();
  sysGraphicsSettings settings{};
  for (uint8_t value : {uint8_t{1}, uint8_t{0}, uint8_t{1}}) {
    // Extra lights switched on in between must be off after each reset.
    for (int32_t id = 1; id <= 4; ++id) set->setPointLight(id, sysLightMainDesc(0));
    settings.fxaa = value; // byte 12
    applyGraphicsSettingsToScene(settings);
    const sysLightSlot* main = set->findOn(0);
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->kind, value != 0 ? kLightKindDirectional : kLightKindPoint);
    if (main->kind == kLightKindDirectional) {
      EXPECT_FLOAT_EQ(main->range, kDirectionalLightRange);
      EXPECT_FLOAT_EQ(main->attenuation, 0.0f);
    }
    for (int32_t id = 1; id <= 4; ++id) {
      EXPECT_EQ(set->findOn(id), nullptr) << id;
    }
  }
}

TEST_F(DefaultLightsTest, ResetWritesTheDefaultSetWhileTheOverrideStaysCurrent) {
  sysLightSet* set = sysLightGetDefaultSet();
  sysLightSet* other = new sysLightSet();
  sysLightSetOverrideSet(other);
  set->switchOff(0);
  sysLightResetDefaults();
  EXPECT_EQ(sysLightSet::current(), other);
  EXPECT_NE(set->findOn(0), nullptr);
  EXPECT_EQ(other->findOn(0), nullptr);
  sysLightSetOverrideSet(set);
  sysLightSet::setCurrent(set);
  delete other;
}

TEST_F(DefaultLightsTest, AuxiliarySetGetsSlot64AndTheAmbient) {
  sysLightUpdateAuxiliary(); // none: nothing happens
  sysLightSet* aux = new sysLightSet();
  sysLightSetAuxiliarySet(aux);
  sysLightUpdateAuxiliary();
  EXPECT_NE(aux->findOn(64), nullptr);
  EXPECT_FLOAT_EQ(aux->ambient()[2], 0.2f);
  sysLightSetAuxiliarySet(nullptr);
  delete aux;
}

TEST_F(DefaultLightsTest, ReleaseClearsBothPointers) {
  sysLightReleaseDefaults();
  EXPECT_EQ(sysLightGetDefaultSet(), nullptr);
  EXPECT_EQ(sysLightGetOverrideSet(), nullptr);
  sysLightResetDefaults(); // no set: nothing to write
}

} // namespace
