#include "system/app/default_lights.h"

#include "system/render/light_set.h"

namespace {

constexpr int32_t kMainLightId = 0;
constexpr int32_t kAuxiliaryMainLightId = 64;
constexpr int32_t kFirstExtraLight = 1;
constexpr int32_t kLastExtraLight = 4;

sysLightSet* g_defaultSet = nullptr;
sysLightSet* g_overrideSet = nullptr;
sysLightSet* g_auxiliarySet = nullptr;

// A light above the scene and a sun from above, white.
sysLightDesc g_mainDescs[2] = {
    {{0.0f, 100.0f, 0.0f}, {0.0f, -1.0f, 0.0f}, {1.0f, 1.0f, 1.0f}, 1000.0f, 1.0f},
    {{0.0f, 0.0f, 0.0f}, {0.0f, -1.0f, 0.0f}, {1.0f, 1.0f, 1.0f}, kDirectionalLightRange, 0.0f},
};
float g_ambient[3] = {0.2f, 0.2f, 0.2f};

void writeMainLight(sysLightSet* set, int32_t id) {
  if (sysLightGetMainChoice()) {
    set->setPointLight(id, g_mainDescs[0]);
  } else {
    set->setDirectionalLight(id, g_mainDescs[1]);
  }
}

} // namespace

void sysLightResetDefaults() {
  if (g_overrideSet != nullptr) {
    sysLightSet::setCurrent(g_overrideSet);
  }
  sysLightSet* set = g_defaultSet;
  if (set == nullptr) {
    return;
  }
  writeMainLight(set, kMainLightId);
  for (int32_t id = kFirstExtraLight; id <= kLastExtraLight; ++id) {
    set->switchOff(id);
  }
  set->setAmbient(g_ambient[0], g_ambient[1], g_ambient[2]);
  set->publish();
}

void sysLightCreateDefaults() {
  sysLightReleaseDefaults();
  sysLightSet* set = new sysLightSet();
  g_defaultSet = set;
  g_overrideSet = set;
  sysLightSet::setCurrent(set);
  sysLightSetResetHook(sysLightResetDefaults);
  sysLightResetDefaults();
}

void sysLightReleaseDefaults() {
  g_overrideSet = nullptr;
  if (g_defaultSet != nullptr) {
    sysLightSet* set = g_defaultSet;
    g_defaultSet = nullptr;
    set->release();
    delete set;
  }
}

void sysLightUpdateAuxiliary() {
  if (g_auxiliarySet == nullptr) {
    return;
  }
  writeMainLight(g_auxiliarySet, kAuxiliaryMainLightId);
  g_auxiliarySet->setAmbient(g_ambient[0], g_ambient[1], g_ambient[2]);
}

sysLightSet* sysLightGetDefaultSet() { return g_defaultSet; }
sysLightSet* sysLightGetOverrideSet() { return g_overrideSet; }
void sysLightSetOverrideSet(sysLightSet* set) { g_overrideSet = set; }
sysLightSet* sysLightGetAuxiliarySet() { return g_auxiliarySet; }
void sysLightSetAuxiliarySet(sysLightSet* set) { g_auxiliarySet = set; }
sysLightDesc& sysLightMainDesc(int which) { return g_mainDescs[which != 0 ? 1 : 0]; }
float* sysLightDefaultAmbient() { return g_ambient; }
