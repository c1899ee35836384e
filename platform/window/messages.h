// Window classes, windows and the message queue of the main thread. The
// headless backend keeps one in-process FIFO: any thread may post, the main
// thread peeks, removes, translates and dispatches to the window's procedure.
// Class registration, window creation, parent changes, client-rectangle
// queries and device notifications are recorded so that tests can host the
// window and read back what happened; registered messages get fixed ids.
#pragma once

#include <cstdint>

namespace Platform::Window {

// A window is a small non-zero number; 0 is "no window".
using WindowHandle = uint64_t;

// The message numbers the framework handles (their Win32 values).
constexpr uint32_t WM_NULL = 0x0000;
constexpr uint32_t WM_CREATE = 0x0001;
constexpr uint32_t WM_DESTROY = 0x0002;
constexpr uint32_t WM_MOVE = 0x0003;
constexpr uint32_t WM_SIZE = 0x0005;
constexpr uint32_t WM_ACTIVATE = 0x0006;
constexpr uint32_t WM_CLOSE = 0x0010;
constexpr uint32_t WM_QUIT = 0x0012;
constexpr uint32_t WM_ERASEBKGND = 0x0014;
constexpr uint32_t WM_GETMINMAXINFO = 0x0024;
constexpr uint32_t WM_DISPLAYCHANGE = 0x007E;
constexpr uint32_t WM_SETICON = 0x0080;
constexpr uint32_t WM_SYSKEYDOWN = 0x0104;
constexpr uint32_t WM_COMMAND = 0x0111;
constexpr uint32_t WM_DEVICECHANGE = 0x0219;
constexpr uint32_t WM_EXITSIZEMOVE = 0x0232;
constexpr uint32_t WM_DPICHANGED = 0x02E0;
// Registered messages are numbered from here, in order of first registration.
constexpr uint32_t kFirstRegisteredMessage = 0xC000;

// WM_SIZE kinds and WM_ACTIVATE states.
constexpr uint64_t SIZE_RESTORED = 0;
constexpr uint64_t SIZE_MINIMIZED = 1;
constexpr uint32_t WA_INACTIVE = 0;
constexpr uint32_t WA_ACTIVE = 1;
constexpr uint32_t WA_CLICKACTIVE = 2;
constexpr uint64_t DBT_DEVICEARRIVAL = 0x8000;
constexpr uint32_t EN_UPDATE = 0x0400;
constexpr uint32_t VK_F10 = 0x79;

// Window styles the framework uses.
constexpr uint32_t WS_POPUP = 0x80000000u;
constexpr uint32_t WS_CLIPSIBLINGS = 0x04000000u;
constexpr uint32_t WS_CLIPCHILDREN = 0x02000000u;
constexpr uint32_t WS_CAPTION = 0x00C00000u;
constexpr uint32_t WS_SYSMENU = 0x00080000u;
constexpr uint32_t WS_MINIMIZEBOX = 0x00020000u;

struct Message {
  WindowHandle window = 0;
  uint32_t message = WM_NULL;
  uint64_t wParam = 0;
  int64_t lParam = 0;
};

// WM_GETMINMAXINFO's record (points as x, y pairs).
struct MinMaxInfo {
  int32_t reserved[2];
  int32_t maxSize[2];
  int32_t maxPosition[2];
  int32_t minTrackSize[2];
  int32_t maxTrackSize[2];
};
static_assert(sizeof(MinMaxInfo) == 40);

using WindowProc = int64_t (*)(WindowHandle window, uint32_t message, uint64_t wParam, int64_t lParam);

// Registers a window class; false when the name is already registered.
bool registerClass(const char* name, WindowProc proc);
// Creates a window of a registered class with the client size given (no frame
// is drawn headless), sends WM_CREATE with the creation parameter as lParam
// and returns the handle; 0 for an unknown class.
WindowHandle createWindow(const char* className, const char* title, uint32_t style, uint32_t width, uint32_t height,
                          WindowHandle parent, void* createParam);
// Sends WM_DESTROY to the window's procedure and forgets the window. False for
// an unknown handle.
bool destroyWindow(WindowHandle window);
bool windowExists(WindowHandle window);
// Per-window user data (null for an unknown window).
void setUserData(WindowHandle window, void* data);
void* userData(WindowHandle window);
// Client rectangle of a window (ours or a test's host window); false when no
// such window exists.
bool clientRect(WindowHandle window, int32_t* width, int32_t* height);
// Makes parent the parent of window; false for an unknown window.
bool setParent(WindowHandle window, WindowHandle parent);
WindowHandle parentOf(WindowHandle window);
// Shows the window (records it).
void showWindow(WindowHandle window);
bool windowShown(WindowHandle window);
uint32_t windowStyle(WindowHandle window);
// Registers for device-interface notifications; false when a test refused it.
bool registerDeviceNotification(WindowHandle window);

// The id of a registered message: the same name gives the same id.
uint32_t registerWindowMessage(const char* name);

// Queues a message (any thread); false for a window that does not exist.
// Window 0 is allowed (a thread message).
bool postMessage(WindowHandle window, uint32_t message, uint64_t wParam, int64_t lParam);
// Queues WM_QUIT with the exit code.
void postQuitMessage(int32_t exitCode);
// Copies the oldest message to out, removing it when asked. A SIGINT or
// SIGTERM received since the last peek first queues WM_CLOSE to the newest
// window and then WM_NULL (the close needs a next message to run). False when
// nothing waits.
bool peekMessage(Message* out, bool remove);
// Keyboard translation: counted, nothing to produce headless.
void translateMessage(const Message& message);
// Calls the window's procedure for the message; 0 for a thread message or an
// unknown window.
int64_t dispatchMessage(const Message& message);
// Calls the window's procedure at once.
int64_t sendMessage(WindowHandle window, uint32_t message, uint64_t wParam, int64_t lParam);
// The default procedure: 0 for every message.
int64_t defWindowProc(WindowHandle window, uint32_t message, uint64_t wParam, int64_t lParam);

// ---- test side
// Forgets every class, window, registered message and queued message.
void resetMessages();
// A foreign window (a host) with a client size; returns its handle.
WindowHandle addHostWindow(int32_t width, int32_t height);
// The procedure of a host window records the messages sent to it.
struct SentMessage {
  WindowHandle window;
  uint32_t message;
  uint64_t wParam;
  int64_t lParam;
};
// Messages sent or dispatched to host windows, oldest first (up to 16 kept).
int32_t hostMessages(SentMessage* out, int32_t capacity);
// Whether registerDeviceNotification succeeds (default true).
void setDeviceNotificationWorks(bool works);
uint32_t translateCount();
// Messages queued now.
int32_t queuedCount();

} // namespace Platform::Window
