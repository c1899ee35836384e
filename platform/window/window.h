// The application's main window and its display: client size, screen size,
// desktop mode, activation, window style, cursor confinement, keep-awake
// pulses, the input-method state, the keyboard hook and the close request.
// The headless backend is the default; tests drive it through its setters.
#pragma once

#include <cstdint>

namespace Platform::Window {

struct Rect {
  int32_t left;
  int32_t top;
  int32_t right;
  int32_t bottom;
};

// The monitor's desktop mode (its current display settings).
struct DesktopMode {
  uint32_t width;
  uint32_t height;
  uint32_t refreshHz;
};

// Keyboard hook codes: only kHookAction calls carry a key to examine.
constexpr int32_t kHookAction = 0;
constexpr int32_t kHookNoRemove = 3;
// Virtual keys the application tests.
constexpr uint32_t kKeyReturn = 13;
constexpr uint32_t kKeyMenu = 18; // Alt
// Key flag bits: Alt held with the key, and the key was already down (auto-repeat).
constexpr uint32_t kKeyFlagAltDown = 1u << 29;
constexpr uint32_t kKeyFlagPreviousDown = 1u << 30;
constexpr uint32_t kKeyFlagRelease = 1u << 31;

// A keyboard hook: returns non-zero to swallow the key, or the result of
// callNextHook to pass it on.
using KeyboardHookProc = int32_t (*)(int32_t code, uint32_t virtualKey, uint32_t keyFlags);

// One window system. Every query reads the backend's state; every action records
// what it did so that a test can read it back.
class WindowSystem {
public:
  virtual ~WindowSystem() = default;

  // Client area size of the main window.
  virtual void clientSize(uint32_t* width, uint32_t* height) = 0;
  // Resizes the window so that its client area has this size (the window stays at 0,0).
  virtual void setClientSize(uint32_t width, uint32_t height) = 0;
  // Window rectangle in screen coordinates.
  virtual Rect windowRect() = 0;
  // Primary screen size.
  virtual void screenSize(uint32_t* width, uint32_t* height) = 0;
  // Desktop mode of the monitor that holds the window.
  virtual DesktopMode desktopMode() = 0;
  // Whether the main window is the active one (as the window procedure last recorded it).
  virtual bool isActive() = 0;
  // Whether the window has a caption and system menu (windowed style).
  virtual bool hasCaption() = 0;
  // Sets or removes the caption and system menu.
  virtual void setCaption(bool captioned) = 0;
  // Minimises the window.
  virtual void minimise() = 0;
  // Makes the window the active one (the request only; activation events stay the test's).
  virtual void activate() = 0;
  // Confines the cursor to the rectangle; null releases it.
  virtual void clipCursor(const Rect* rect) = 0;
  // Adds one to the cursor display count (show) or takes one away; returns the new count.
  virtual int32_t showCursor(bool show) = 0;
  // Tells the system the display is needed and sends a null mouse move.
  virtual void keepAwakePulse() = 0;
  // Input-method editor: whether its composition is open, and opening or closing it.
  virtual bool imeOpen() = 0;
  virtual void setImeOpen(bool open) = 0;
  // Enables or disables the input-method editor for the window.
  virtual void enableIme(bool enable) = 0;
  // Installs the keyboard hook of the window's thread (one at a time); false when one is installed.
  virtual bool installKeyboardHook(KeyboardHookProc proc) = 0;
  virtual void removeKeyboardHook() = 0;
  // Posts a close message to the window; the main loop ends when it sees it.
  virtual void postClose() = 0;
  // Whether a close was posted.
  virtual bool closePosted() = 0;
};

// Headless window: a deterministic record. Starts active, 1280 x 720 client,
// a 1920 x 1080 screen and desktop at 60 Hz, captioned, no hook.
class HeadlessWindow final : public WindowSystem {
public:
  void clientSize(uint32_t* width, uint32_t* height) override;
  void setClientSize(uint32_t width, uint32_t height) override;
  Rect windowRect() override;
  void screenSize(uint32_t* width, uint32_t* height) override;
  DesktopMode desktopMode() override;
  bool isActive() override;
  bool hasCaption() override;
  void setCaption(bool captioned) override;
  void minimise() override;
  void activate() override;
  void clipCursor(const Rect* rect) override;
  int32_t showCursor(bool show) override;
  void keepAwakePulse() override;
  bool imeOpen() override;
  void setImeOpen(bool open) override;
  void enableIme(bool enable) override;
  bool installKeyboardHook(KeyboardHookProc proc) override;
  void removeKeyboardHook() override;
  void postClose() override;
  bool closePosted() override;

