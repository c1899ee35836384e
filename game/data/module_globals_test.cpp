#include "game/data/module_globals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "engine/renderer/scene_render_pass_type.h"
#include "game/data/game_components.h"
#include "system/proc/calibration_proc.h"
#include "system/proc/proc_manager.h"
#include "system/proc/sys_proc.h"

namespace {

class NamedProc : public sysProc {
public:
  explicit NamedProc(const char* name) : sysProc(name, 0x4000, false, 0, 0) {}
  void run(MTCB*) override {}
};

// The procs the test factories make, by push position.
std::unique_ptr<NamedProc> g_title;
std::unique_ptr<NamedProc> g_bumper;
int32_t g_titleMade = 0;

sysProc* makeTitle() {
  ++g_titleMade;
  if (!g_title) {
    g_title = std::make_unique<NamedProc>(gameProcessName(gameProcessPosition("Title")));
  }
  return g_title.get();
}
sysProc* makeBumper() {
  if (!g_bumper) {
    g_bumper = std::make_unique<NamedProc>(gameProcessName(gameProcessPosition("BumperProc")));
  }
  return g_bumper.get();
}

TEST(ModuleGlobalsTest, ThirtyProcessNamesInPushOrder) {
  const char* const expected[kGameProcessCount] = {
      "InitProc",        "ReplayStart",    "ReplayStartBoss", "ReplayStart202001", "Title202001",
      "TestEntryvsArac", "GameStart ",     "GameMainProc",    "DumpEffShader",     "GasyaGasya",
      "Calibration",     "LayoutTest",     "Dtest",           "SampleLayout",      "HavokClothDemo",
      "PLVDemo",         "cloth_preproc",  "NLayoutTest",     "KelvarnLayout",     "TestKelvarn",
      "EventStart",      "GraphicSetting", "KeySetting",      "StuffRoll",         "BumperProc",
      "Title",           "Gallery",        "MovieTest",       "CharaCreate",       "SteamSvLd",
  };
  for (int32_t i = 0; i < kGameProcessCount; ++i) {
    ASSERT_NE(gameProcessName(i), nullptr) << i;
    EXPECT_STREQ(gameProcessName(i), expected[i]) << i;
    EXPECT_EQ(gameProcessPosition(expected[i]), i);
  }
  // The blank belongs to the name: without it nothing is found.
  EXPECT_EQ(std::strlen(gameProcessName(6)), 10u);
  EXPECT_EQ(gameProcessPosition("GameStart"), -1);
  EXPECT_EQ(gameProcessName(-1), nullptr);
  EXPECT_EQ(gameProcessName(kGameProcessCount), nullptr);
  EXPECT_EQ(gameProcessPosition(nullptr), -1);
  // Of the classes the game data reaches, only the calibration exists.
  EXPECT_NE(gameProcessFactory(gameProcessPosition("Calibration")), nullptr);
  EXPECT_EQ(gameProcessFactory(gameProcessPosition("InitProc")), nullptr);
}

TEST(ModuleGlobalsTest, PassRegistersInPushOrderSoTheLastPushedIsFoundFirst) {
  // A "Title" made before the pass (as the system's own procs are) is
  // shadowed by the pass's one.
  NamedProc earlierTitle("Title");
  gameSetProcessFactory(gameProcessPosition("Title"), makeTitle);
  gameSetProcessFactory(gameProcessPosition("BumperProc"), makeBumper);

  const int32_t passTypes = Radad::PRendering::PSceneRenderPassType::typeCount();
  gameModuleStaticReset();
  gameModuleStaticInit();
  ASSERT_TRUE(gameModuleStaticInitDone());

  // Pushed: Calibration (10), BumperProc (24), Title (25): newest first.
  sysProc* head = sysProc::registryHead();
  ASSERT_NE(head, nullptr);
  EXPECT_STREQ(head->name, "Title");
  ASSERT_NE(head->registryNext, nullptr);
  EXPECT_STREQ(head->registryNext->name, "BumperProc");
  ASSERT_NE(head->registryNext->registryNext, nullptr);
  EXPECT_STREQ(head->registryNext->registryNext->name, "Calibration");
  EXPECT_EQ(sysProcManager::findProc("Title"), g_title.get());
  EXPECT_EQ(sysProcManager::findProc("Calibration"), sysRegisterCalibrationProc());

  // The blend-mask pass type joined the engine's list.
  EXPECT_GE(Radad::PRendering::PSceneRenderPassType::findType(kBlendMaskPassTypeName), 0);
  const int32_t afterFirst = Radad::PRendering::PSceneRenderPassType::typeCount();
  EXPECT_LE(afterFirst, passTypes + 1);

  // The component descriptors are built in their order.
  for (int32_t i = 1; i < kGameComponentClassCount; ++i) {
    EXPECT_GT(gameComponentDescriptor(i).m_runtimeClassId, gameComponentDescriptor(i - 1).m_runtimeClassId);
  }

  // A second pass and a second registration add nothing.
  gameModuleStaticInit();
  gameModuleStaticReset();
  gameModuleStaticInit();
  EXPECT_EQ(gameRegisterProcesses(), 0);
  EXPECT_EQ(g_titleMade, 1);
  EXPECT_EQ(sysProc::registryHead(), head);
  EXPECT_EQ(Radad::PRendering::PSceneRenderPassType::typeCount(), afterFirst);

  g_title.reset();
  g_bumper.reset();
  sysReleaseCalibrationProc();
  gameSetProcessFactory(gameProcessPosition("Title"), nullptr);
  gameSetProcessFactory(gameProcessPosition("BumperProc"), nullptr);
}

int32_t g_progressSteps = 0;

TEST(ModuleGlobalsTest, ProgressBlockStepRunsOncePerPass) {
  gameSetProgressBlockStep([] { ++g_progressSteps; });
  gameModuleStaticReset();
  gameModuleStaticInit();
  gameModuleStaticInit();
  EXPECT_EQ(g_progressSteps, 1);
  gameSetProgressBlockStep(nullptr);
  sysReleaseCalibrationProc();
}

TEST(ModuleGlobalsTest, ConstantVectors) {
  EXPECT_EQ(kBulletSweepLeftOffset[0], -0.35f);
  EXPECT_EQ(kBulletSweepRightOffset[0], 0.35f);
  EXPECT_EQ(kFarAwayPosition[0], 10000.0f);
  // 176, 20 and -10 degrees.
  constexpr double kDegree = 3.14159265358979323846 / 180.0;
  EXPECT_NEAR(kCompanionAngles[0], 176 * kDegree, 1e-4);
  EXPECT_NEAR(kCompanionAngles[1], 20 * kDegree, 1e-4);
  EXPECT_NEAR(kCompanionAngles[2], -10 * kDegree, 1e-4);
  EXPECT_EQ(kLookAtScale[3], 0.0f);
  EXPECT_EQ(kCharaActionExtent[1], 4.2f);
  EXPECT_EQ(kCharaModelExtent[2], 0.6f);
}

} // namespace
