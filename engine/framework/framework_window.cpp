#include "engine/framework/framework_window.h"

#include "engine/core/tty.h"
#include "engine/framework/application.h"
#include "engine/framework/framework_main.h"
#include "platform/window/window.h"

namespace Radad::PFramework {

using namespace Platform::Window;

WindowHandle mainWindow = 0;
bool windowActive = true;

namespace {

constexpr const char* kClassName = "RadadFrameworkClass";
constexpr int32_t kMaxTrackSize[2] = {7680, 4800};
constexpr uint32_t kConsoleId = 1;

bool g_closeDeferred = false;

void clipCursorToMainWindow() {
  WindowSystem* system = current();
  const Rect rect = system->windowRect();
  system->clipCursor(&rect);
}

} // namespace

bool closeDeferred() { return g_closeDeferred; }

bool takeDeferredClose() {
  const bool deferred = g_closeDeferred;
  g_closeDeferred = false;
  return deferred;
}

int32_t createMainWindow(PFrameworkLoopState* state) {
  registerClass(kClassName, &PWindowWin32Base::windowProc);
  PApplication* app = PApplication::getInstance();
  PApplicationSettings* settings = state->settings;
  uint32_t width = settings->width;
  uint32_t height = settings->height;
  uint32_t style = WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
  if (hostGiven) {
    int32_t hostWidth = 0;
    int32_t hostHeight = 0;
    if (!clientRect(static_cast<WindowHandle>(static_cast<uint32_t>(hostWindow)), &hostWidth, &hostHeight)) {
      hostGiven = false;
    } else {
      if (app != nullptr) {
        app->requestResize(1, 1);
      }
      width = 1;
      height = 1;
      style = WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
    }
  }
  // No frame is drawn headless: the outer size is the client size.
  WindowHandle window;
  if (settings->existingWindow != 0) {
    window = settings->existingWindow;
  } else {
    current()->setClientSize(width, height);
    window = createWindow(kClassName, app != nullptr ? app->m_title : "", style, width, height, 0, state);
  }
  mainWindow = window;
  setUserData(window, state);
  if (!registerDeviceNotification(window)) {
    ttyPrintf(3, "Register device notification failed\n");
  }
  return 0;
}

void PWindowWin32Base::onClose(WindowHandle window, PFrameworkLoopState* state) {
  PApplication* app = PApplication::getInstance();
  if (app != nullptr) {
    app->setCloseRequested(false);
  }
  current()->clipCursor(nullptr);
  if (app != nullptr && app->shutdown() != 0) {
    ttyPrintf(3, "PWindowWin32Base::onClose: An error occurred closing the window on Win32.\n");
  }
  releaseGraphics();
  if (state != nullptr) {
    state->deviceContext = nullptr;
  }
  destroyWindow(window);
}

int64_t PWindowWin32Base::windowProc(WindowHandle window, uint32_t message, uint64_t wParam, int64_t lParam) {
  if (window == 0) {
    return 1;
  }
  const uint32_t hostMessage = registerWindowMessage("RADADMSG_HOSTHWND");
  auto* state = message == WM_CREATE ? reinterpret_cast<PFrameworkLoopState*>(static_cast<intptr_t>(lParam))
                                     : static_cast<PFrameworkLoopState*>(userData(window));
  if (state == nullptr) {
    return defWindowProc(window, message, wParam, lParam);
  }
  PApplication* app = PApplication::getInstance();

  if (message == hostMessage) {
    hostWindow = static_cast<int32_t>(static_cast<uint32_t>(wParam));
    hostGiven = true;
    if (wParam != 0) {
      setParent(window, wParam);
      sendMessage(wParam, registerWindowMessage("RADADMSG_SENDHWND"), window, 0);
    }
  }

  if (app != nullptr && app->m_closeRequested) {
    if (state->inPump) {
      // Inside a wait: the main loop runs the close once the wait is over.
      g_closeDeferred = true;
    } else {
      g_closeDeferred = false;
      onClose(window, state);
      if (message == WM_DESTROY || !windowExists(window)) {
        return 1;
      }
    }
  }

  switch (message) {
  case WM_CREATE:
    mainWindow = window;
    // The icon and the console edit control are the Win32 window's; the
    // headless window has neither.
    if (!state->settings->hidden) {
      showWindow(window);
    }
    return 1;
  case WM_DESTROY:
    postQuitMessage(0);
    if (mainWindow == window) {
      mainWindow = 0;
    }
    return 1;
  case WM_MOVE:
  case WM_EXITSIZEMOVE:
    clipCursorToMainWindow();
    return 1;
  case WM_SIZE:
    if (wParam == SIZE_MINIMIZED) {
      ttyPrintf(2, "WM_SIZE : SIZE_MINIMIZED\n");
      windowActive = false;
      if (app != nullptr) {
        app->setActive(false);
      }
    } else {
      ttyPrintf(2, "WM_SIZE %4dx%4d\n", static_cast<int32_t>(lParam & 0xFFFF),
                static_cast<int32_t>((lParam >> 16) & 0xFFFF));
    }
    return 1;
  case WM_ACTIVATE: {
    const uint32_t state16 = static_cast<uint32_t>(wParam & 0xFFFF);
    if (state16 == WA_ACTIVE || state16 == WA_CLICKACTIVE) {
      windowActive = true;
    } else if (state16 == WA_INACTIVE) {
      windowActive = false;
    }
    if (app != nullptr) {
      app->setActive(windowActive);
    }
    if (state16 == WA_ACTIVE) {
      ttyPrintf(2, "WM_ACTIVATE : WA_ACTIVE\n");
    } else if (state16 == WA_CLICKACTIVE) {
      ttyPrintf(2, "WM_ACTIVATE : WA_CLICKACTIVE\n");
    } else if (state16 == WA_INACTIVE) {
      ttyPrintf(2, "WM_ACTIVATE : WA_INACTIVE\n");
    } else {
      ttyPrintf(2, "WM_ACTIVATE : WA_????\?(%08x)\n", state16);
    }
    return 1;
  }
  case WM_CLOSE:
    if (app != nullptr) {
      app->setCloseRequested(true);
    }
    return 1;
  case WM_ERASEBKGND:
    return 1;
  case WM_GETMINMAXINFO:
    if (lParam != 0) {
      auto* info = reinterpret_cast<MinMaxInfo*>(static_cast<intptr_t>(lParam));
      info->maxSize[0] = kMaxTrackSize[0];
      info->maxSize[1] = kMaxTrackSize[1];
      info->maxTrackSize[0] = kMaxTrackSize[0];
      info->maxTrackSize[1] = kMaxTrackSize[1];
    }
    return 1;
  case WM_DEVICECHANGE:
    if (wParam == DBT_DEVICEARRIVAL) {
      inputDeviceRescanRequested = true;
    }
    return 1;
  case WM_DISPLAYCHANGE:
  case WM_DPICHANGED:
    if (app != nullptr) {
      app->onDisplayChange();
    }
    return 1;
  case WM_SYSKEYDOWN:
    if (wParam == VK_F10) {
      return 1; // no system menu from F10
    }
    return defWindowProc(window, message, wParam, lParam);
  case WM_COMMAND:
    if ((wParam & 0xFFFF) == kConsoleId && ((wParam >> 16) & 0xFFFF) == EN_UPDATE && app != nullptr &&
        app->isConsoleEnabled()) {
      app->onConsoleTextChanged();
    }
    return 1;
  default:
    return defWindowProc(window, message, wParam, lParam);
  }
}

} // namespace Radad::PFramework