  // ---- test side: inject state
  void setScreenSize(uint32_t width, uint32_t height);
  void setDesktopMode(const DesktopMode& mode);
  // The activation event as the window procedure records it.
  void setActive(bool active);
  // Delivers one key through the installed hook. Returns the hook's result;
  // a key the hook does not swallow (or any key without a hook) reaches the window.
  int32_t injectKey(int32_t code, uint32_t virtualKey, uint32_t keyFlags);
  void clearClose();

  // ---- test side: read back
  uint32_t keepAwakePulses() const { return m_keepAwakePulses; }
  uint32_t minimiseCount() const { return m_minimiseCount; }
  uint32_t activateCount() const { return m_activateCount; }
  bool minimised() const { return m_minimised; }
  // Whether the cursor is confined, and to which rectangle.
  bool cursorClipped() const { return m_cursorClipped; }
  Rect cursorClip() const { return m_cursorClip; }
  uint32_t cursorClipCalls() const { return m_cursorClipCalls; }
  int32_t cursorDisplayCount() const { return m_cursorDisplayCount; }
  bool imeEnabled() const { return m_imeEnabled; }
  // How often the composition was closed by setImeOpen(false) while open.
  uint32_t imeCloseCount() const { return m_imeCloseCount; }
  bool hookInstalled() const { return m_hook != nullptr; }
  // Keys that reached the window (not swallowed by the hook).
  uint32_t keysDelivered() const { return m_keysDelivered; }
  uint32_t lastDeliveredKey() const { return m_lastDeliveredKey; }
  uint32_t setClientSizeCalls() const { return m_setClientSizeCalls; }

private:
  uint32_t m_clientWidth = 1280;
  uint32_t m_clientHeight = 720;
  uint32_t m_screenWidth = 1920;
  uint32_t m_screenHeight = 1080;
  DesktopMode m_desktop{1920, 1080, 60};
  bool m_active = true;
  bool m_captioned = true;
  bool m_minimised = false;
  bool m_cursorClipped = false;
  Rect m_cursorClip{0, 0, 0, 0};
  int32_t m_cursorDisplayCount = 0;
  bool m_imeOpen = false;
  bool m_imeEnabled = true;
  bool m_closePosted = false;
  KeyboardHookProc m_hook = nullptr;
  uint32_t m_keepAwakePulses = 0;
  uint32_t m_minimiseCount = 0;
  uint32_t m_activateCount = 0;
  uint32_t m_cursorClipCalls = 0;
  uint32_t m_imeCloseCount = 0;
  uint32_t m_keysDelivered = 0;
  uint32_t m_lastDeliveredKey = 0;
  uint32_t m_setClientSizeCalls = 0;
};

// The process-wide window system (a headless window unless a guard installed another).
WindowSystem* current();

// Installs a window system for the life of the guard.
class ScopedWindow {
public:
  explicit ScopedWindow(WindowSystem* window);
  ~ScopedWindow();
  ScopedWindow(const ScopedWindow&) = delete;
  ScopedWindow& operator=(const ScopedWindow&) = delete;

private:
  WindowSystem* m_previous;
};

// What a keyboard hook returns to pass a key on: the next hook's result (0 here).
int32_t callNextHook(int32_t code, uint32_t virtualKey, uint32_t keyFlags);

// SIGINT and SIGTERM post a close: the handler only raises an async-signal-safe
// flag, which the message queue's next peek turns into WM_CLOSE and WM_NULL.
void installCloseSignals();
// Reads and clears the signal flag (the message queue's side).
bool takeCloseSignal();
// Whether a close was posted to the current window or raised by a signal.
bool closeRequested();
// Clears the signal flag (the window's posted close is the window's own).
void clearCloseSignal();

} // namespace Platform::Window
