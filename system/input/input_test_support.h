// Helpers shared by the input tests: fresh modules per test, without threads.
#pragma once

#include "engine/framework/input_device.h"
#include "platform/input/input.h"
#include "platform/window/key_state.h"
#include "system/app/app_main_base.h"
#include "system/input/input_device.h"
#include "system/input/keyboard.h"
#include "system/input/mouse.h"
#include "system/input/pad.h"

// Installs a fresh virtual input and the platform's mouse and keyboard devices
// for the test and creates the module singletons the test asks for; destroys
// them afterwards.
class InputModulesScope {
public:
  InputModulesScope() : m_scope(&m_input) {
    Platform::Window::resetVirtualKeyState();
    Platform::Window::setNumLockOn(true);
    Platform::Window::setForegroundWindow(true);
    appGameInactive = false;
    appFrame.frameScale = 1.0f;
    Radad::PFramework::createDevices();
  }
  ~InputModulesScope() {
    sysDestroyInputDevice();
    sysDestroyPad();
    sysDestroyKeyboard();
    CSysMouse::destroyInstance();
    sysSetPadDecideQuery(nullptr);
    Radad::PFramework::destroyDevices();
  }
  Platform::Input::VirtualInput& input() { return m_input; }

private:
  Platform::Input::VirtualInput m_input;
  Platform::Input::ScopedInput m_scope;
};
