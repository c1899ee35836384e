// The application base's frame: animate, render, activation and the window and
// display-mode operations.
#include <algorithm>
#include <cstring>

#include "engine/core/timer.h"
#include "engine/framework/framework_window.h"
#include "engine/framework/worker_count.h"
#include "engine/renderer/render_state.h"
#include "engine/scene/world_matrix_controller.h"
#include "platform/window/messages.h"
#include "platform/window/window.h"
#include "system/app/app_hooks.h"
#include "system/app/app_main_base.h"
#include "system/media/prim_job.h"
#include "system/media/sound.h"
#include "system/mt/mt.h"
#include "system/navi/cluster_render_targets.h"
#include "system/platform_services/store_platform.h"
#include "system/render/event_hooks.h"
#include "system/mt/mt_task.h"
#include "system/render/render_objects.h"
#include "system/render/render_system.h"
#include "system/ui/msg_font.h"

sysFrameValues appFrame;
bool appGameInactive = false;

namespace {

constexpr double kFixedStep = 1.0 / 60.0;
constexpr uint32_t kKeepAwakeFrames = 600;
constexpr const char* kDataRoot = "T:/vorn4/cdimg_d3d11/data";

// Input-layer stack: entry 0 is the base.
constexpr int32_t kInputLayerTop = 4;
int32_t g_inputLayers[kInputLayerTop + 1] = {};
uint8_t g_inputLayerIndex = 0;

Platform::Gfx::SwapChain* swapChain() { return Radad::PRendering::getD3D11RenderState()->swapChain; }

void confineCursor() {
  Platform::Window::WindowSystem* window = Platform::Window::current();
  const Platform::Window::Rect rect = window->windowRect();
  window->clipCursor(&rect);
}

} // namespace

bool sendKeepAwakePulse(uint32_t* counter) {
  if (*counter != 0) {
    --*counter;
    return false;
  }
  *counter = kKeepAwakeFrames;
  Platform::Window::current()->keepAwakePulse();
  return true;
}

double getAppTime() { return Radad::PTimer::readClock() - Radad::PTimer::startTime(); }

void pushInputLayer() {
  if (g_inputLayerIndex < kInputLayerTop) {
    ++g_inputLayerIndex;
    g_inputLayers[g_inputLayerIndex] = 2;
  }
}

void popInputLayer() {
  if (g_inputLayerIndex > 0) {
    g_inputLayers[g_inputLayerIndex] = 0;
    --g_inputLayerIndex;
  }
}

bool isInputLayerLocked() { return g_inputLayers[g_inputLayerIndex] > 0; }
int32_t inputLayerIndex() { return g_inputLayerIndex; }

// ---------------------------------------------------------------- frame

void CAppMainBase::updateViewport() {
  const uint32_t width = m_settings.width;
  const uint32_t height = m_settings.height;
  if (keepAspect == 0) {
    viewportX = 0;
    viewportY = 0;
    viewportWidth = width;
    viewportHeight = height;
    return;
  }
  uint32_t aspectWidth = width;
  uint32_t aspectHeight = height;
  bool sixteenTen = getScreenAspect(&aspectWidth, &aspectHeight) == kAspect16x10;
  if (sixteenTen && fullscreen != 0) {
    uint32_t renderW = renderWidth;
    uint32_t renderH = renderHeight;
    sixteenTen = getScreenAspect(&renderW, &renderH) == kAspect16x10;
  }
  const uint32_t ratio = sixteenTen ? 10 : 9;
  const uint32_t units = width >= 32 ? width / 16 : 1;
  const uint32_t rows = height >= 2 * ratio ? height / ratio : 1;
  const uint32_t n = std::min(units, rows);
  viewportWidth = 16 * n;
  viewportHeight = ratio * n;
  // A window smaller than the least viewport centres nothing: the offsets stay 0.
  viewportX = width > viewportWidth ? (width - viewportWidth) / 2 : 0;
  viewportY = height > viewportHeight ? (height - viewportHeight) / 2 : 0;
}

