#include "system/input/mouse.h"

#include <cstring>

#include "engine/framework/input_device.h"
#include "platform/input/input.h"
#include "platform/os/os.h"
#include "platform/window/key_state.h"
#include "platform/window/window.h"
#include "system/app/app_main_base.h"
#include "system/input/input_device.h"

namespace {
CSysMouse* g_mouse = nullptr;
constexpr float kIdleLimit = 120.0f;
} // namespace

CSysMouse::CSysMouse() {
  std::memset(m_queue, 0, sizeof(m_queue));
  std::memset(m_history, 0, sizeof(m_history));
}

CSysMouse::~CSysMouse() { stop(); }

CSysMouse* CSysMouse::getInstance() {
  if (!g_mouse)
    g_mouse = new CSysMouse;
  return g_mouse;
}

void CSysMouse::destroyInstance() {
  delete g_mouse;
  g_mouse = nullptr;
}

void CSysMouse::run() {
  while (!isStopRequested())
    Platform::Os::sleepMs(15);
}

void CSysMouse::start() {
  if (!m_mutex.isValid())
    m_mutex.create("MouseMutex");
  if (!isStarted())
    sysThread::start("MouseRead", 0, 64 * 1024, 0, 0, kSysThreadWakeMax);
}

void CSysMouse::stop() {
  join(true);
  m_mutex.close();
}

bool CSysMouse::capture(CSysMouseSample* out) {
  if (!m_deviceFound) {
    using namespace Radad::PFramework;
    for (int32_t i = 0; i < kMaxMouseDevices && !m_device; ++i)
      m_device = static_cast<PInputDeviceMouse*>(findDevice(kDeviceMouse, i));
    m_deviceFound = m_device != nullptr;
    if (!m_deviceFound)
      return false;
  }
  if (!m_device->isConnected()) {
    m_device = nullptr;
    m_deviceFound = false;
    return false;
  }
  uint32_t width = 0, height = 0;
  Platform::Window::current()->clientSize(&width, &height);
  // A minimised window has no client area: scaling by it would give infinite positions.
  if (width == 0 || height == 0)
    return false;
  CSysMouseSample sample{};
  // Engine buttons 11..18 (left, middle, right, ...) become bits 0..7.
  using Radad::PFramework::kFirstMouseButtonChannel;
  for (uint32_t button = kFirstMouseButtonChannel; button <= Radad::PFramework::kLastMouseButtonChannel; ++button)
    if (m_device->isButtonDown(button))
      sample.buttons |= 1u << (button - kFirstMouseButtonChannel);
  // The virtual device reports client-area pixels, so the client origin is 0.
  sample.x = m_device->cursorAxis(1) / static_cast<float>(width) * kScreenWidth;
  sample.y = m_device->cursorAxis(2) / static_cast<float>(height) * m_screenHeight;
  sample.wheel = m_device->cursorAxis(3);
  *out = sample;
  return true;
}

void CSysMouse::pushSample(const CSysMouseSample& sample) {
  m_mutex.lock();
  m_queue[m_writeIndex] = sample;
  m_writeIndex = (m_writeIndex + 1) % kDepth;
  if (m_queueCount == kDepth)
    m_readIndex = m_writeIndex;
  else
    ++m_queueCount;
  m_mutex.unlock();
}

void CSysMouse::update() {
  CSysMouseState out{};
  auto newest = [this]() -> const CSysMouseState& { return m_history[(m_historyNext + kDepth - 1) % kDepth]; };
  auto build = [&](CSysMouseState state) {
    const CSysMouseState& previous = m_historyCount > 0 ? newest() : state;
    state.pressed = state.held & ~previous.held;
    state.released = previous.held & ~state.held;
    state.repeat = 0;
    for (int32_t bit = 0; bit < 32; ++bit) {
      uint32_t mask = 1u << bit;
      if (state.pressed & mask) {
        m_repeatCounters[bit] = m_repeatDelay;
        state.repeat |= mask;
      } else if (state.held & mask) {
        if (m_repeatCounters[bit] != 0) {
          --m_repeatCounters[bit];
        } else {
          m_repeatCounters[bit] = m_repeatInterval;
          state.repeat |= mask;
        }
      }
    }
    m_history[m_historyNext] = state;
    m_historyNext = (m_historyNext + 1) % kDepth;
    if (m_historyCount < kDepth)
      ++m_historyCount;
    out.pressed |= state.pressed;
    out.held |= state.held;
    out.repeat |= state.repeat;
    out.released |= state.released;
    out.x = state.x;
    out.y = state.y;
    out.wheel = state.wheel;
  };
  if (m_queueCount == 0) {
    CSysMouseState state{};
    if (m_historyCount > 0) {
      state.held = newest().held;
      state.x = newest().x;
      state.y = newest().y;
      state.wheel = newest().wheel;
    }
    build(state);
  }
  while (m_queueCount > 0) {
    const CSysMouseSample& sample = m_queue[m_readIndex];
    m_readIndex = (m_readIndex + 1) % kDepth;
    --m_queueCount;
    CSysMouseState state{};
    state.held = sample.buttons & 0x1FFFF;
    state.x = sample.x;
    state.y = sample.y;
    state.wheel = sample.wheel;
    build(state);
  }
  m_frame = out;
}

