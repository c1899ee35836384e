// Construction, boot, system initialisation and exit of the application base.
#include "system/app/app_main_base.h"

#include "engine/framework/framework_main.h"

#include "effect_runtime/core/effect_system.h"
#include "effect_runtime/device/graphics_device.h"
#include "engine/cluster/asset_reference.h"
#include "engine/animation/animation_record_pool.h"
#include "engine/job/thread_pool.h"
#include "engine/physics/physics_globals.h"
#include "engine/renderer/render_state.h"
#include "platform/os/os.h"
#include "platform/window/window.h"
#include "system/app/app_hooks.h"
#include "system/app/default_lights.h"
#include "system/app/startup_files.h"
#include "system/app/static_init.h"
#include "system/media/effect_manager.h"
#include "system/media/prim_job.h"
#include "system/memory/heap.h"
#include "system/model/sys_pcluster.h"
#include "system/mt/mt.h"
#include "system/platform_services/store_platform.h"
#include "system/proc/proc_manager.h"
#include "system/proc/proc_menu.h"
#include "system/mt/mt_task.h"
#include "system/render/render_system.h"
#include "system/render/sys_fade.h"
#include "system/thread/sys_mutex.h"
#include "system/thread/vblank_event.h"
#include "system/time/sys_rand.h"

namespace {

constexpr int32_t kEffectVramArea = 25;
constexpr int32_t kEffectSystemCount = 128;
constexpr int32_t kRenderMixingCapacity = 4096;

CAppMainBase* g_app = nullptr;
uint32_t g_mainThreadId = 0;

// Named mutexes of the application (valid flag clear until created); the
// "FileMapping" one belongs to the start-up files.
sysMutex g_effectMutex;
sysMutex g_threadSafeLock;
sysMutex g_shaderMutex;

// Effect memory from the system heaps.
sysEffectAllocator g_effectAllocator;

void trampolineFlip(uint64_t, uint64_t, uint64_t, uint64_t) {
  if (g_app != nullptr) g_app->onFlip();
}
void trampolineVblank(uint64_t, uint64_t, uint64_t, uint64_t) {
  if (g_app != nullptr) g_app->onVblank();
}
void trampolineEngineCallback(Radad::PFramework::PApplication* /*app*/) {
  if (g_app != nullptr) g_app->onEngineCallback();
}

} // namespace

CAppMainBase::CAppMainBase() : renderMixingPool(kRenderMixingCapacity) {
  m_title = "main";
  // Load-time registrations, in their fixed order (the application object is static).
  sysStaticInit();
  appFrame = sysFrameValues{};
  sysInitUtilityModules();
  g_app = this;
  flipCallbackSlot = -1;
  vblankCallbackSlot = -1;
  g_mainThreadId = Platform::Os::currentThreadId();
  MtSetMainThreadId(g_mainThreadId);
  displayModes.releaseStorage();
}

CAppMainBase::~CAppMainBase() {
  // Workers still running (an exit that never ran) are stopped before the pool goes.
  renderMixingPool.destroy();
  renderMixingPool.closeSemaphores();
  if (MtGetWorkerPool() == &renderMixingPool) {
    MtSetWorkerPool(nullptr);
  }
  delete primJob;
  primJob = nullptr;
  displayModes.releaseStorage();
  if (g_app == this) {
    g_app = nullptr;
  }
}

CAppMainBase* CAppMainBase::getInstance() { return g_app; }

Radad::PResult CAppMainBase::run(char** arguments, int32_t count) {
  Radad::PFramework::renderContextStarted = true;
  return PApplication::run(arguments, count);
}

Radad::PResult CAppMainBase::registerScriptFunctions() {
  sysAppHooks& hooks = sysGetAppHooks();
  m_title = "Project: RadadBase";
  // Start-up files of the current directory; missing ones keep the defaults.
  resetBootParams();
  readBootParamsKeep();
  createFileMappingMutex();
  // Default package and user data directories, empty path slots and prefix.
  resetPaths();
  readPathConfigKeep();
  if (!startStorePlatform()) {
    return Radad::kResultFailed;
  }
  if (hooks.registerPrimitiveClasses != nullptr) {
    hooks.registerPrimitiveClasses();
  }
  return Radad::kResultOk;
}