Radad::PResult CAppMainBase::animate() {
  m_frameHandOffDone = false;
  hdrOutput = 0;
  updateViewport();
  const double frameTime = filterFrameTime(m_elapsedTime);
  sendKeepAwakePulse(&appFrame.keepAwakeCounter);

  // Pass lists of the parity being filled.
  const sysRenderStateFlags& renderState = sysRenderState();
  const bool keepFrame = renderState.rebuildingTargets || renderState.frameFrozen;
  const int32_t parity = sysRenderParity();
  for (int32_t pass = 0; pass < kRenderPassCount; ++pass) {
    if (sysRenderPassList* list = sysRenderGetPassList(parity, pass)) {
      list->reset(keepFrame);
    }
  }
  sysRenderPendingSizeStep();

  // Time step.
  double step;
  if (m_fixedTimestep > 0.0f) {
    step = kFixedStep;
  } else if (frameTime < 0.0) {
    return 3;
  } else {
    step = frameTime;
  }
  appFrame.totalTime += static_cast<float>(step);
  appFrame.frameTime = static_cast<float>(frameTime);
  appFrame.frameRate = frameTime == 0.0 ? 60.0f : static_cast<float>(1.0 / frameTime);
  appFrame.frameScale = std::clamp(static_cast<float>(frameTime * 60.0), appFrame.frameScaleMin, 60.0f);
  double sum = appFrame.frameScale;
  for (int32_t i = sysFrameValues::kHistory - 1; i > 0; --i) {
    appFrame.frameScaleHistory[i] = appFrame.frameScaleHistory[i - 1];
    sum += appFrame.frameScaleHistory[i];
  }
  appFrame.frameScaleHistory[0] = appFrame.frameScale;
  appFrame.frameScaleAverage = static_cast<float>(sum / sysFrameValues::kHistory);

  // Fixed step on request; back to variable, the clock continues where the fixed steps left it.
  const bool wasFixed = m_fixedTimestep > 0.0f;
  if (renderState.fixedStepRequested) {
    m_fixedTimestep = renderState.requestedStep;
  } else {
    m_fixedTimestep = 0.0f;
    if (wasFixed) {
      m_startTime = getAppTime() - m_totalElapsedTime;
    }
  }

  // The worker micro-threads of the last render have finished; ended ones go.
  MtReapWorkerList();
  frameHookA();

  soundSharedVolume();
  if (sysGetAppHooks().updateInput != nullptr) {
    sysGetAppHooks().updateInput();
  }

  if (primJob != nullptr) {
    primJob->frameStep();
  }
  if (CMsgFontStack* stack = CMsgFontStack::getInstance()) {
    stack->frameStep();
  }

  MtSortList(0);
  MtWait(0);

  updateText();
  storeRunCallbacks();
  return Radad::kResultOk;
}

Radad::PResult CAppMainBase::preAnimate() {
  updateCamera(getOrbitController(), static_cast<float>(m_elapsedTime), 1.0f, 1.0f);
  return Radad::kResultOk;
}

Radad::PResult CAppMainBase::render() {
  // The hand-off belongs to the frame, not to the viewport: a second viewport
  // must not resubmit blocks the running batch holds.
  if (!m_frameHandOffDone) {
    m_frameHandOffDone = true;

    PlatformTextInputRequest& request = platformTextInputRequest;
    if (request.maxLength != 0) {
      if (request.showing != 0) {
        if (platformTextInputState.open == 0) {
          std::memset(request.buffer, 0, sizeof request.buffer);
          std::memset(request.text, 0, sizeof request.text);
          request.maxLength = 0;
          request.showing = 0;
        }
      } else {
        std::memset(platformTextInputState.result, 0, sizeof platformTextInputState.result);
        if (platformShowGamepadTextInput(request)) {
          request.showing = 1;
          if (request.completionTarget != nullptr) {
            platformTextInputState.completionTarget = request.completionTarget;
          }
        }
      }
    }

    sysRenderFlipParity();
    talkSceneFlipFrame();
    MtSubmitWorkerList();
    m_savedWorkerCount = Radad::PFramework::getWorkerCountSetting();
    renderMixingPool.kick();
  }

  if (sysRenderState().rebuildingTargets) {
    renderHookA();
    renderHookB();
    finishRender();
  } else {
    // The passes draw, then the frame's render ends the same way: the batch
    // waited for, the worker count restored, the game's hook run.
    sysRenderPasses();
    finishRender();
  }
  return Radad::kResultOk;
}

void CAppMainBase::finishRender() {
  if (renderMixingPool.isInFlight()) {
    renderMixingPool.waitBatch();
  }
  if (m_savedWorkerCount != 0) {
    Radad::PFramework::setWorkerCountSetting(m_savedWorkerCount);
  }
}

void CAppMainBase::updateText() {
  if (CMsgFont* font = CMsgFont::getInstance()) {
    font->frameStep();
  }
}

void CAppMainBase::applyRenderSize() { sysRenderSetSize(renderWidth, renderHeight); }

