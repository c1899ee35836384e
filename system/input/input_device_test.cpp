#include "system/input/input_device.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/framework/input_device.h"
#include "system/app/app_hooks.h"
#include "system/input/input_hooks.h"
#include "system/input/input_test_support.h"

namespace {
using namespace Platform::Input;

// Runs whole frames through the installed update with every module created.
class InputDeviceTest : public ::testing::Test {
protected:
  void SetUp() override {
    sysStartInput();
    CSysKeyboard::instance()->stop(); // polled by hand
    device = CSysInputDevice::instance();
  }
  void frame() {
    CSysKeyboard::instance()->pollOnce();
    sysUpdateInput();
  }
  void padButtons(uint32_t buttons, uint8_t lx = 128) {
    PadSnapshot pad;
    pad.connected = true;
    pad.buttons = buttons;
    pad.leftX = lx;
    modules.input().setPad(0, pad);
  }

  InputModulesScope modules;
  CSysInputDevice* device = nullptr;
};

TEST_F(InputDeviceTest, PadSelectsPadKeyboardWins) {
  frame();
  EXPECT_EQ(device->getCurrentDevice(), 0);
  padButtons(kPadCross);
  frame();
  EXPECT_EQ(device->getCurrentDevice(), 1);
  EXPECT_EQ(device->getPreviousDevice(), 0);
  modules.input().setKey(Radad::PFramework::keyCodeOfChannel(Key_A), true);
  frame();
  EXPECT_EQ(device->getCurrentDevice(), 0);
}

TEST_F(InputDeviceTest, StickOutsideDeadzoneSelectsPadAndNoInputKeepsIt) {
  padButtons(0, 128 + 70);
  frame();
  EXPECT_EQ(device->getCurrentDevice(), 1);
  padButtons(0, 128);
  frame();
  frame();
  EXPECT_EQ(device->getCurrentDevice(), 1);
  EXPECT_EQ(device->getPreviousDevice(), 1);
  padButtons(0, 128 + 30); // inside the deadzone
  frame();
  EXPECT_EQ(device->getCurrentDevice(), 1);
}

TEST_F(InputDeviceTest, ProgramCursorMoveDoesNotSelectKeyboardButMouseMoveDoes) {
  padButtons(kPadCross);
  frame();
  padButtons(0);
  frame();
  ASSERT_EQ(device->getCurrentDevice(), 1);
  CSysMouse::getInstance()->setCursorPos(100.0f, 100.0f);
  frame();
  EXPECT_EQ(device->getCurrentDevice(), 1);
  modules.input().setMousePosition(400, 400);
  frame();
  EXPECT_EQ(device->getCurrentDevice(), 0);
}

TEST_F(InputDeviceTest, PadUseHidesCursorAtOnce) {
  modules.input().setMousePosition(400, 400);
  frame();
  ASSERT_TRUE(CSysMouse::getInstance()->isCursorShown());
  padButtons(kPadCross);
  frame();
  frame();
  EXPECT_FALSE(CSysMouse::getInstance()->isCursorShown());
}

// A recorded stream through the whole frame update: pad, idle, keyboard, idle.
TEST(InputDeviceRecorded, FollowsAScriptedStream) {
  InputModulesScope modules;
  RecordedInput recorded;
  ScopedInput scope(&recorded);
  FrameRecord idle;
  idle.pads[0].connected = true;
  FrameRecord pad = idle;
  pad.pads[0].buttons = kPadCircle;
  FrameRecord key = idle;
  key.keyboard.keys[Scan::kEnter] = 0x80;
  for (const FrameRecord* frame : {&idle, &pad, &idle, &key, &idle})
    recorded.append(*frame);

  sysStartInput();
  CSysKeyboard* keyboard = CSysKeyboard::instance();
  keyboard->stop(); // polled by hand, one poll per frame
  std::vector<int32_t> devices;
  std::vector<uint32_t> padHeld;
  do {
    keyboard->pollOnce();
    sysUpdateInput();
    devices.push_back(CSysInputDevice::instance()->getCurrentDevice());
    padHeld.push_back(CSysPad::instance()->published().held);
  } while (recorded.advance());
  EXPECT_EQ(devices, (std::vector<int32_t>{0, 1, 1, 0, 0}));
  // Enter merges into Cross outside the listed procs (no proc runs here).
  EXPECT_EQ(padHeld, (std::vector<uint32_t>{0, kPadCircle, 0, kPadCross, 0}));
}

TEST(InputHooks, InstallFillsApplicationHooks) {
  sysAppHooks saved = sysGetAppHooks();
  sysInstallInputHooks();
  EXPECT_EQ(sysGetAppHooks().startInput, &sysStartInput);
  EXPECT_EQ(sysGetAppHooks().updateInput, &sysUpdateInput);
  EXPECT_EQ(sysGetAppHooks().stopInput, &sysStopInput);
  sysGetAppHooks() = saved;
}

TEST(InputHooks, StartAndStopRunTheFourThreads) {
  InputModulesScope modules;
  sysStartInput();
  EXPECT_STREQ(CSysPad::instance()->name(), "PadRead");
  EXPECT_STREQ(CSysKeyboard::instance()->name(), "KbRead");
  EXPECT_STREQ(CSysMouse::getInstance()->name(), "MouseRead");
  EXPECT_STREQ(CSysInputDevice::instance()->name(), "KbInputDevice");
  EXPECT_TRUE(CSysPad::instance()->mutex().isValid());
  sysStopInput();
  EXPECT_EQ(CSysPad::instance(), nullptr);
  EXPECT_EQ(CSysKeyboard::instance(), nullptr);
  EXPECT_EQ(CSysInputDevice::instance(), nullptr);
}
} // namespace
