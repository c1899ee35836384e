#include <gtest/gtest.h>

#include <cstdio>
#include <iterator>
#include <string>
#include <thread>

#include "engine/animation/animation_record_pool.h"
#include "engine/renderer/scene_render_pass_type.h"
#include "system/app/app_hooks.h"
#include "system/app/app_test_fixture.h"
#include "system/app/startup_files.h"
#include "system/media/effect_manager.h"
#include "system/media/prim_job.h"
#include "system/mt/mt.h"
#include "system/proc/init_proc.h"
#include "system/proc/proc_manager.h"
#include "system/proc/proc_menu.h"
#include "system/render/render_objects.h"
#include "system/render/render_pass_types.h"
#include "system/render/sys_fade.h"
#include "system/thread/sys_mutex.h"
#include "system/thread/vblank_event.h"

namespace {

using Platform::Window::kHookAction;
using Platform::Window::kKeyFlagAltDown;
using Platform::Window::kKeyFlagPreviousDown;
using Platform::Window::kKeyMenu;
using Platform::Window::kKeyReturn;

TEST_F(AppTest, ConstructionSetsTheStartingDisplayState) {
  EXPECT_EQ(CAppMainBase::getInstance(), app.get());
  EXPECT_STREQ(app->m_title, "main");
  EXPECT_EQ(app->flipCallbackSlot, -1);
  EXPECT_EQ(app->vblankCallbackSlot, -1);
  EXPECT_EQ(app->windowMode, 0u);
  EXPECT_EQ(app->renderTargetSize, 4096u);
  EXPECT_EQ(app->renderSizeFollowsWindow, 1);
  EXPECT_EQ(app->keepAspect, 1);
  EXPECT_EQ(app->vsync, 1);
  EXPECT_EQ(app->altEnterEnabled, 1);
  EXPECT_EQ(app->fullscreen, 0);
  EXPECT_EQ(app->displayModes.count(), 0u);
  EXPECT_FALSE(app->renderMixingPool.isCreated());
  EXPECT_EQ(app->renderMixingPool.capacity(), 4096);
  EXPECT_EQ(app->renderMixingPool.workerCount(), 4);
}

// The application object is constructed at load: by then the engine knows
// every scene render pass type of the render system, in its fixed order, and
// the render system's objects exist with their atmospherics current.
TEST_F(AppTest, ConstructionRegistersThePassTypesInOrderAndBuildsTheRenderObjects) {
  using Radad::PRendering::PSceneRenderPassType;
  const char* const expected[] = {
      "CopyBuffer", "CopyBufferResize", "CopyBufferFlip", "CopyBufferNoAlpha", "CopyBufferFlipNoAlpha",
      "CopyBufferMask", "CopyBufferLumAlpha", "CopyHDRRemap", "StencilPass", "PostOpaque", "PostZPrePass",
      "OcclusionFog", "AtmosFogCombine", "CubeFogBackside", "CubeFogFrontSide", "CubeFogOuter", "CubeFogOuterHeight",
      "GaussianBlurX4", "GaussianBlurX8", "GaussianBlurX16", "GaussianBlurX32", "GaussianBlurXSSS", "GaussianBlurY4",
      "GaussianBlurY8", "GaussianBlurY16", "GaussianBlurY32", "GaussianBlurYSSS", "CopyGaussianBlurToScreenBlend",
      "CopyGaussianBlurToScreenMaskBlend", "CopyGaussianBlurToScreenBlendSimple", "ScatteringFirstStep",
      "CompositeScattering", "CompositeScatteringToDiffuse", "Decal", "BlurBuffer", "AREffectView", "AREffectCombine",
      "PredictionalVision", "PredictionalCombine", "OutlineBuffer"};
  static_assert(std::size(expected) == kSysSceneRenderPassTypeCount);
  const int32_t first = PSceneRenderPassType::findType("CopyBuffer");
  ASSERT_GE(first, 0);
  for (int32_t i = 0; i < kSysSceneRenderPassTypeCount; ++i) {
    EXPECT_EQ(PSceneRenderPassType::findType(expected[i]), first + i) << expected[i];
    EXPECT_STREQ(sysSceneRenderPassTypeName(i), expected[i]);
  }
  EXPECT_EQ(sysSceneRenderPassTypeName(kSysSceneRenderPassTypeCount), nullptr);
  // Registering again (a second application object) adds nothing and moves nothing.
  const int32_t count = PSceneRenderPassType::typeCount();
  EXPECT_EQ(sysRegisterSceneRenderPassTypes(), first);
  EXPECT_EQ(PSceneRenderPassType::typeCount(), count);

  ASSERT_NE(sysRenderCurrentAtmospherics(), nullptr);
  EXPECT_EQ(sysRenderCurrentAtmospherics(), &sysRenderAtmospherics());
}

TEST_F(AppTest, BootSetsTheTitleAndFailsWithoutTheStorePlatform) {
  EXPECT_EQ(app->registerScriptFunctions(), 0u);
  EXPECT_STREQ(app->m_title, "Project: RadadBase");
  store.setStartFails(true);
  EXPECT_EQ(app->registerScriptFunctions(), 9u);
}

TEST_F(AppTest, BootReadsTheStartupFilesOfTheCurrentDirectory) {
  const sysTestDataFolder& folder = startup.folder();
  ASSERT_TRUE(folder.write("boot_param.txt", "MOUNT_TYPE=arc\nSCREEN_WIDTH=1600\n"));
  ASSERT_TRUE(folder.write("configuration.x64path", "overlay2src=/two\noverlayDebug=/dbg\n"));
  setPackagePath("/stale", 5);
  ASSERT_EQ(app->registerScriptFunctions(), 0u);
  EXPECT_EQ(getBootMountType(), kMountTypeArchive);
  EXPECT_EQ(getBootScreenWidth(), 1600);
  EXPECT_STREQ(getPackagePath(5), "") << "the slots are emptied before the file is read";
  EXPECT_STREQ(getPackagePath(1), "/two");
  EXPECT_STREQ(getPathPrefix(), "/dbg");
  char userData[2048];
  ASSERT_GT(getUserDataDirectoryA(userData, sizeof userData), 1);
  EXPECT_EQ(std::string(userData), startup.dataHome() + "/system_test/userdata/");
  EXPECT_TRUE(isFileMappingMutexValid());

  // A later boot without the files starts again from the defaults.
  ASSERT_EQ(std::remove("boot_param.txt"), 0);
  ASSERT_EQ(std::remove("configuration.x64path"), 0);
  ASSERT_EQ(app->registerScriptFunctions(), 0u);
  EXPECT_EQ(getBootMountType(), kMountTypeNone);
  EXPECT_EQ(getBootScreenWidth(), 1920);
  EXPECT_STREQ(getPackagePath(1), "");
  EXPECT_STREQ(getPathPrefix(), "");
}

TEST_F(AppTest, InitApplicationStartsTheSystemCore) {
  start();
  EXPECT_TRUE(app->renderMixingPool.isCreated());
  EXPECT_EQ(MtGetWorkerPool(), &app->renderMixingPool);
  EXPECT_NE(app->procMenu, nullptr);
  ASSERT_NE(app->procManager, nullptr);
  EXPECT_EQ(sysProcManager::instance(), app->procManager);
  // No "InitProc" registered here: the manager starts on the menu.
  EXPECT_EQ(app->procManager->next, app->procMenu);
  EXPECT_NE(app->primJob, nullptr);
  EXPECT_NE(app->random, nullptr);
  EXPECT_NE(CSysFade::getInstance(), nullptr);
  EXPECT_NE(CEffectManager::getInstance(), nullptr);
  EXPECT_EQ(Radad::PAnimation::animationRecordPool().capacity, Radad::PAnimation::kAnimationRecordPoolSize);
  ASSERT_GE(app->flipCallbackSlot, 0);
  ASSERT_GE(app->vblankCallbackSlot, 0);
  EXPECT_STREQ(CVblankEvent::flipCallback(app->flipCallbackSlot).name, "main flip cb");
  EXPECT_STREQ(CVblankEvent::vblankCallback(app->vblankCallbackSlot).name, "main vblank cb");
  EXPECT_TRUE(window.hookInstalled());
  EXPECT_EQ(gfx.windowAssociationFlags(), Platform::Gfx::kNoWindowChanges);
  // The swap chain's mode is the starting mode of both records.
  EXPECT_EQ(app->currentMode.width, 1280u);
  EXPECT_EQ(app->windowedMode.height, 720u);
  EXPECT_EQ(app->windowedSize[0], 1280u);
}

TEST_F(AppTest, ProcManagerRunsInitProcThenTheMenu) {
  CInitProc initProc;
  start();
  EXPECT_EQ(app->procManager->next, &initProc);
  frames(4);
  ASSERT_NE(sysProcManager::getCurrentName(), nullptr);
  EXPECT_STREQ(sysProcManager::getCurrentName(), "ProcMenu");
  EXPECT_STREQ(sysProcManager::getPreviousName(), "InitProc");
}

TEST_F(AppTest, SchedulerListsMadeBeforeInitialisationSurvive) {
  MtInit();
  static int32_t runs = 0;
  runs = 0;
  MTCB* early = MtCreate([](MTCB*) {
    for (;;) {
      ++runs;
      MtWait(0);
    }
  }, "early", 0, 50, 0, 0);
  ASSERT_NE(early, nullptr);
  start();
  EXPECT_EQ(MtFind(early->id), early);
  frames(3);
  EXPECT_EQ(runs, 3);
  app->shutdown();
  started = false;
  // The outer initialisation still owns the lists.
  ASSERT_NE(MtGetList(0), nullptr);
  MtRelease(early);
  MtTerm();
  EXPECT_EQ(MtGetList(0), nullptr);
}

TEST_F(AppTest, ExistingSingletonsAreKeptOnStart) {
  MtInit();
  CSysFade* fade = new CSysFade();
  CSysFade::setInstance(fade);
  start();
  EXPECT_EQ(CSysFade::getInstance(), fade);
  EXPECT_TRUE(app->renderMixingPool.isCreated());
  app->shutdown();
  started = false;
  MtTerm();
}

TEST_F(AppTest, ExitTearsEverythingDownAndJoinsTheWorkers) {
  start();
  frames(2);
  app->shutdown();
  started = false;
  EXPECT_EQ(app->procManager, nullptr);
  EXPECT_EQ(app->procMenu, nullptr);
  EXPECT_EQ(app->random, nullptr);
  EXPECT_EQ(app->vblank, nullptr);
  EXPECT_EQ(sysProcManager::instance(), nullptr);
  EXPECT_EQ(CSysFade::getInstance(), nullptr);
  EXPECT_EQ(CEffectManager::getInstance(), nullptr);
  EXPECT_EQ(app->flipCallbackSlot, -1);
  EXPECT_EQ(app->vblankCallbackSlot, -1);
  EXPECT_EQ(Radad::PAnimation::animationRecordPool().capacity, 0);
  EXPECT_FALSE(app->renderMixingPool.isCreated());
  EXPECT_EQ(MtGetWorkerPool(), nullptr);
  EXPECT_EQ(MtGetList(0), nullptr);
  EXPECT_FALSE(window.hookInstalled());
  EXPECT_EQ(app->primJob->sceneReleases(), 1u);
}

TEST_F(AppTest, ExitWithoutInitialisationSkipsEveryStep) {
  // Boot failed: nothing was started.
  store.setStartFails(true);
  EXPECT_EQ(app->registerScriptFunctions(), 9u);
  EXPECT_EQ(app->exitScene(), 0u);
  EXPECT_EQ(app->exitApplication(), 0u);
  EXPECT_EQ(app->procManager, nullptr);
  EXPECT_EQ(MtGetList(0), nullptr);
  EXPECT_FALSE(isFileMappingMutexValid()) << "the exit closes what boot opened";
}

TEST_F(AppTest, FullCallbackTablesLeaveTheSlotsUnset) {
  int32_t taken = 0;
  while (CVblankEvent::addFlipCallback() >= 0) ++taken;
  while (CVblankEvent::addVblankCallback() >= 0) {
  }
  start();
  EXPECT_EQ(app->flipCallbackSlot, -1);
  EXPECT_EQ(app->vblankCallbackSlot, -1);
  app->shutdown();
  started = false;
  // The tables are left as they were.
  EXPECT_STREQ(CVblankEvent::flipCallback(0).name, "main flip cb");
  for (int32_t i = 0; i < CVblankEvent::kCallbackCount; ++i) {
    CVblankEvent::removeFlipCallback(i);
    CVblankEvent::removeVblankCallback(i);
  }
  EXPECT_EQ(taken, CVblankEvent::kCallbackCount);
}

TEST_F(AppTest, ExitStopsInputBeforeTheSchedulerAndTheFileThreadBeforeItEnds) {
  static std::string order;
  static bool listsAtFileShutdown = false;
  order.clear();
  sysAppHooks saved = sysGetAppHooks();
  sysGetAppHooks().stopInput = [] { order += "input,"; };
  sysGetAppHooks().shutdownFileThread = [] {
    order += "file,";
    listsAtFileShutdown = MtGetList(0) != nullptr;
  };
  start();
  frame();
  app->shutdown();
  started = false;
  sysGetAppHooks() = saved;
  EXPECT_EQ(order, "input,file,");
  EXPECT_TRUE(listsAtFileShutdown);
}

TEST_F(AppTest, StartupHooksRunNewestFirst) {
  static std::string order;
  order.clear();
  sysStartupHook a{[] { order += "a"; }, nullptr};
  sysStartupHook b{[] { order += "b"; }, nullptr};
  sysRegisterStartupHook(&a);
  sysRegisterStartupHook(&b);
  start();
  sysUnregisterStartupHook(&a);
  sysUnregisterStartupHook(&b);
  EXPECT_EQ(order, "ba");
}

TEST(AppUtilityModules, StopAtTheFirstFailure) {
  static std::string order;
  order.clear();
  sysSetUtilityModuleInit(0, [] { order += "0"; return 0u; });
  sysSetUtilityModuleInit(1, [] { order += "1"; return 5u; });
  sysSetUtilityModuleInit(2, [] { order += "2"; return 0u; });
  EXPECT_FALSE(sysInitUtilityModules());
  EXPECT_TRUE(sysUtilityInitFailed());
  EXPECT_EQ(order, "01");
  sysSetUtilityModuleInit(1, nullptr);
  order.clear();
  EXPECT_TRUE(sysInitUtilityModules());
  EXPECT_EQ(order, "02");
  sysSetUtilityModuleInit(0, nullptr);
  sysSetUtilityModuleInit(2, nullptr);
}

TEST(AppPadMutex, ThreeOpeningsAreOneMutex) {
  sysMutex pad;
  sysMutex keyboard;
  sysMutex inputDevice;
  ASSERT_TRUE(pad.create("PadMutex"));
  ASSERT_TRUE(keyboard.create("PadMutex"));
  ASSERT_TRUE(inputDevice.create("PadMutex"));
  pad.lock();
  bool otherGotIt = true;
  std::thread other([&] {
    otherGotIt = keyboard.tryLock() || inputDevice.tryLock();
  });
  other.join();
  pad.unlock();
  EXPECT_FALSE(otherGotIt);
  pad.close();
  keyboard.close();
  inputDevice.close();
}

// ---------------------------------------------------------------- keyboard hook

TEST_F(AppTest, KeyboardHookAltEnterAndAlt) {
  start();
  struct Case {
    const char* what;
    bool altEnterEnabled;
    int32_t code;
    uint32_t key;
    uint32_t flags;
    int32_t result;
    bool toggles;
  };
  const Case cases[] = {
      {"fresh Alt+Enter toggles", true, kHookAction, kKeyReturn, kKeyFlagAltDown, 1, true},
      {"held Alt+Enter does not toggle again", true, kHookAction, kKeyReturn, kKeyFlagAltDown | kKeyFlagPreviousDown,
       0, false},
      {"Enter without Alt passes", true, kHookAction, kKeyReturn, 0, 0, false},
      {"disabled Alt+Enter passes", false, kHookAction, kKeyReturn, kKeyFlagAltDown, 0, false},
      {"Alt is swallowed", true, kHookAction, kKeyMenu, kKeyFlagAltDown, 1, false},
      {"Alt is swallowed while disabled", false, kHookAction, kKeyMenu, kKeyFlagAltDown, 1, false},
      {"other hook codes pass", true, Platform::Window::kHookNoRemove, kKeyReturn, kKeyFlagAltDown, 0, false},
      {"other keys pass", true, kHookAction, 'A', kKeyFlagAltDown, 0, false},
  };
  for (const Case& c : cases) {
    app->setAltEnterEnabled(c.altEnterEnabled);
    const uint32_t before = app->windowMode;
    const uint32_t delivered = window.keysDelivered();
    EXPECT_EQ(window.injectKey(c.code, c.key, c.flags), c.result) << c.what;
    EXPECT_EQ(app->windowMode != before, c.toggles) << c.what;
    EXPECT_EQ(window.keysDelivered() - delivered, c.result == 0 ? 1u : 0u) << c.what;
  }
}

} // namespace