Radad::PResult CAppMainBase::initApplication(char** /*arguments*/, int32_t /*count*/) {
  sysAppHooks& hooks = sysGetAppHooks();
  Platform::Window::WindowSystem* window = Platform::Window::current();

  // 1. Alt+Enter and the Alt key are ours, not the system's.
  m_keyboardHookInstalled = window->installKeyboardHook(keyboardHookProc);

  // 2. The swap chain's mode is the starting mode of both records.
  Radad::PRendering::lockDeviceContext();
  if (Platform::Gfx::SwapChain* swapChain = Radad::PRendering::getD3D11RenderState()->swapChain) {
    Platform::Gfx::Factory* factory = nullptr;
    if (swapChain->GetParent(&factory) == Platform::Gfx::kOk && factory != nullptr) {
      factory->MakeWindowAssociation(Platform::Gfx::kNoWindowChanges);
    }
    Platform::Gfx::SwapChainDesc desc{};
    if (swapChain->GetDesc(&desc) == Platform::Gfx::kOk) {
      currentMode = desc.bufferDesc;
      windowedMode = desc.bufferDesc;
      windowedSize[0] = desc.bufferDesc.width;
      windowedSize[1] = desc.bufferDesc.height;
    }
  }
  Radad::PRendering::unlockDeviceContext();
  viewportX = 0;
  viewportY = 0;
  viewportWidth = m_settings.width;
  viewportHeight = m_settings.height;

  // 3. Heaps: the table again, and the effect area.
  sysMemResetAreas();
  sysMemCreateArea(kEffectVramArea);

  // 4. Physics.
  Radad::PPhysics::PPhysicsGlobals* physics = Radad::PPhysics::getPhysicsGlobals();
  physics->settings.valid = true;
  physics->settings.tuning[0] = 1.0f;
  physics->settings.tuning[1] = 1.0f;
  if (Radad::startPhysics(&physics->settings) == 0) {
    physics->ready = true;
  }

  // 5. The engine's default pool.
  Radad::PThreadPool::getDefaultThreadPool()->kick();

  // 6. The render-mixing pool that runs the worker micro-threads.
  if (!renderMixingPool.isCreated()) {
    renderMixingPool.create("RenderMixing", 0);
  }
  MtSetWorkerPool(&renderMixingPool);

  // 7. File-load thread.
  if (hooks.startFileThread != nullptr) {
    hooks.startFileThread();
  }

  // 8-10.
  applyRenderSize();
  sysRunStartupHooks();
  sysRenderStart();

  // 11. Micro-threads; lists made before (a test, a tool) are kept.
  MtInit();
  MtSetMainThreadId(g_mainThreadId);

  // 12. System shader clusters.
  sysReleaseSystemClusters();
  if (hooks.loadTextShader != nullptr) {
    hooks.loadTextShader();
  } else {
    uint32_t loadResult = 0;
    Radad::sysPCluster* cluster = Radad::sysPCluster::loadFile("/Shaders/RadadText.fx.radad", &loadResult);
    textShaderResult = loadResult;
    if (cluster != nullptr) {
      if (cluster->engineCluster != nullptr) {
        Radad::resolveAssetReferences(*cluster->engineCluster);
        Radad::resolveAssetReferenceImports(*cluster->engineCluster);
      }
      sysAddSystemCluster(cluster);
    }
  }

  // 13. Procs.
  if (procMenu == nullptr) {
    procMenu = new sysProcMenu();
  }
  sysProc* first = sysProcManager::findProc("InitProc");
  if (first == nullptr) {
    first = procMenu;
  }
  procManager = new sysProcManager(first);

  // 14. Lights and render targets.
  sysLightCreateDefaults();
  sysRenderCreateTargets();
  sysLightUpdateAuxiliary();

  // 16. Primitive job.
  if (primJob == nullptr) {
    primJob = new CSysPrimJob();
    primJob->createResources();
  }

  // 17. Vblank thread.
  if (vblank == nullptr) {
    vblank = new CVblankEvent();
  }
  vblank->start();

  // 18. Input.
  if (hooks.startInput != nullptr) {
    hooks.startInput();
  }

  // 19. Fade.
  if (CSysFade::getInstance() == nullptr) {
    CSysFade* fade = new CSysFade();
    CSysFade::setInstance(fade);
    fade->startTask();
  }

  // 20. Random numbers, seeded from the application clock.
  if (random == nullptr) {
    random = new CRandMT();
  }
  random->seed(0);

  // 21. Effects.
  if (CEffectManager::getInstance() == nullptr) {
    g_effectMutex.create("bmEffect");
    CEffectManager* manager = new CEffectManager(&g_effectAllocator);
    CEffectManager::setInstance(manager);
    if (EffectHeaderCheck(EffectCurrentHeader())) {
      EffectSetAllocator(manager->allocator());
      EffectSystemStart(kEffectSystemCount);
      Radad::PRendering::lockDeviceContext();
      Radad::PRendering::PD3D11RenderState* state = Radad::PRendering::getD3D11RenderState();
      manager->graphicsDevice =
          createEffectGraphicsDevice(manager->allocator(), state->device, state->immediateContext);
      Radad::PRendering::unlockDeviceContext();
    }
  }
  CEffectManager::getInstance()->freeSettings();
  if (hooks.loadEffectSettings != nullptr) {
    hooks.loadEffectSettings(this);
  }

  // 22. Animation record pool.
  if (Radad::PAnimation::animationRecordPool().capacity != Radad::PAnimation::kAnimationRecordPoolSize) {
    Radad::PAnimation::allocateAnimationRecordPool(Radad::PAnimation::kAnimationRecordPoolSize);
  }

  // 23-26.
  g_threadSafeLock.create("ThreadSafeLock");
  g_shaderMutex.create("SysShader");
  CVblankEvent::setVblankForwarders(trampolineFlip, trampolineVblank);
  flipCallbackSlot = CVblankEvent::addFlipCallback();
  vblankCallbackSlot = CVblankEvent::addVblankCallback();
  m_callback = trampolineEngineCallback;
  m_initialised = true;
  return Radad::kResultOk;
}

