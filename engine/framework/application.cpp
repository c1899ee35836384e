#include "engine/framework/application.h"

#include <algorithm>
#include <cstdio>

#include "engine/core/timer.h"
#include "engine/core/tty.h"
#include "engine/renderer/render_state.h"
#include "platform/os/os.h"
#include "platform/window/window.h"

namespace Radad::PFramework {

namespace {

// Text of a result code for the frame's failure message.
void describeResult(PResult result, char* out, std::size_t size) {
  const char* text = resultText(result);
  if (text == nullptr) {
    std::snprintf(out, size, "error %u", result);
  } else {
    std::snprintf(out, size, "%s (%u)", text, result);
  }
}

} // namespace

PApplication::PApplication() {
  m_viewports[0] = PApplicationViewport{0, 0, m_windowWidth, m_windowHeight};
}

PApplication::~PApplication() = default;

PResult PApplication::run() {
  // The render interface is the current graphics system; the headless renderer
  // has no thread of its own.
  PResult result = initApplication();
  if (result != kResultOk) {
    return result;
  }
  result = initScene();
  if (result != kResultOk) {
    return result;
  }
  updateTime();
  return kResultOk;
}

void PApplication::shutdown() {
  exitScene();
  exitApplication();
}

void PApplication::requestResize(uint32_t width, uint32_t height) {
  m_pendingWidth = width > 0 ? width : 1;
  m_pendingHeight = height > 0 ? height : 1;
  m_resizePending = true;
}

PResult PApplication::resize() {
  PRendering::lockDeviceContext();
  PResult result = resizeBackBuffers(m_windowWidth, m_windowHeight);
  m_viewports[0].x = 0;
  m_viewports[0].y = 0;
  m_viewports[0].width = m_windowWidth;
  m_viewports[0].height = m_windowHeight;
  PRendering::unlockDeviceContext();
  return result;
}

void PApplication::engineUpdateTime() {
  if (m_fixedTimeStep > 0.0f) {
    m_appTime += m_fixedTimeStep;
    m_frameTime = m_fixedTimeStep;
  } else {
    const double now = PTimer::readClock() - PTimer::startTime() - m_appTimeOffset;
    m_frameTime = now - m_appTime;
    m_appTime = now;
  }
  m_appTimeFloat = static_cast<float>(m_appTime);
}

void PApplication::updateTime() { engineUpdateTime(); }

PResult PApplication::stepFrame() {
  updateTime();
  if (m_frameCount == 0 && m_windowWidth > 0 && m_windowHeight > 0) {
    resize();
  }
  preAnimate();
  const PResult result = animate();
  if (result != kResultOk) {
    char text[64];
    describeResult(result, text, sizeof text);
    ttyPrintf(3, "App failed during animate with error: \"%s\"\n", text);
    ++m_frameCount;
    return result;
  }
  if (m_resizePending) {
    m_resizePending = false;
    m_windowWidth = m_pendingWidth;
    m_windowHeight = m_pendingHeight;
    resize();
  }
  active();
  for (int32_t i = 0; i < m_viewportCount; ++i) {
    m_currentViewport = i;
    render();
  }
  m_currentViewport = -1;
  frameCallback();
  presentFrame();
  ++m_frameCount;
  return kResultOk;
}

void PApplication::updateCamera(double /*frameTime*/, float /*moveSpeed*/, float /*turnSpeed*/) {}

void PApplication::releaseInputMap() { m_inputMap = nullptr; }

int32_t PApplication::addViewport(const PApplicationViewport& viewport) {
  if (m_viewportCount >= kMaxViewports) {
    return -1;
  }
  m_viewports[m_viewportCount] = viewport;
  return m_viewportCount++;
}

void PApplication::pumpWindow() {
  Platform::Window::WindowSystem* window = Platform::Window::current();
  uint32_t width = 0;
  uint32_t height = 0;
  window->clientSize(&width, &height);
  // A minimised window reports a 0 x 0 client: nothing to resize to.
  if (width == 0 || height == 0) {
    return;
  }
  // Only a change of the client area is a size message; sizes the application
  // asked for itself stay pending.
  if (width == m_seenClientWidth && height == m_seenClientHeight) {
    return;
  }
  m_seenClientWidth = width;
  m_seenClientHeight = height;
  if (width != m_windowWidth || height != m_windowHeight) {
    requestResize(width, height);
  }
}

int32_t applicationDriver(PApplication& app, const PApplicationDriverOptions& options) {
  PResult result = app.boot();
  if (result != kResultOk) {
    ttyPrintf(3, "Application boot failed with error %u\n", result);
    return static_cast<int32_t>(result);
  }
  Platform::Window::WindowSystem* window = Platform::Window::current();
  // The window is made at the size the application asked for.
  window->setClientSize(app.m_windowWidth, app.m_windowHeight);
  result = app.run();
  if (result != kResultOk) {
    ttyPrintf(3, "Application run failed with error %u\n", result);
    app.shutdown();
    return static_cast<int32_t>(result);
  }
  // Frame pacing on the performance counter: each frame starts one period after
  // the previous one; a late frame starts at once and the schedule catches up.
  int64_t frequency = Platform::Os::kCounterFrequency;
  Platform::Os::queryPerformanceFrequency(&frequency);
  const int64_t period = options.frameRate != 0 ? frequency / options.frameRate : 0;
  int64_t nextFrame = Platform::Os::queryPerformanceCounter();
  while (!app.isCloseRequested() && !Platform::Window::closeRequested()) {
    if (options.frameLimit != 0 && app.frameCount() >= options.frameLimit) {
      break;
    }
    if (period > 0) {
      const int64_t now = Platform::Os::queryPerformanceCounter();
      if (now < nextFrame) {
        Platform::Os::sleepMs(static_cast<uint32_t>((nextFrame - now) * 1000 / frequency));
      }
      nextFrame = std::max(nextFrame + period, now);
    }
    app.pumpWindow();
    app.stepFrame();
  }
  app.shutdown();
  return 0;
}

} // namespace Radad::PFramework
