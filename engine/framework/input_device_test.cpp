#include "engine/framework/input_device.h"

#include <gtest/gtest.h>

#include "platform/input/input.h"

namespace {
using namespace Radad;

TEST(EngineInputDevices, ListedByTypeAndIndex) {
  EXPECT_NE(findInputDevice(kInputDeviceKeyboard, 0), nullptr);
  EXPECT_NE(findInputDevice(kInputDeviceMouse, 0), nullptr);
  for (int32_t i = 1; i < kMaxKeyboardDevices; ++i)
    EXPECT_EQ(findInputDevice(kInputDeviceKeyboard, i), nullptr);
  for (int32_t i = 1; i < kMaxMouseDevices; ++i)
    EXPECT_EQ(findInputDevice(kInputDeviceMouse, i), nullptr);
  EXPECT_EQ(findInputDevice(kInputDeviceKeyboard, -1), nullptr);
  EXPECT_EQ(findInputDevice(static_cast<PInputDeviceType>(5), 0), nullptr);
}

TEST(EngineInputDevices, KeyCodesReadDistinctScanCodes) {
  bool seen[256] = {};
  for (int32_t code = kFirstKeyCode; code < kLastKeyCode; ++code) {
    uint8_t scan = scanCodeOfKey(code);
    ASSERT_NE(scan, 0) << code;
    EXPECT_FALSE(seen[scan]) << code;
    seen[scan] = true;
  }
  EXPECT_EQ(scanCodeOfKey(29), 0);
  EXPECT_EQ(scanCodeOfKey(kLastKeyCode), 0); // the accent-grave key is never read
}

TEST(EngineInputDevices, ReadTheVirtualDevices) {
  Platform::Input::VirtualInput input;
  Platform::Input::ScopedInput scope(&input);
  PInputDevice* keyboard = findInputDevice(kInputDeviceKeyboard, 0);
  PInputDevice* mouse = findInputDevice(kInputDeviceMouse, 0);

  struct KeyCase {
    int32_t code;
    uint8_t scan;
  } keys[] = {{30, Platform::Input::Scan::kA}, {79, Platform::Input::Scan::kEnter},
              {95, Platform::Input::Scan::kUp}, {110, Platform::Input::Scan::kNumpad8},
              {124, Platform::Input::Scan::kRightAlt}};
  for (const KeyCase& key : keys) {
    EXPECT_FALSE(keyboard->isKeyDown(key.code));
    input.setKey(key.scan, true);
    EXPECT_TRUE(keyboard->isKeyDown(key.code)) << key.code;
    EXPECT_FALSE(mouse->isKeyDown(key.code));
    input.setKey(key.scan, false);
  }

  input.setMouseButton(0, true);
  input.setMouseButton(7, true);
  EXPECT_TRUE(mouse->isButtonDown(11));
  EXPECT_TRUE(mouse->isButtonDown(18));
  EXPECT_FALSE(mouse->isButtonDown(12));
  EXPECT_FALSE(mouse->isButtonDown(10));
  EXPECT_FALSE(keyboard->isButtonDown(11));
  input.setMousePosition(321, 654);
  input.setMouseWheel(3.0f);
  EXPECT_FLOAT_EQ(mouse->axis(1), 321.0f);
  EXPECT_FLOAT_EQ(mouse->axis(2), 654.0f);
  EXPECT_FLOAT_EQ(mouse->axis(3), 3.0f);
  EXPECT_FLOAT_EQ(mouse->axis(4), 0.0f);

  EXPECT_TRUE(mouse->isConnected());
  input.setMouseConnected(false);
  EXPECT_FALSE(mouse->isConnected());
  input.setKeyboardConnected(false);
  EXPECT_FALSE(keyboard->isConnected());
}
} // namespace
