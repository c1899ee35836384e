#include "platform/window/key_state.h"

#include <gtest/gtest.h>

namespace {
using namespace Platform::Window;

TEST(KeyState, DownBitAndCapsToggleAreSeparate) {
  resetVirtualKeyState();
  setVirtualKeyDown(kVkCapital, true);
  setCapsLockOn(true);
  setVirtualKeyDown(kVkShift, true);
  uint8_t keys[256];
  getVirtualKeyState(keys);
  EXPECT_EQ(keys[kVkCapital], 0x81);
  EXPECT_EQ(keys[kVkShift], 0x80);
  setVirtualKeyDown(kVkCapital, false);
  getVirtualKeyState(keys);
  EXPECT_EQ(keys[kVkCapital], 0x01); // released, still toggled on
  resetVirtualKeyState();
  getVirtualKeyState(keys);
  EXPECT_EQ(keys[kVkCapital], 0);
  EXPECT_EQ(keys[kVkShift], 0);
}

TEST(KeyState, LayoutNumLockAndForeground) {
  EXPECT_EQ(keyboardLayoutId(), 0x0409u);
  setKeyboardLayoutId(0x040C);
  EXPECT_EQ(keyboardLayoutId(), 0x040Cu);
  setKeyboardLayoutId(0x0409);
  EXPECT_TRUE(numLockOn());
  setNumLockOn(false);
  EXPECT_FALSE(numLockOn());
  setNumLockOn(true);
  EXPECT_TRUE(isForegroundWindow());
  setForegroundWindow(false);
  EXPECT_FALSE(isForegroundWindow());
  setForegroundWindow(true);
}
} // namespace
