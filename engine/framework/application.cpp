#include "engine/framework/application.h"

#include <cmath>
#include <cstdio>

#include <imgui.h>

#include "engine/core/timer.h"
#include "engine/cluster/cluster.h"
#include "engine/core/tty.h"
#include "engine/framework/application_script.h"
#include "engine/framework/developer_camera.h"
#include "engine/framework/framework_main.h"
#include "engine/framework/input_device.h"
#include "engine/framework/framework_reflection.h"
#include "engine/memory/allocation.h"
#include "engine/gameplay/sprite.h"
#include "engine/renderer/preprocess_ring_buffer.h"
#include "engine/renderer/render_interface.h"
#include "engine/renderer/render_state.h"
#include "engine/renderer/render_thread.h"
#include "engine/renderer/renderer.h"
#include "engine/scene/world_matrix_controller.h"
#include "engine/stream/stream_writer_file.h"
#include "engine/vr/hmd_device.h"
#include "engine/vr/vr_tracker.h"
#include "platform/os/whole_file.h"

namespace Radad::PFramework {

namespace {

PApplication* g_instance = nullptr;

// The framework's last-error text, quoted by the "App failed during" messages:
// the failing result's name and number.
const char* lastErrorText(PResult result) {
  static char text[64];
  const char* name = resultText(result);
  if (name == nullptr) {
    std::snprintf(text, sizeof text, "error %u", result);
  } else {
    std::snprintf(text, sizeof text, "%s (%u)", name, result);
  }
  return text;
}

PResult reportFailure(const char* step, PResult result) {
  ttyPrintf(3, "App failed during %s with error: \"%s\"\n", step, lastErrorText(result));
  return result;
}

PResult reportStartFailure(const char* step, PResult result) {
  ttyPrintf(3, "App failed during %s with error: \"%s\" (%d)\n", step, lastErrorText(result),
            static_cast<int32_t>(result));
  return result;
}

constexpr uint64_t kReadmeLimit = 1u << 20;

} // namespace

PApplication::PApplication() {
  m_fixedTimestep = 0.0f;
  m_renderer = new PRendering::PRenderer();
  g_instance = this;
  initializeApplicationUtilities();
}

PApplication::~PApplication() {
  m_spriteCollections.clear();
  delete m_cluster;
  m_cluster = nullptr;
  for (PApplicationViewport* viewport : m_viewports) {
    delete viewport;
  }
  m_viewports.clear();
  delete m_renderer;
  m_renderer = nullptr;
  if (g_instance == this) {
    g_instance = nullptr;
  }
}

PApplication* PApplication::getInstance() { return g_instance; }

PResult PApplication::run(char** arguments, int32_t count) {
  // 1. Clock and frame state.
  m_stopped = false;
  m_frameCount = 0;
  m_totalElapsedTime = 0.0;
  m_resizePending = true;
  m_startTime = PTimer::readClock() - PTimer::startTime();
  m_frameCallback = &PApplication::stepFrame;
  m_scriptFramesStepped = 0;

  // 2. A headset renders at its per-eye size.
  if (PVr::PHmdDevice* device = hmdDeviceInUse()) {
    m_settings.width = device->m_vrWidth;
    m_settings.height = device->m_vrHeight;
  }

  // 3-5. Time step, application script, readme.
  m_fixedTimestep = fixedTimestep;
  if (scriptPath != nullptr) {
    ttyPrintf(0, "Trying to run %s\n", scriptPath);
    std::vector<uint8_t> script;
    if (Platform::Os::readWholeFile(scriptPath, kReadmeLimit, &script, nullptr) != Platform::Os::ReadFileResult::Ok) {
      ttyPrintf(1, "Unable to get open reader stream to file '%s'", scriptPath);
    }
    startScript(reinterpret_cast<const char*>(script.data()), script.size());
  }
  {
    std::vector<uint8_t> readme;
    if (Platform::Os::readWholeFile("./Readme_e.txt", kReadmeLimit, &readme, nullptr) ==
        Platform::Os::ReadFileResult::Ok) {
      m_readmeText.assign(readme.begin(), readme.end());
    }
  }

  // 6-7. Render interface and timer queries.
  PRendering::lockDeviceContext();
  PResult result;
  if (m_swapChainRect[0] != 0 || m_swapChainRect[1] != 0 || m_swapChainRect[2] != 0 || m_swapChainRect[3] != 0) {
    PRendering::PSwapChainRect rect{{m_swapChainRect[0], m_swapChainRect[1], m_swapChainRect[2], m_swapChainRect[3]}};
    result = PRendering::initializeRenderInterface(m_renderInterfaceParams, &rect, nullptr);
  } else {
    PRendering::PRenderInterfaceSizes sizes{m_renderInterfaceSizes[0], m_renderInterfaceSizes[1]};
    result = PRendering::initializeRenderInterface(m_renderInterfaceParams, nullptr, &sizes);
  }
  if (result != kResultOk) {
    PRendering::unlockDeviceContext();
    ttyPrintf(3, "Error initializing Radad Render Interface with error: \"%s\"\n", lastErrorText(result));
    return result;
  }
  if (m_settings.gpuTimerQuerySets != 0 && PRendering::gpuTimerQuerySetCount() == 0) {
    PRendering::createGpuTimerQuerySets(m_settings.gpuTimerQuerySets);
  }
  PRendering::unlockDeviceContext();

  // 8. Shared render resources and the world's class table.
  result = PRendering::initializeSharedRenderResources();
  if (result == kResultOk) {
    result = m_world.prepareClassTable();
  }
  if (result != kResultOk) {
    return result;
  }

  // 9. Render thread.
  PRendering::PRenderThread& renderThread = PRendering::PRenderThread::getInstance();
  if (!renderThread.isRunning()) {
    result = renderThread.start();
    if (result != kResultOk) {
      ttyPrintf(3, "Error initializing Radad Render Thread with error: \"%s\"\n", lastErrorText(result));
      return result;
    }
  }

  // 10. Input devices: the platform's mouse and keyboard join the device list.
  result = PFramework::createDevices();
  if (result != kResultOk) {
    return kResultFailed;
  }

  // 11. Stereoscopic rendering.
  if (activeHmdDevice() != nullptr) {
    m_stereoscopic.m_stereoscopicEnabled = false;
  } else if (m_stereoscopic.m_stereoscopicEnabled && !m_stereoscopic.m_screenWidthComputed) {
    // No display reports its size here: the diagonal is 0.
    const float diagonal = 0.0f;
    ttyPrintf(2, "The diagonal length of the TV is %f inches\n", static_cast<double>(diagonal));
    m_stereoscopic.m_screenWidth = diagonal * 16.0f / std::sqrt(337.0f);
    m_stereoscopic.m_screenWidthComputed = true;
  }

  // 12. Command block and renderer.
  m_commandBlock = static_cast<uint8_t*>(engineAllocate(size_t{m_commandAreaSize} + m_dataAreaSize, 16, -1));
  if (m_commandBlock == nullptr) {
    return kResultOutOfMemory;
  }
  PRendering::lockDeviceContext();
  const PRendering::PD3D11RenderState* state = PRendering::getD3D11RenderState();
  m_renderer->setBackBufferSize(state->backBufferWidth, state->backBufferHeight);
  m_renderer->bind();
  PRendering::unlockDeviceContext();
  if (m_renderer->createSemaphore() != kResultOk) {
    return kResultFailed;
  }
  result = m_renderer->init(m_commandBlock, m_commandAreaSize, m_commandBlock + m_commandAreaSize, m_dataAreaSize,
                            PRendering::PRendererBase::kCommandSlots);
  if (result != kResultOk) {
    return result;
  }

  // 13. Scratch block for the preprocess ring.
  m_scratchBlock = static_cast<uint8_t*>(engineAllocate(m_scratchBlockSize, 16, -1));
  if (m_scratchBlock == nullptr) {
    return kResultOutOfMemory;
  }
  PRendering::PPreprocessRingBuffer& ring = PRendering::PPreprocessRingBuffer::getInstance();
  ring.setBlock(m_scratchBlock, m_scratchBlockSize);
  if (!ring.hasEvent()) {
    ring.createEvent();
  }

  // 14. One job renderer per processor.
  if (processorCount >= 2) {
    m_jobRenderers.assign(processorCount, nullptr);
    result = PRendering::createJobRenderers(processorCount, m_jobRenderers.data());
    if (result != kResultOk) {
      m_jobRenderers.clear();
      return result;
    }
  }

  // 15. The render thread starts rendering.
  renderThread.beginRendering();

  // 16. The application's own start-up.
  result = initApplication(arguments, count);
  if (result != kResultOk) {
    return reportStartFailure("initApplication", result);
  }

  // 17. The input log is written at a fixed step; without a script, an
  // input log to play back becomes one.
  if (logPath != nullptr) {
    m_inputLog = new PSerialization::PStreamWriterFile(logPath);
    m_inputLogBytes = 0;
    if (m_fixedTimestep == 0.0f) {
      m_fixedTimestep = 0.01666f;
      ttyPrintf(0, "INFO: Set fixed timestep to %f in logging mode\n", static_cast<double>(m_fixedTimestep));
    }
    char line[256];
    const int32_t length =
        std::snprintf(line, sizeof line, "0:Timestep:%f\n", static_cast<double>(m_fixedTimestep));
    if (m_inputLog->isOpen() && m_inputLog->write(line, length)) {
      m_inputLogBytes += static_cast<uint64_t>(length);
    }
  } else if (scriptPath == nullptr && inputPath != nullptr) {
    const uint32_t frames = countInputLogFrames(inputPath);
    const std::string text = std::string("InputSource(") + inputPath + ")\n";
    char count[32];
    std::snprintf(count, sizeof count, "Frames(%06i)\n", static_cast<int32_t>(frames + 1));
    const std::string playback = text + count;
    startScript(playback.c_str(), playback.size());
  }

  // 18-19.
  if (activeHmdDevice() != nullptr && !m_settings.startInMonitorMode) {
    createVrTracker();
  }
  result = initScene();
  if (result != kResultOk) {
    return reportStartFailure("initScene", result);
  }

  // 20. The clock restarts at zero after initialisation.
  updateTime();
  m_startTime += m_totalElapsedTime;
  m_totalElapsedTime = 0.0;
  m_inputMapper.bindDevices();
  return kResultOk;
}

PResult PApplication::shutdown() {
  PRendering::PRenderThread& renderThread = PRendering::PRenderThread::getInstance();
  if (m_renderer->isInitialized()) {
    const PResult result = m_renderer->flush();
    if (result != kResultOk) {
      return result;
    }
    renderThread.flush();
  }
  for (std::size_t i = 0; i < m_viewports.size(); ++i) {
    const PResult released = m_viewports[i]->release();
    if (released != kResultOk) {
      // The viewports not yet released stay in the list.
      m_viewports.erase(m_viewports.begin(), m_viewports.begin() + static_cast<std::ptrdiff_t>(i));
      return released;
    }
    delete m_viewports[i];
  }
  m_viewports.clear();
  if (m_inputLog != nullptr) {
    if (m_inputLog->isOpen()) {
      ttyPrintf(0, "INFO: Wrote %d bytes to log file: %s\n", static_cast<int32_t>(m_inputLogBytes),
                logPath != nullptr ? logPath : "");
      m_inputLog->close();
    }
    delete m_inputLog;
    m_inputLog = nullptr;
  }
  delete m_vrTracker;
  m_vrTracker = nullptr;
  PResult result = exitScene();
  if (result != kResultOk) {
    return reportFailure("exitScene", result);
  }
  result = exitApplication();
  if (result != kResultOk) {
    return reportFailure("exitApplication", result);
  }
  renderThread.stop();
  m_renderer->terminate();
  if (m_scratchBlock != nullptr) {
    PRendering::PPreprocessRingBuffer& ring = PRendering::PPreprocessRingBuffer::getInstance();
    ring.closeEvent();
    ring.waitUntilEmpty();
    ring.clear();
    engineFree(m_scratchBlock);
    m_scratchBlock = nullptr;
  }
  engineFree(m_commandBlock);
  m_commandBlock = nullptr;
  if (!m_jobRenderers.empty()) {
    PRendering::releaseJobRenderers(static_cast<uint32_t>(m_jobRenderers.size()), m_jobRenderers.data());
    m_jobRenderers.clear();
  }
  delete m_scriptProxy;
  m_scriptProxy = nullptr;
  setScriptRunning(false);
  clearRecordedInput();
  m_inputMapper.unbindDevices();
  PFramework::destroyDevices();
  m_readmeText.clear();
  return kResultOk;
}

void PApplication::updateCamera(PWorldMatrixController& controller, float dt, float moveScale, float turnScale) {
  const PDeveloperCameraInput input =
      gatherDeveloperCameraInput(m_inputMapper, m_settings.width, m_settings.height, m_renderer->projectionScale());
  PControllerMotions<PWorldMatrixController> motions(controller);
  driveDeveloperCamera(motions, input, dt, moveScale, turnScale);
}

void PApplication::startScript(const char* text, uint64_t length) {
  delete m_scriptProxy;
  m_scriptProxy = new PApplicationScriptProxy(text, length, this);
  if (m_scriptProxy->hasText()) {
    m_frameCallback = &PApplication::scriptFrameCallback;
    // The keyboards keep what the script's commands set when no keyboard is connected.
    setScriptRunning(true);
  }
}

PResult PApplication::scriptFrameCallback() {
  if (m_stopped) {
    return kResultFailed;
  }
  if (m_frameCount == 0) {
    const PResult result = resize();
    if (result != kResultOk) {
      return result;
    }
  }
  ++m_frameCount;
  if (m_scriptProxy == nullptr) {
    return 17;
  }
  return m_scriptProxy->runNextCommand();
}

bool PApplication::scriptEndedOnError() const { return m_scriptProxy != nullptr && m_scriptProxy->endedOnError(); }

PResult PApplication::updateInputs() {
  if (m_stopped) {
    return kResultFailed;
  }
  PFramework::updateDevices();
  m_inputMapper.update();
  return kResultOk;
}

PResult PApplication::frameCallback() {
  if (m_stopped) {
    return kResultFailed;
  }
  if (m_frameCallback == nullptr) {
    return kResultOk;
  }
  return (this->*m_frameCallback)();
}

void PApplication::requestResize(uint32_t width, uint32_t height) {
  m_resizePending = true;
  m_settings.width = width > 1 ? width : 1;
  m_settings.height = height > 1 ? height : 1;
}

void PApplication::setActive(bool active) {
  m_active = active;
  m_activationPending = true;
}

PResult PApplication::registerScriptFunctions() {
  registerApplicationScriptClasses();
  return kResultOk;
}
PResult PApplication::initApplication(char**, int32_t) { return kResultOk; }
PResult PApplication::initScene() { return kResultOk; }
PResult PApplication::animate() { return kResultOk; }
PResult PApplication::updateWorld(float) { return kResultOk; }
PResult PApplication::exitScene() { return kResultOk; }

PResult PApplication::exitApplication() {
  m_worldRenderingState.release();
  return kResultOk;
}

PResult PApplication::preAnimate() { return kResultOk; }
PResult PApplication::render() { return kResultOk; }

PResult PApplication::resize() {
  PRendering::lockDeviceContext();
  PRendering::PD3D11RenderState* state = PRendering::getD3D11RenderState();
  const uint32_t width = m_settings.width;
  const uint32_t height = m_settings.height;
  PResult result = kResultOk;
  if (m_viewports.size() == 1) {
    result = state->resizeSwapChain(width, height);
    if (result == kResultOk) {
      result = m_renderer->setViewport(0, 0, width, height);
    }
    if (result == kResultOk) {
      PApplicationViewport& viewport = *m_viewports[0];
      viewport.x = 0;
      viewport.y = 0;
      viewport.width = width;
      viewport.height = height;
      result = viewport.rectChanged();
    }
  } else {
    const uint32_t oldWidth = state->backBufferWidth;
    const uint32_t oldHeight = state->backBufferHeight;
    result = state->resizeSwapChain(width, height);
    if (result == kResultOk) {
      result = m_renderer->setViewport(0, 0, width, height);
    }
    const bool changed = oldWidth != width || oldHeight != height;
    for (std::size_t i = 0; result == kResultOk && i < m_viewports.size(); ++i) {
      PApplicationViewport& viewport = *m_viewports[i];
      if (changed && viewport.width != 0 && viewport.height != 0 && oldWidth != 0 && oldHeight != 0) {
        // Unsigned arithmetic, each value truncated: a viewport keeps its
        // proportion of the window.
        viewport.x = static_cast<uint32_t>(uint64_t{width} * viewport.x / oldWidth);
        viewport.y = static_cast<uint32_t>(uint64_t{viewport.y} * height / oldHeight);
        viewport.width = static_cast<uint32_t>(uint64_t{width} * viewport.width / oldWidth);
        viewport.height = static_cast<uint32_t>(uint64_t{viewport.height} * height / oldHeight);
      }
      result = viewport.rectChanged();
    }
  }
  PRendering::unlockDeviceContext();
  return result;
}

PResult PApplication::drawDebugOverlay() {
  if (!m_readmeText.empty() && ImGui::GetCurrentContext() != nullptr && ImGui::CollapsingHeader("Readme")) {
    // Unformatted: the formatted path cuts long texts at its buffer size.
    ImGui::TextUnformatted(m_readmeText.c_str(), m_readmeText.c_str() + m_readmeText.size());
  }
  return kResultOk;
}

PResult PApplication::active() { return kResultOk; }
PResult PApplication::onDisplayChange() { return kResultOk; }
void PApplication::setCloseRequested(bool flag) { m_closeRequested = flag; }
void PApplication::onConsoleTextChanged() {}
bool PApplication::isConsoleEnabled() { return false; }

void PApplication::updateTime() {
  if (m_fixedTimestep > 0.0f) {
    m_totalElapsedTime += m_fixedTimestep;
    m_elapsedTime = m_fixedTimestep;
  } else {
    const double total = PTimer::readClock() - PTimer::startTime() - m_startTime;
    m_elapsedTime = total - m_totalElapsedTime;
    m_totalElapsedTime = total;
  }
  m_clockTime = static_cast<float>(m_totalElapsedTime);
}

void PApplication::setCamera(void*) {}
PResult PApplication::hook25() { return kResultOk; }
PSpatialPartition* PApplication::getSpatialPartition() { return nullptr; }
void PApplication::hook27() {}
void PApplication::hook28() {}
void PApplication::hook29() {}
void PApplication::hook30() {}

PResult PApplication::stepFrame() {
  // 1-3.
  updateTime();
  if (m_stopped) {
    return kResultFailed;
  }
  PResult result;
  if (m_frameCount == 0) {
    m_elapsedTime = 0.0;
    result = resize();
    if (result != kResultOk) {
      return result;
    }
  }
  // 4. This frame's key changes go to the input log. 5. Latch the device states.
  if (m_inputLog != nullptr) {
    writeInputLogFrame();
  }
  m_inputMapper.latch();

  // 6-8.
  result = preAnimate();
  if (result != kResultOk) {
    return result;
  }
  m_rateSeconds += static_cast<float>(m_elapsedTime);
  ++m_rateFrames;
  if (m_rateSeconds > 2.0f) {
    m_frameRate = static_cast<float>(m_rateFrames) / m_rateSeconds;
    m_frameRateValid = true;
    m_rateSeconds = 0.0f;
    m_rateFrames = 0;
  }
  result = animate();
  if (result != kResultOk) {
    return reportFailure("animate", result);
  }

  // 9. A headset waits for the render thread and tracks once per frame.
  PRendering::PRenderThread& renderThread = PRendering::PRenderThread::getInstance();
  if (PVr::PHmdDevice* device = hmdDeviceInUse()) {
    renderThread.flush();
    if (m_vrTracker != nullptr) {
      device->update();
    }
  }

  // 10-11. A resize requested in the frame of an activation change is dropped.
  if (m_resizePending && !m_activationPending) {
    m_renderer->flush();
    renderThread.flush();
    result = resize();
    if (result != kResultOk) {
      return reportFailure("resize", result);
    }
    m_resizePending = false;
  }
  if (m_activationPending) {
    result = active();
    if (result != kResultOk) {
      return reportFailure("active", result);
    }
    m_resizePending = false;
    m_activationPending = false;
  }

  // 12-13. Stereoscopic parameters; each viewport renders and the full-window
  // viewport is restored after it.
  if (m_stereoscopic.m_stereoscopicEnabled) {
    m_worldRenderingState.setStereoscopic(m_stereoscopic);
  }
  const PRendering::PViewportRect fullWindow = m_renderer->viewport();
  for (PApplicationViewport* viewport : m_viewports) {
    if (m_stereoscopic.m_stereoscopicEnabled) {
      viewport->stereoscopic = m_stereoscopic;
    }
    result = viewport->render();
    if (result != kResultOk) {
      return reportFailure("viewport render", result);
    }
    m_renderer->setViewport(fullWindow.x, fullWindow.y, fullWindow.width, fullWindow.height);
  }

  // 14-15.
  result = render();
  if (result != kResultOk) {
    return reportFailure("render", result);
  }
  result = m_renderer->endFrame();
  if (result != kResultOk) {
    return result;
  }
  result = m_renderer->flush();
  if (result != kResultOk) {
    return result;
  }
  ++m_frameCount;
  return kResultOk;
}

void PApplication::createVrTracker() {
  if (m_vrTracker != nullptr) {
    return;
  }
  PVr::PHmdDevice* device = hmdDeviceInUse();
  if (device == nullptr) {
    device = activeHmdDevice();
  }
  m_vrTracker = new PVr::PVrTracker();
  if (device != nullptr) {
    m_vrTracker->m_framePeriodMicroseconds = PVr::framePeriodForRefreshKind(device->m_refreshKind);
  }
  PVr::PHmdDevice* active = activeHmdDevice();
  m_vrTracker->m_headset = active;
  if (active != nullptr && active->m_vrTracker == nullptr) {
    active->m_vrTracker = m_vrTracker;
  }
}

} // namespace Radad::PFramework

