#include "platform/window/window.h"

#include <atomic>
#include <csignal>

namespace Platform::Window {

void HeadlessWindow::clientSize(uint32_t* width, uint32_t* height) {
  if (width != nullptr) {
    *width = m_clientWidth;
  }
  if (height != nullptr) {
    *height = m_clientHeight;
  }
}

void HeadlessWindow::setClientSize(uint32_t width, uint32_t height) {
  m_clientWidth = width;
  m_clientHeight = height;
  ++m_setClientSizeCalls;
}

Rect HeadlessWindow::windowRect() {
  // No frame is drawn: the window rectangle is the client area at 0,0.
  return Rect{0, 0, static_cast<int32_t>(m_clientWidth), static_cast<int32_t>(m_clientHeight)};
}

void HeadlessWindow::screenSize(uint32_t* width, uint32_t* height) {
  if (width != nullptr) {
    *width = m_screenWidth;
  }
  if (height != nullptr) {
    *height = m_screenHeight;
  }
}

DesktopMode HeadlessWindow::desktopMode() { return m_desktop; }
bool HeadlessWindow::isActive() { return m_active; }
bool HeadlessWindow::hasCaption() { return m_captioned; }
void HeadlessWindow::setCaption(bool captioned) { m_captioned = captioned; }

void HeadlessWindow::minimise() {
  m_minimised = true;
  ++m_minimiseCount;
}

void HeadlessWindow::activate() {
  m_minimised = false;
  ++m_activateCount;
}

void HeadlessWindow::clipCursor(const Rect* rect) {
  ++m_cursorClipCalls;
  if (rect == nullptr) {
    m_cursorClipped = false;
    m_cursorClip = Rect{0, 0, 0, 0};
    return;
  }
  m_cursorClipped = true;
  m_cursorClip = *rect;
}

int32_t HeadlessWindow::showCursor(bool show) {
  m_cursorDisplayCount += show ? 1 : -1;
  return m_cursorDisplayCount;
}

void HeadlessWindow::keepAwakePulse() { ++m_keepAwakePulses; }
bool HeadlessWindow::imeOpen() { return m_imeOpen; }

void HeadlessWindow::setImeOpen(bool open) {
  if (m_imeOpen && !open) {
    ++m_imeCloseCount;
  }
  m_imeOpen = open;
}

void HeadlessWindow::enableIme(bool enable) { m_imeEnabled = enable; }

bool HeadlessWindow::installKeyboardHook(KeyboardHookProc proc) {
  if (proc == nullptr || m_hook != nullptr) {
    return false;
  }
  m_hook = proc;
  return true;
}

void HeadlessWindow::removeKeyboardHook() { m_hook = nullptr; }
void HeadlessWindow::postClose() { m_closePosted = true; }
bool HeadlessWindow::closePosted() { return m_closePosted; }

void HeadlessWindow::setScreenSize(uint32_t width, uint32_t height) {
  m_screenWidth = width;
  m_screenHeight = height;
}

void HeadlessWindow::setDesktopMode(const DesktopMode& mode) { m_desktop = mode; }
void HeadlessWindow::setActive(bool active) { m_active = active; }

int32_t HeadlessWindow::injectKey(int32_t code, uint32_t virtualKey, uint32_t keyFlags) {
  int32_t result = 0;
  if (m_hook != nullptr) {
    result = m_hook(code, virtualKey, keyFlags);
  }
  if (result == 0) {
    ++m_keysDelivered;
    m_lastDeliveredKey = virtualKey;
  }
  return result;
}

void HeadlessWindow::clearClose() { m_closePosted = false; }

namespace {

HeadlessWindow& defaultWindow() {
  static HeadlessWindow window;
  return window;
}

std::atomic<WindowSystem*> g_current{nullptr};

// Written by the signal handler: a lock-free atomic is async-signal-safe.
std::atomic<int32_t> g_closeSignal{0};
static_assert(std::atomic<int32_t>::is_always_lock_free);

void onCloseSignal(int) { g_closeSignal.store(1, std::memory_order_relaxed); }

} // namespace

WindowSystem* current() {
  WindowSystem* window = g_current.load(std::memory_order_acquire);
  return window != nullptr ? window : &defaultWindow();
}

ScopedWindow::ScopedWindow(WindowSystem* window) : m_previous(g_current.exchange(window, std::memory_order_acq_rel)) {}
ScopedWindow::~ScopedWindow() { g_current.store(m_previous, std::memory_order_release); }

int32_t callNextHook(int32_t, uint32_t, uint32_t) { return 0; }

void installCloseSignals() {
  struct sigaction action {};
  action.sa_handler = onCloseSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

bool closeRequested() { return g_closeSignal.load(std::memory_order_relaxed) != 0 || current()->closePosted(); }
bool takeCloseSignal() { return g_closeSignal.exchange(0, std::memory_order_relaxed) != 0; }
void clearCloseSignal() { g_closeSignal.store(0, std::memory_order_relaxed); }

} // namespace Platform::Window