Radad::PResult CAppMainBase::exitScene() {
  if (primJob != nullptr) {
    primJob->releaseScene();
  }
  if (m_scenes != nullptr && (m_sceneCount & Radad::kBorrowedStorageBit) == 0) {
    Radad::engineFree(m_scenes);
  }
  m_scenes = nullptr;
  m_sceneCount = 0;
  return Radad::kResultOk;
}

Radad::PResult CAppMainBase::exitApplication() {
  sysAppHooks& hooks = sysGetAppHooks();

  // The worker micro-threads finish their batch before anything they use goes.
  if (renderMixingPool.isInFlight()) {
    renderMixingPool.waitBatch();
  }

  // 2-5.
  sysReleaseSystemClusters();
  if (flipCallbackSlot >= 0 && flipCallbackSlot < CVblankEvent::kCallbackCount) {
    CVblankEvent::removeFlipCallback(flipCallbackSlot);
  }
  flipCallbackSlot = -1;
  if (vblankCallbackSlot >= 0 && vblankCallbackSlot < CVblankEvent::kCallbackCount) {
    CVblankEvent::removeVblankCallback(vblankCallbackSlot);
  }
  vblankCallbackSlot = -1;
  CVblankEvent::setVblankForwarders(nullptr, nullptr);
  sysRenderTeardown();
  sysLightReleaseDefaults();

  // 6-8 and the input-device thread: stopped and joined before their state goes.
  if (hooks.stopInput != nullptr) {
    hooks.stopInput();
  }

  // 9. Vblank thread.
  if (vblank != nullptr) {
    vblank->stop();
    delete vblank;
    vblank = nullptr;
  }

  // 10. Animation record pool.
  Radad::PAnimation::releaseAnimationRecordPool();

  // 11. Effects.
  if (CEffectManager* manager = CEffectManager::getInstance()) {
    manager->end();
    manager->closeMutex();
    delete manager;
    CEffectManager::setInstance(nullptr);
    g_effectMutex.close();
  }

  // 12.
  sysRenderEnd();

  // 13. The manager goes before the procs it may still point at.
  delete random;
  random = nullptr;
  if (CSysFade* fade = CSysFade::getInstance()) {
    CSysFade::setInstance(nullptr);
    delete fade;
  }
  delete procManager;
  procManager = nullptr;
  delete procMenu;
  procMenu = nullptr;

  // The file thread may still yield on the scheduler: it goes first.
  if (hooks.shutdownFileThread != nullptr) {
    hooks.shutdownFileThread();
  }

  // The render-mixing workers are stopped and joined (no batch can run now).
  if (MtGetList(1) != nullptr) {
    MtReapWorkerList();
  }
  if (MtGetWorkerPool() == &renderMixingPool) {
    MtSetWorkerPool(nullptr);
  }
  renderMixingPool.destroy();

  // 14. Scheduler.
  if (m_initialised) {
    MtTerm();
  }

  // 16-18.
  if (m_keyboardHookInstalled) {
    Platform::Window::current()->removeKeyboardHook();
    m_keyboardHookInstalled = false;
  }
  closeFileMappingMutex();
  g_threadSafeLock.close();
  g_shaderMutex.close();
  releaseInputMap();
  m_initialised = false;
  return Radad::kResultOk;
}

int32_t CAppMainBase::keyboardHookProc(int32_t code, uint32_t virtualKey, uint32_t keyFlags) {
  using namespace Platform::Window;
  if (code != kHookAction) {
    return callNextHook(code, virtualKey, keyFlags);
  }
  CAppMainBase* app = g_app;
  if (virtualKey == kKeyReturn && app != nullptr && app->altEnterEnabled != 0 &&
      (keyFlags & kKeyFlagAltDown) != 0 && (keyFlags & kKeyFlagPreviousDown) == 0) {
    app->toggleWindowMode();
    return 1;
  }
  if (virtualKey == kKeyMenu) {
    return 1;
  }
  return callNextHook(code, virtualKey, keyFlags);
}