Radad::PResult CAppMainBase::active() {
  Platform::Window::WindowSystem* window = Platform::Window::current();
  Platform::Gfx::SwapChain* chain = swapChain();
  // The value the window procedure last gave setActive.
  if (!m_active) {
    if (fullscreen != 0) {
      if (windowMode == kBorderlessDesktop) {
        windowMode = kBorderless;
      }
      windowedMode.width = renderWidth;
      windowedMode.height = renderHeight;
      setFullscreen(windowedMode, false, chain);
      window->minimise();
      minimisedFromFullscreen = 1;
    } else {
      activeStepDone = 1;
    }
    inactive = 1;
    appGameInactive = true;
    CCriAdxPlaybackMng::pauseAll(0);
    if (!m_volumeSaved) {
      m_savedVolume = soundGetMasterVolume();
      m_volumeSaved = true;
      soundSetMasterVolume(0.0f);
    }
    pause3dSound(1);
    window->clipCursor(nullptr);
  } else {
    if (minimisedFromFullscreen != 0) {
      setFullscreen(currentMode, true, chain);
      minimisedFromFullscreen = 0;
    } else {
      activeStepDone = 1;
    }
    inactive = 0;
    appGameInactive = false;
    CCriAdxPlaybackMng::pauseAll(1);
    if (m_volumeSaved) {
      soundSetMasterVolume(m_savedVolume);
      m_volumeSaved = false;
    }
    pause3dSound(0);
    confineCursor();
  }
  return Radad::kResultOk;
}

// ---------------------------------------------------------------- display modes

Radad::PResult CAppMainBase::resize() {
  Platform::Gfx::SwapChain* chain = swapChain();
  if (chain != nullptr) {
    bool state = false;
    if (chain->GetFullscreenState(&state) == Platform::Gfx::kOk) {
      fullscreen = state ? 1 : 0;
    }
  }
  const bool apply = fullscreenChangePending == 0;
  if (modeChangePending != 0) {
    setDisplayMode(windowedMode, apply, chain);
  } else {
    setDisplaySize(m_settings.width, m_settings.height, apply, chain);
  }
  setRenderSize(renderWidth, renderHeight);
  setWindowStyle(windowMode);
  if (fullscreenChangePending != 0 || (fullscreen != 0 && modeChangePending != 0)) {
    setFullscreen(windowedMode, fullscreenRequested != 0, chain);
  }
  Radad::PRendering::lockDeviceContext();
  Radad::publishVsync(vsync);
  Radad::PRendering::unlockDeviceContext();
  if (fullscreen == 0 && windowMode == kWindowed) {
    windowedSize[0] = currentMode.width;
    windowedSize[1] = currentMode.height;
  }
  modeChangePending = 0;
  return PApplication::resize();
}

bool CAppMainBase::setDisplayMode(const sysDisplayMode& mode, bool apply, Platform::Gfx::SwapChain* chain) {
  if (fullscreen != 0) {
    return true;
  }
  Platform::Window::WindowSystem* window = Platform::Window::current();
  sysDisplayMode record = mode;
  if (apply && windowMode == kBorderlessDesktop) {
    const Platform::Window::DesktopMode desktop = window->desktopMode();
    record.width = desktop.width;
    record.height = desktop.height;
    record.refreshNumerator = 60;
    record.refreshDenominator = 1;
  }
  if (windowMode == kWindowed) {
    uint32_t screenWidth = 0;
    uint32_t screenHeight = 0;
    window->screenSize(&screenWidth, &screenHeight);
    if (record.width > screenWidth || record.height > screenHeight) {
      for (uint32_t i = displayModes.count(); i > 0; --i) {
        const sysDisplayMode& candidate = displayModes[i - 1];
        if (candidate.width <= screenWidth && candidate.height <= screenHeight) {
          record = candidate;
          break;
        }
      }
    }
  }
  m_settings.width = record.width;
  m_settings.height = record.height;
  if (std::memcmp(&record, &currentMode, sizeof record) != 0) {
    if (chain != nullptr) {
      chain->ResizeTarget(record);
    }
    // In a window the target is the window's client area.
    window->setClientSize(record.width, record.height);
    currentMode = record;
  }
  if (renderSizeFollowsWindow != 0) {
    renderWidth = m_settings.width;
    renderHeight = m_settings.height;
  }
  return true;
}

bool CAppMainBase::setDisplaySize(uint32_t width, uint32_t height, bool apply, Platform::Gfx::SwapChain* chain) {
  if (fullscreen != 0) {
    return true;
  }
  sysDisplayMode record = currentMode;
  record.width = width;
  record.height = height;
  record.refreshNumerator = 60;
  record.refreshDenominator = 1;
  return setDisplayMode(record, apply, chain);
}

