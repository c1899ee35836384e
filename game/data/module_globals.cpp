#include "game/data/module_globals.h"

#include <cstring>

#include "engine/renderer/scene_render_pass_type.h"
#include "game/data/game_components.h"
#include "system/proc/calibration_proc.h"

namespace {

// Push order. "GraphicSetting" and "KeySetting" are the settings processes the
// title starts.
constexpr const char* kProcessNames[kGameProcessCount] = {
    "InitProc",        "ReplayStart",    "ReplayStartBoss", "ReplayStart202001", "Title202001",
    "TestEntryvsArac", "GameStart ",     "GameMainProc",    "DumpEffShader",     "GasyaGasya",
    "Calibration",     "LayoutTest",     "Dtest",           "SampleLayout",      "HavokClothDemo",
    "PLVDemo",         "cloth_preproc",  "NLayoutTest",     "KelvarnLayout",     "TestKelvarn",
    "EventStart",      "GraphicSetting", "KeySetting",      "StuffRoll",         "BumperProc",
    "Title",           "Gallery",        "MovieTest",       "CharaCreate",       "SteamSvLd",
};

constexpr int32_t kCalibrationPosition = 10;

constinit GameProcessFactory g_factories[kGameProcessCount] = {};
constinit bool g_factoriesDefaulted = false;
constinit bool g_made[kGameProcessCount] = {};
constinit GameFixedObjectStep g_progressBlockStep = nullptr;
constinit bool g_passDone = false;

bool validPosition(int32_t position) { return position >= 0 && position < kGameProcessCount; }

// The factories of the classes reachable from the game data: constant data
// cannot name them, so they are filled on first use.
void defaultFactories() {
  if (g_factoriesDefaulted) {
    return;
  }
  g_factoriesDefaulted = true;
  if (g_factories[kCalibrationPosition] == nullptr) {
    g_factories[kCalibrationPosition] = sysRegisterCalibrationProc;
  }
}

} // namespace

const char* gameProcessName(int32_t position) { return validPosition(position) ? kProcessNames[position] : nullptr; }

int32_t gameProcessPosition(const char* name) {
  if (name == nullptr) {
    return -1;
  }
  for (int32_t i = 0; i < kGameProcessCount; ++i) {
    if (std::strcmp(kProcessNames[i], name) == 0) {
      return i;
    }
  }
  return -1;
}

void gameSetProcessFactory(int32_t position, GameProcessFactory factory) {
  if (validPosition(position)) {
    defaultFactories();
    g_factories[position] = factory;
  }
}

GameProcessFactory gameProcessFactory(int32_t position) {
  defaultFactories();
  return validPosition(position) ? g_factories[position] : nullptr;
}

int32_t gameRegisterProcesses() {
  defaultFactories();
  int32_t made = 0;
  for (int32_t i = 0; i < kGameProcessCount; ++i) {
    if (g_factories[i] == nullptr || g_made[i]) {
      continue;
    }
    if (g_factories[i]() != nullptr) {
      g_made[i] = true;
      ++made;
    }
  }
  return made;
}

void gameSetProgressBlockStep(GameFixedObjectStep step) { g_progressBlockStep = step; }

void gameModuleStaticInit() {
  if (g_passDone) {
    return;
  }
  g_passDone = true;
  gameConstructComponentDescriptors();
  gameRegisterProcesses();
  if (g_progressBlockStep != nullptr) {
    g_progressBlockStep();
  }
  // After the system's pass types, so their indices stay those of every run.
  Radad::PRendering::PSceneRenderPassType::registerType(kBlendMaskPassTypeName);
}

bool gameModuleStaticInitDone() { return g_passDone; }

void gameModuleStaticReset() { g_passDone = false; }
