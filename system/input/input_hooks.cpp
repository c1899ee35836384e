#include "system/input/input_hooks.h"

#include <cstdint>

#include "platform/os/os.h"
#include "system/app/app_hooks.h"
#include "system/app/app_main_base.h"
#include "system/input/input_action.h"
#include "system/input/input_device.h"
#include "system/input/keyboard.h"
#include "system/input/mouse.h"
#include "system/input/pad.h"
#include "system/platform_services/store_platform.h"

namespace {
int64_t g_lastKeyboardTicks = 0;
int64_t g_lastPadTicks = 0;

// Seconds since the previous reading of the same counter (0 the first time).
float secondsSince(int64_t& last) {
  int64_t now = Platform::Os::queryPerformanceCounter();
  float seconds = last != 0 ? static_cast<float>(static_cast<double>(now - last) / 1.0e7) : 0.0f;
  last = now;
  return seconds;
}
} // namespace

void sysStartInput() {
  sysCreatePad();
  sysCreateKeyboard();
  CSysMouse::getInstance()->start();
  sysCreateInputDevice();
  g_lastKeyboardTicks = g_lastPadTicks = 0;
}

void sysUpdateInput() {
  sysSetKeyboardReadable(!appGameInactive && !platformOverlayShown());
  if (CSysKeyboard* keyboard = CSysKeyboard::instance()) {
    keyboard->mutex().lock();
    keyboard->update(secondsSince(g_lastKeyboardTicks));
    keyboard->mutex().unlock();
  }
  CSysMouse* mouse = CSysMouse::getInstance();
  CSysMouseSample sample;
  if (mouse->capture(&sample))
    mouse->pushSample(sample);
  mouse->mutex().lock();
  mouse->update();
  mouse->publish();
  mouse->updateClicks();
  mouse->mutex().unlock();
  if (CSysPad* pad = CSysPad::instance()) {
    pad->capture();
    pad->mutex().lock();
    pad->process(secondsSince(g_lastPadTicks));
    pad->mutex().unlock();
  }
  if (CSysInputDevice* device = CSysInputDevice::instance()) {
    device->mutex().lock();
    device->update();
    device->mutex().unlock();
  }
  // The action states follow the pad and the current device of this frame.
  if (CSysInputAction* actions = CSysInputAction::instance()) {
    actions->update();
  }
}

void sysStopInput() {
  sysDestroyPad();
  sysDestroyKeyboard();
  CSysMouse::destroyInstance();
  sysDestroyInputDevice();
}

void sysInstallInputHooks() {
  sysAppHooks& hooks = sysGetAppHooks();
  hooks.startInput = sysStartInput;
  hooks.updateInput = sysUpdateInput;
  hooks.stopInput = sysStopInput;
}