bool CAppMainBase::setFullscreen(const sysDisplayMode& mode, bool on, Platform::Gfx::SwapChain* chain) {
  if (on && chain != nullptr) {
    chain->ResizeTarget(mode);
    Radad::PRendering::lockDeviceContext();
    Radad::resizeBackBuffers(mode.width, mode.height);
    Radad::PRendering::unlockDeviceContext();
  }
  if (chain != nullptr) {
    chain->SetFullscreenState(on);
    bool state = false;
    chain->GetFullscreenState(&state);
    fullscreen = state ? 1 : 0;
    fullscreenRequested = fullscreen;
  }
  setDisplayMode(mode, true, chain);
  if (!on) {
    setRenderSize(renderWidth, renderHeight);
    setWindowStyle(windowMode);
    fullscreen = 0;
    fullscreenRequested = 0;
  }
  Platform::Window::current()->activate();
  m_settings.width = mode.width;
  m_settings.height = mode.height;
  fullscreenChangePending = 0;
  return true;
}

bool CAppMainBase::setWindowStyle(uint32_t mode) {
  if (fullscreen != 0) {
    return true;
  }
  Platform::Window::WindowSystem* window = Platform::Window::current();
  const bool captioned = mode == kWindowed;
  if (window->hasCaption() != captioned) {
    window->setCaption(captioned);
    window->setClientSize(m_settings.width, m_settings.height);
  }
  confineCursor();
  refreshUiScreenMetrics();
  return true;
}

bool CAppMainBase::setRenderSize(uint32_t width, uint32_t height) {
  uint32_t currentWidth = 0;
  uint32_t currentHeight = 0;
  sysRenderGetSize(&currentWidth, &currentHeight);
  if (width == currentWidth && height == currentHeight) {
    return true;
  }
  sysRenderRequestSize(width, height);
  renderWidth = width;
  renderHeight = height;
  return true;
}

Radad::PResult CAppMainBase::setOutputSize(uint32_t width, uint32_t height) {
  if (height == 2160) {
    m_settings.resolutionId = 11;
  } else if (height == 1080) {
    m_settings.resolutionId = 3;
  }
  requestResize(width, height);
  return resize();
}

int32_t CAppMainBase::makeDataPath(char* destination, const char* path) {
  if (path == nullptr) {
    return 0;
  }
  const std::size_t rootLength = std::strlen(kDataRoot);
  const bool rooted = std::strncmp(path, kDataRoot, rootLength) == 0;
  const std::size_t pathLength = std::strlen(path);
  const std::size_t length = rooted ? pathLength : rootLength + pathLength;
  if (destination != nullptr) {
    if (rooted) {
      std::memcpy(destination, path, pathLength + 1);
    } else {
      std::memcpy(destination, kDataRoot, rootLength);
      std::memcpy(destination + rootLength, path, pathLength + 1);
    }
  }
  return static_cast<int32_t>(length + 1);
}

const Radad::PArray<sysDisplayMode>& CAppMainBase::enumerateDisplayModes() {
  displayModes.releaseStorage();
  Platform::Gfx::Factory* factory = Platform::Gfx::current()->createFactory();
  if (factory == nullptr) {
    return displayModes;
  }
  Platform::Gfx::Adapter* adapter = nullptr;
  Platform::Gfx::Output* output = nullptr;
  if (factory->EnumAdapters(0, &adapter) != Platform::Gfx::kOk || adapter == nullptr ||
      adapter->EnumOutputs(0, &output) != Platform::Gfx::kOk || output == nullptr) {
    return displayModes;
  }
  uint32_t count = 0;
  if (output->GetDisplayModeList(Platform::Gfx::kFormatR8G8B8A8Unorm, 0, &count, nullptr) != Platform::Gfx::kOk ||
      count == 0) {
    return displayModes;
  }
  auto* modes = static_cast<sysDisplayMode*>(Radad::engineAllocate(count * sizeof(sysDisplayMode), 4, -1));
  auto* kept = static_cast<sysDisplayMode*>(Radad::engineAllocate(count * sizeof(sysDisplayMode), 4, -1));
  if (modes == nullptr || kept == nullptr) {
    Radad::engineFree(modes);
    Radad::engineFree(kept);
    return displayModes;
  }
  uint32_t keptCount = 0;
  if (output->GetDisplayModeList(Platform::Gfx::kFormatR8G8B8A8Unorm, 0, &count, modes) == Platform::Gfx::kOk) {
    for (uint32_t i = 0; i < count; ++i) {
      const sysDisplayMode& mode = modes[i];
      if (mode.scaling != Platform::Gfx::kScalingUnspecified || mode.refreshDenominator == 0) {
        continue;
      }
      if (keptCount > 0) {
        const sysDisplayMode& last = kept[keptCount - 1];
        if (last.width == mode.width && last.height == mode.height &&
            last.refreshNumerator / last.refreshDenominator == mode.refreshNumerator / mode.refreshDenominator) {
          continue;
        }
      }
      kept[keptCount++] = mode;
    }
  }
  Radad::engineFree(modes);
  if (keptCount == 0) {
    Radad::engineFree(kept);
  } else {
    displayModes.adoptStorage(kept, keptCount);
  }
  return displayModes;
}

