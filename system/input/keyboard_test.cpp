#include "system/input/keyboard.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/framework/input_device.h"
#include "platform/os/os.h"
#include "system/input/input_test_support.h"

namespace {
constexpr float kFrame = 1.0f / 60.0f;

class KeyboardTest : public ::testing::Test {
protected:
  void SetUp() override {
    keyboard->stop();        // polled by hand here
    keyboard->update(kFrame); // one idle frame: the first state has no previous one
  }
  // Presses or releases an engine key on the virtual keyboard.
  void setKey(int32_t code, bool down) { modules.input().setKey(Radad::PFramework::keyCodeOfChannel(code), down); }
  // One poll, then the frame update.
  void frame(float dt = kFrame) {
    keyboard->pollOnce();
    keyboard->update(dt);
  }

  InputModulesScope modules;
  CSysKeyboard* keyboard = sysCreateKeyboard();
};

TEST_F(KeyboardTest, PollReadsEngineKeysIntoBits) {
  setKey(Key_A, true);
  setKey(Key_Right_Alt, true);
  frame();
  EXPECT_TRUE(getKeyState(1, Key_A));
  EXPECT_TRUE(getKeyState(3, Key_A));
  EXPECT_TRUE(getKeyState(2, Key_A));
  EXPECT_TRUE(getKeyState(1, Key_Right_Alt));
  EXPECT_FALSE(getKeyState(1, Key_Z));
  EXPECT_TRUE(getKeyState(0, Key_Z));
  EXPECT_FALSE(getKeyState(1, Key_AccentGrave));
  EXPECT_FALSE(getKeyState(1, 29));
  EXPECT_FALSE(getKeyState(1, 126));
  EXPECT_FALSE(getKeyState(5, Key_A));
  setKey(Key_A, false);
  frame();
  EXPECT_TRUE(getKeyState(4, Key_A));
  EXPECT_FALSE(getKeyState(1, Key_A));
}

TEST_F(KeyboardTest, NothingReadWhileWindowInactiveOrDisconnected) {
  setKey((Key_A + 1), true);
  sysSetKeyboardReadable(false);
  frame();
  sysSetKeyboardReadable(true);
  EXPECT_FALSE(getKeyState(1, (Key_A + 1)));
  modules.input().setKeyboardConnected(false);
  frame();
  EXPECT_FALSE(getKeyState(1, (Key_A + 1)));
  modules.input().setKeyboardConnected(true);
  frame();
  EXPECT_TRUE(getKeyState(3, (Key_A + 1)));
}

TEST_F(KeyboardTest, NumLockOffHidesKeypad) {
  setKey(Key_Numpad_8, true);
  Platform::Window::setNumLockOn(false);
  frame();
  EXPECT_FALSE(getKeyState(1, Key_Numpad_8));
  Platform::Window::setNumLockOn(true);
  frame();
  EXPECT_TRUE(getKeyState(1, Key_Numpad_8));
}

TEST_F(KeyboardTest, AltGrAndAltEnter) {
  setKey(Key_Left_Control, true);
  setKey(Key_Right_Alt, true);
  frame();
  EXPECT_FALSE(getKeyState(1, Key_Left_Control));
  EXPECT_FALSE(getKeyState(1, Key_Right_Alt));
  setKey(Key_Left_Control, false);
  setKey(Key_Right_Alt, false);
  frame();

  setKey(Key_Left_Alt, true);
  setKey(Key_Enter, true);
  frame();
  EXPECT_TRUE(getKeyState(1, Key_Enter));
  EXPECT_FALSE(getKeyState(3, Key_Enter));
}

TEST_F(KeyboardTest, RepeatFollowsTimeNotSampleCount) {
  // Three samples per frame must not advance the timer three times.
  frame(); // the first state after start has no previous one to show a press against
  setKey(Key_Space, true);
  std::vector<int> repeats;
  for (int f = 0; f < 40; ++f) {
    keyboard->pollOnce();
    keyboard->pollOnce();
    keyboard->pollOnce();
    keyboard->update(kFrame);
    if (getKeyState(2, Key_Space))
      repeats.push_back(f);
  }
  ASSERT_GE(repeats.size(), 3u);
  EXPECT_EQ(repeats[0], 0);
  EXPECT_GE(repeats[1], 20);
  EXPECT_LE(repeats[1], 22);
  EXPECT_NEAR(repeats[2] - repeats[1], 5, 1);
}

TEST_F(KeyboardTest, FrameWithoutSampleKeepsKeysHeld) {
  setKey(Key_Up, true);
  frame();
  keyboard->update(kFrame); // no poll arrived
  EXPECT_TRUE(getKeyState(1, Key_Up));
  EXPECT_FALSE(getKeyState(3, Key_Up));
  EXPECT_FALSE(getKeyState(4, Key_Up));
}

TEST_F(KeyboardTest, CopiesOfPublishedSets) {
  setKey(Key_A, true);
  frame();
  uint32_t out[4] = {9, 9, 9, 9};
  ASSERT_TRUE(sysCopyKeyboardHeld(out));
  EXPECT_EQ(out[0], 1u);
  EXPECT_EQ(out[3], 0u);
  ASSERT_TRUE(sysCopyKeyboardPressed(out));
  EXPECT_EQ(out[0], 1u);
  ASSERT_TRUE(sysCopyKeyboardReleased(out));
  EXPECT_EQ(out[0], 0u);
  EXPECT_FALSE(sysCopyKeyboardRepeat(nullptr));
}

TEST(KeyboardAbsent, QueriesFailWithoutKeyboard) {
  uint32_t out[4];
  EXPECT_FALSE(getKeyState(1, Key_A));
  EXPECT_FALSE(sysCopyKeyboardHeld(out));
}

// "KbRead" polls from its own thread while the main thread drains; the handshake
// is the poll counter.
TEST(KeyboardThread, PollsWhileMainThreadDrains) {
  InputModulesScope modules;
  modules.input().setKey(Radad::PFramework::keyCodeOfChannel((Key_A + 2)), true);
  CSysKeyboard* keyboard = sysCreateKeyboard();
  ASSERT_TRUE(keyboard->isStarted());
  uint32_t start = keyboard->pollCount();
  bool seen = false;
  while (!seen) {
    while (keyboard->pollCount() < start + 1)
      Platform::Os::yieldThread();
    start = keyboard->pollCount();
    keyboard->mutex().lock();
    keyboard->update(kFrame);
    keyboard->mutex().unlock();
    seen = getKeyState(1, (Key_A + 2));
  }
  EXPECT_TRUE(seen);
  keyboard->stop();
  EXPECT_TRUE(keyboard->isFinished() || !keyboard->isStarted());
}
// "KbRead" looks the keyboard up in the engine's device list while the main
// thread adds and destroys the game's pads (run under the thread sanitizer too).
TEST(KeyboardThread, FindsTheKeyboardWhileTheMainThreadLinksPads) {
  InputModulesScope modules;
  modules.input().setKey(Radad::PFramework::keyCodeOfChannel(Key_A + 3), true);
  CSysKeyboard* keyboard = sysCreateKeyboard();
  ASSERT_TRUE(keyboard->isStarted());
  const uint32_t start = keyboard->pollCount();
  bool seen = false;
  while (!seen || keyboard->pollCount() < start + 3) {
    Radad::PFramework::PInputDevicePad* pads[3];
    for (auto*& pad : pads) {
      pad = new Radad::PFramework::PInputDevicePad;
      pad->link();
    }
    for (auto* pad : pads)
      delete pad;
    keyboard->mutex().lock();
    keyboard->update(kFrame);
    keyboard->mutex().unlock();
    seen = seen || getKeyState(1, Key_A + 3);
    Platform::Os::yieldThread();
  }
  EXPECT_TRUE(seen);
  keyboard->stop();
}
} // namespace