void CSysMouse::publish() {
  m_previousPublished = m_published;
  m_published = m_frame;
}

bool CSysMouse::isUsed() const {
  if (m_published.x != m_previousPublished.x || m_published.y != m_previousPublished.y)
    return true;
  return !isInputLayerLocked() && (m_published.pressed | m_published.released) != 0;
}

bool CSysMouse::isCursorInScreen() const {
  float x = m_published.x, y = m_published.y;
  return x >= 0.0f && x <= kScreenWidth && y >= 0.0f && y <= m_screenHeight && Platform::Window::isForegroundWindow();
}

void CSysMouse::setCursorPos(float x, float y) {
  uint32_t width = 0, height = 0;
  Platform::Window::current()->clientSize(&width, &height);
  float dx = (x - m_published.x) * static_cast<float>(width) / kScreenWidth;
  float dy = (y - m_published.y) * static_cast<float>(height) / m_screenHeight;
  Platform::Input::current()->moveCursor(static_cast<int32_t>(dx), static_cast<int32_t>(dy));
  m_movedByProgram = true;
}

void CSysMouse::showOsCursor(bool show) {
  Platform::Window::WindowSystem* window = Platform::Window::current();
  // The OS keeps a display count: repeat until it crosses zero.
  if (show) {
    while (window->showCursor(true) < 0) {
    }
  } else {
    while (window->showCursor(false) >= 0) {
    }
  }
  m_cursorShown = show;
}

void CSysMouse::updateClicks() {
  bool locked = isInputLayerLocked();
  uint32_t pressed = locked ? 0 : m_published.pressed;
  uint32_t held = locked ? 0 : m_published.held;
  uint32_t released = locked ? 0 : m_published.released;
  float x = m_published.x, y = m_published.y;

  for (int32_t b = 0; b < kButtonCount; ++b) {
    Button& button = m_buttons[b];
    uint32_t mask = 1u << b;
    button.clicked = false;
    button.doubleClicked = false;
    if (pressed & mask) {
      button.holdCounter = m_holdWindow;
      button.pressX = x;
      button.pressY = y;
      button.dragging = false;
    } else if (held & mask) {
      if (button.holdCounter > 0)
        --button.holdCounter;
      if (x - button.pressX > m_dragThreshold || button.pressX - x > m_dragThreshold ||
          y - button.pressY > m_dragThreshold || button.pressY - y > m_dragThreshold)
        button.dragging = true;
    }
    if (released & mask) {
      button.clicked = button.holdCounter > 0;
      button.holdCounter = 0;
      button.dragging = false;
    }
    if (button.clicked) {
      if (button.doubleClickCounter > 0) {
        button.doubleClicked = true;
        button.doubleClickCounter = 0;
      } else {
        button.doubleClickCounter = m_doubleClickWindow;
      }
    }
    if (button.doubleClickCounter > 0)
      --button.doubleClickCounter;
  }

  CSysInputDevice* device = CSysInputDevice::instance();
  int32_t current = device ? device->getCurrentDevice() : 0;
  if (device && current != device->getPreviousDevice())
    m_cursorWanted = current != 1;

  bool moved = x != m_lastX || y != m_lastY;
  bool idleCallback = m_idleCallback && m_idleCallback() == 1;
  if (!moved && (idleCallback || locked || m_published.held == 0)) {
    m_idleTimer += appFrame.frameScale;
    if (m_idleTimer > kIdleLimit)
      m_idleTimer = kIdleLimit;
  } else if (!m_movedByProgram) {
    m_idleTimer = 0.0f;
  }
  if (!m_cursorWanted)
    m_idleTimer = kIdleLimit;
  m_lastX = x;
  m_lastY = y;

  if (isCursorInScreen()) {
    if (current == 1) {
      if (m_cursorShown)
        showOsCursor(false);
      m_idleTimer = 0.0f;
    } else if (m_idleTimer >= kIdleLimit) {
      if (m_cursorShown)
        showOsCursor(false);
    } else if (m_cursorShown != m_cursorWanted) {
      showOsCursor(m_cursorWanted);
    }
  } else if (!m_cursorShown) {
    showOsCursor(true);
  }
}
