#include "tools/input_replay/input_replay.h"

#include <cstdio>

#include "platform/window/key_state.h"
#include "platform/window/window.h"
#include "system/app/app_main_base.h"
#include "system/input/input_device.h"
#include "system/input/keyboard.h"
#include "system/input/mouse.h"
#include "system/input/pad.h"
#include "system/proc/dev_test_procs.h"

namespace InputReplay {

namespace {

void append(std::string* out, const char* line) { out->append(line); }

} // namespace

std::string replay(const std::vector<Platform::Input::FrameRecord>& frames, float frameTime) {
  Platform::Input::RecordedInput recorded;
  for (const Platform::Input::FrameRecord& frame : frames) {
    recorded.append(frame);
  }
  Platform::Input::ScopedInput inputScope(&recorded);
  Platform::Window::HeadlessWindow window;
  window.setClientSize(1920, 1080);
  Platform::Window::ScopedWindow windowScope(&window);
  Platform::Window::resetVirtualKeyState();
  Platform::Window::setNumLockOn(true);
  Platform::Window::setForegroundWindow(true);
  appGameInactive = false;
  appFrame.frameScale = frameTime * 60.0f;
  appFrame.frameTime = frameTime;

  // The modules without their threads: the replay polls and updates by hand.
  CSysPad* pad = sysCreatePad();
  pad->stop();
  CSysKeyboard* keyboard = sysCreateKeyboard();
  keyboard->stop();
  CSysMouse* mouse = CSysMouse::getInstance();
  CSysInputDevice* device = sysCreateInputDevice();
  device->stop();
  sysSetKeyboardReadable(true);

  std::string out;
  char line[512];
  for (std::size_t index = 0; index < frames.size(); ++index) {
    if (index > 0) {
      recorded.advance();
    }
    keyboard->pollOnce();
    keyboard->update(frameTime);
    CSysMouseSample sample;
    if (mouse->capture(&sample)) {
      mouse->pushSample(sample);
    }
    mouse->update();
    mouse->publish();
    mouse->updateClicks();
    pad->capture();
    pad->process(frameTime);
    device->update();

    std::snprintf(line, sizeof line, "frame %zu\n", index);
    append(&out, line);
    sysFormatPadState(line, sizeof line, pad->published());
    append(&out, line);
    sysFormatKeyboardState(line, sizeof line, keyboard->published());
    append(&out, line);
    sysFormatMouseState(line, sizeof line, *mouse);
    append(&out, line);
    sysFormatInputDevice(line, sizeof line, device->getCurrentDevice(), device->getPreviousDevice());
    append(&out, line);
  }

  sysDestroyInputDevice();
  CSysMouse::destroyInstance();
  sysDestroyKeyboard();
  sysDestroyPad();
  return out;
}

} // namespace InputReplay
