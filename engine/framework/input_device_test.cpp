#include "engine/framework/input_device.h"

#include <gtest/gtest.h>

#include "platform/input/input.h"

namespace {
using namespace Radad;
using namespace Radad::PFramework;

TEST(EngineInputDevices, KeyChannelsReadDistinctKeyCodes) {
  bool seen[256] = {};
  for (uint32_t channel = kFirstKeyChannel; channel <= kLastKeyChannel; ++channel) {
    uint8_t code = keyCodeOfChannel(channel);
    ASSERT_NE(code, 0) << channel;
    EXPECT_FALSE(seen[code]) << channel;
    seen[code] = true;
  }
  EXPECT_EQ(keyCodeOfChannel(29), 0);
  EXPECT_EQ(keyCodeOfChannel(kLastKeyChannel + 1), 0);
}

// The live queries the game's input threads use read the platform devices
// now, without an update.
TEST(EngineInputDevices, LiveQueriesReadTheVirtualDevices) {
  Platform::Input::VirtualInput input;
  Platform::Input::ScopedInput scope(&input);
  destroyDevices();
  ASSERT_EQ(kResultOk, createDevices());
  auto* keyboard = static_cast<PInputDeviceKeyboard*>(findDevice(kDeviceKeyboard, 0));
  auto* mouse = static_cast<PInputDeviceMouse*>(findDevice(kDeviceMouse, 0));
  ASSERT_NE(nullptr, keyboard);
  ASSERT_NE(nullptr, mouse);
  for (int32_t i = 1; i < kMaxKeyboardDevices; ++i)
    EXPECT_EQ(nullptr, findDevice(kDeviceKeyboard, i));
  for (int32_t i = 1; i < kMaxMouseDevices; ++i)
    EXPECT_EQ(nullptr, findDevice(kDeviceMouse, i));

  struct KeyCase {
    uint32_t channel;
    uint8_t code;
  } keys[] = {{30, Platform::Input::Scan::kA},        {79, Platform::Input::Scan::kEnter},
              {95, Platform::Input::Scan::kUp},       {110, Platform::Input::Scan::kNumpad8},
              {124, Platform::Input::Scan::kRightAlt}};
  for (const KeyCase& key : keys) {
    EXPECT_FALSE(keyboard->isKeyDown(key.channel));
    input.setKey(key.code, true);
    EXPECT_TRUE(keyboard->isKeyDown(key.channel)) << key.channel;
    EXPECT_EQ(0, keyboard->rawState(key.channel)) << "no update ran";
    input.setKey(key.code, false);
  }
  EXPECT_FALSE(keyboard->isKeyDown(29));
  EXPECT_FALSE(keyboard->isKeyDown(126));

  // Platform left, right, middle are engine channels 11, 13, 12.
  struct ButtonCase {
    int32_t platform;
    uint32_t channel;
  } buttons[] = {{0, 11}, {1, 13}, {2, 12}, {7, 18}};
  for (const ButtonCase& b : buttons) {
    input.setMouseButton(b.platform, true);
    for (uint32_t channel = 10; channel <= 19; ++channel)
      EXPECT_EQ(channel == b.channel, mouse->isButtonDown(channel)) << b.platform << " " << channel;
    input.setMouseButton(b.platform, false);
  }
  input.setMousePosition(321, 654);
  input.setMouseWheel(3.0f);
  EXPECT_FLOAT_EQ(mouse->cursorAxis(1), 321.0f);
  EXPECT_FLOAT_EQ(mouse->cursorAxis(2), 654.0f);
  EXPECT_FLOAT_EQ(mouse->cursorAxis(3), 3.0f);
  EXPECT_FLOAT_EQ(mouse->cursorAxis(4), 0.0f);

  EXPECT_TRUE(mouse->isConnected());
  EXPECT_TRUE(keyboard->isConnected());
  input.setMouseConnected(false);
  EXPECT_FALSE(mouse->isConnected());
  input.setKeyboardConnected(false);
  EXPECT_FALSE(keyboard->isConnected());
  PInputDevicePad pad;
  EXPECT_TRUE(pad.isConnected());
  destroyDevices();
}
} // namespace