namespace Radad::PFramework {

PSprite::PSpriteCollection* PApplication::addSpriteCollection(PRendering::PTexture2D* texture,
                                                              PRendering::PMaterial* material, uint32_t capacity,
                                                              bool sort) {
  if (m_cluster == nullptr) {
    m_cluster = new PCluster();
    if (m_cluster == nullptr) {
      return nullptr;
    }
  }
  auto* collection = static_cast<PSprite::PSpriteCollection*>(
      m_cluster->createObjects(1, &PSprite::PSpriteCollection::staticClassDescriptor(), 0));
  if (collection == nullptr) {
    return nullptr;
  }
  collection->m_sort = sort;
  collection->m_textureAtlas = texture;
  collection->m_material = material;
  collection->m_mesh = PSprite::getSpriteQuadMesh();
  if (collection->m_mesh == nullptr || collection->reserveSprites(capacity) != kResultOk ||
      collection->initialise(m_cluster) != kResultOk) {
    m_cluster->deleteObject(collection);
    return nullptr;
  }
  m_spriteCollections.push_back(collection);
  return collection;
}

void PApplication::removeSpriteCollection(PSprite::PSpriteCollection* collection) {
  std::erase(m_spriteCollections, collection);
  if (collection != nullptr) {
    collection->removeAllSprites();
  }
}

} // namespace Radad::PFramework
