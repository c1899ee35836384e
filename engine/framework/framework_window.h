// The framework's main window ("RadadFrameworkClass") and its procedure:
// activation and minimising feed the application's active state, closing
// shuts the application down and releases the graphics before the window is
// destroyed, a device arrival asks the driver for a device rescan, and the
// cursor stays clipped to the window. A hosting window embeds it through the
// registered messages "RADADMSG_HOSTHWND" and "RADADMSG_SENDHWND".
//
// Closing is two-phase: WM_CLOSE only raises the application's close request;
// the next message of any kind runs the close handling. While a pump hook runs
// (inside the device-context lock's or endFrame's wait) the procedure only
// records the close, and the main loop runs it once the wait is over, so the
// shutdown never tears down what an interrupted resize or endFrame still uses.
// Main thread only.
#pragma once

#include <cstdint>

#include "platform/window/messages.h"

namespace Radad::PFramework {

struct PFrameworkLoopState;

// The main window (0 before createMainWindow or after it was destroyed).
extern Platform::Window::WindowHandle mainWindow;
// The window's active flag (initially true).
extern bool windowActive;

// Registers the class and creates the window (or adopts the settings'
// existingWindow), hosted in hostWindow when hostGiven; 0 in every case.
int32_t createMainWindow(PFrameworkLoopState* state);

class PWindowWin32Base {
public:
  // The window procedure.
  static int64_t windowProc(Platform::Window::WindowHandle window, uint32_t message, uint64_t wParam, int64_t lParam);
  // The close handling: clears the request, releases the cursor clip, shuts
  // the application down, releases the graphics, destroys the window.
  static void onClose(Platform::Window::WindowHandle window, PFrameworkLoopState* state);
};

// Whether a close was recorded inside a pump hook and still waits for the
// main loop; takeDeferredClose clears it.
bool closeDeferred();
bool takeDeferredClose();

} // namespace Radad::PFramework