sysDisplayMode* CAppMainBase::getSwapChainMode(sysDisplayMode* destination) {
  *destination = currentMode;
  if (Platform::Gfx::SwapChain* chain = swapChain()) {
    Platform::Gfx::SwapChainDesc desc{};
    if (chain->GetDesc(&desc) == Platform::Gfx::kOk) {
      *destination = desc.bufferDesc;
    }
  }
  return destination;
}

void CAppMainBase::setWindowedMode(const sysDisplayMode& mode) {
  windowedMode = mode;
  requestResize(mode.width, mode.height);
  modeChangePending = 1;
}

void CAppMainBase::getWindowedSize(uint32_t* width, uint32_t* height) const {
  *width = windowedSize[0];
  *height = windowedSize[1];
}

void CAppMainBase::setWindowedSize(uint32_t width, uint32_t height) {
  if (width != 0) windowedSize[0] = width;
  if (height != 0) windowedSize[1] = height;
}

void CAppMainBase::getRenderSize(uint32_t* width, uint32_t* height) const {
  *width = renderWidth;
  *height = renderHeight;
}

void CAppMainBase::setRenderSizeAndResize(uint32_t width, uint32_t height, int32_t windowFollows) {
  renderWidth = width;
  renderHeight = height;
  if (windowFollows == 1) {
    requestResize(width, height);
  } else {
    requestResize(m_settings.width, m_settings.height);
  }
}

void CAppMainBase::setRenderSizeFollowsWindow(bool follows) {
  const uint8_t value = follows ? 1 : 0;
  if (value != renderSizeFollowsWindow) {
    renderSizeFollowsWindow = value;
    requestResize(m_settings.width, m_settings.height);
  }
}

void CAppMainBase::requestFullscreen(bool on) {
  if ((on ? 1 : 0) == fullscreen) {
    return;
  }
  Platform::Window::WindowSystem* window = Platform::Window::current();
  if (on && window->imeOpen()) {
    window->setImeOpen(false);
  }
  window->enableIme(!on);
  window->setClientSize(m_settings.width, m_settings.height);
  fullscreenRequested = on ? 1 : 0;
  fullscreenChangePending = 1;
  requestResize(m_settings.width, m_settings.height);
  resize();
  confineCursor();
}

void CAppMainBase::applyFullscreenState() {
  bool state = fullscreen != 0;
  if (Platform::Gfx::SwapChain* chain = swapChain()) {
    chain->GetFullscreenState(&state);
  }
  requestFullscreen(!state);
}

void CAppMainBase::setWindowMode(uint32_t mode) {
  if (mode != windowMode) {
    windowMode = mode;
    requestResize(m_settings.width, m_settings.height);
  }
}

void CAppMainBase::setVsync(bool on) {
  const uint8_t value = on ? 1 : 0;
  if (value != vsync) {
    vsync = value;
    requestResize(m_settings.width, m_settings.height);
  }
}

void CAppMainBase::setRenderTargetSize(uint32_t size) {
  if (size != renderTargetSize) {
    renderTargetSize = size;
    resizeClusterRenderTargets(size);
  }
}

void CAppMainBase::toggleWindowMode() {
  if (fullscreen != 0) {
    return;
  }
  const uint32_t mode = windowMode == kWindowed ? kBorderlessDesktop : kWindowed;
  setWindowMode(mode);
  if (mode == kWindowed) {
    requestResize(windowedSize[0], windowedSize[1]);
  }
}

void CAppMainBase::requestClose() {
  Platform::Window::postMessage(Radad::PFramework::mainWindow, Platform::Window::WM_CLOSE, 0, 0);
}

double CAppMainBase::getRefreshRate() {
  if (!isFullscreen()) {
    return 60.0;
  }
  return static_cast<double>(Platform::Window::current()->desktopMode().refreshHz);
}
