#include "system/input/mouse.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/window/window.h"
#include "system/input/input_test_support.h"

namespace {
// The headless window's client area is 1280 x 720: 1.5 game units per pixel.
class MouseTest : public ::testing::Test {
protected:
  MouseTest() : windowScope(&window) {}
  // One frame as the application runs it.
  void frame() {
    CSysMouseSample sample;
    if (mouse->capture(&sample))
      mouse->pushSample(sample);
    mouse->update();
    mouse->publish();
    mouse->updateClicks();
  }
  void moveTo(int32_t px, int32_t py) { modules.input().setMousePosition(px, py); }
  // Platform buttons come left, right, middle; engine buttons left, middle, right.
  void button(int32_t b, bool down) { modules.input().setMouseButton(b, down); }
  static constexpr int32_t kPlatformRight = 1, kPlatformMiddle = 2;

  InputModulesScope modules;
  Platform::Window::HeadlessWindow window;
  Platform::Window::ScopedWindow windowScope;
  CSysMouse* mouse = CSysMouse::getInstance();
};

TEST_F(MouseTest, CaptureScalesToGameScreen) {
  moveTo(640, 360);
  modules.input().setMouseWheel(2.0f);
  button(0, true);
  button(7, true);
  frame();
  EXPECT_FLOAT_EQ(mouse->getX(), 960.0f);
  EXPECT_FLOAT_EQ(mouse->getY(), 540.0f);
  EXPECT_FLOAT_EQ(mouse->published().wheel, 2.0f);
  EXPECT_EQ(mouse->published().held, 0x81u);
  mouse->setScreen1610(true);
  frame();
  EXPECT_FLOAT_EQ(mouse->getY(), 600.0f);
}

// Samples follow the engine's button numbers: bit 1 is the middle button, bit 2 the right.
TEST_F(MouseTest, ButtonBitsFollowTheEngineButtons) {
  struct Case {
    int32_t platformButton;
    uint32_t held;
  } cases[] = {{0, 0x1}, {kPlatformRight, 0x4}, {kPlatformMiddle, 0x2}, {3, 0x8}, {7, 0x80}};
  for (const Case& c : cases) {
    button(c.platformButton, true);
    CSysMouseSample sample;
    ASSERT_TRUE(mouse->capture(&sample));
    EXPECT_EQ(c.held, sample.buttons) << c.platformButton;
    button(c.platformButton, false);
  }
}

TEST_F(MouseTest, MinimisedWindowGivesNoSample) {
  moveTo(100, 100);
  frame();
  float x = mouse->getX();
  window.setClientSize(0, 0);
  moveTo(200, 200);
  CSysMouseSample sample;
  EXPECT_FALSE(mouse->capture(&sample));
  frame();
  EXPECT_TRUE(std::isfinite(mouse->getX()));
  EXPECT_FLOAT_EQ(mouse->getX(), x); // the state is kept
}

TEST_F(MouseTest, DisconnectedDeviceIsForgotten) {
  modules.input().setMouseConnected(false);
  CSysMouseSample sample;
  EXPECT_FALSE(mouse->capture(&sample));
  modules.input().setMouseConnected(true);
  EXPECT_TRUE(mouse->capture(&sample));
}

TEST_F(MouseTest, RepeatCountsFrames) {
  frame(); // the first state after start has no previous one to show a press against
  button(0, true);
  int repeats = 0;
  int firstRepeatAfterPress = -1;
  for (int f = 0; f < 30; ++f) {
    frame();
    if (mouse->published().repeat & 1u) {
      ++repeats;
      if (f > 0 && firstRepeatAfterPress < 0)
        firstRepeatAfterPress = f;
    }
  }
  EXPECT_EQ(firstRepeatAfterPress, 21); // 20 frames of delay counted down, then repeat
  EXPECT_EQ(repeats, 3);                // frame 0, 21, 26
}

TEST_F(MouseTest, ClickDoubleClickAndDrag) {
  moveTo(100, 100);
  frame();
  button(0, true);
  frame();
  button(0, false);
  frame();
  EXPECT_TRUE(mouse->isClicked(0));
  EXPECT_FALSE(mouse->isDoubleClicked(0));
  frame();
  EXPECT_FALSE(mouse->isClicked(0));
  button(0, true);
  frame();
  button(0, false);
  frame();
  EXPECT_TRUE(mouse->isDoubleClicked(0));

  // Held beyond the 30-frame hold window: no click.
  for (int i = 0; i < 40; ++i)
    frame();
  button(kPlatformMiddle, true);
  for (int i = 0; i < 31; ++i)
    frame();
  button(kPlatformMiddle, false);
  frame();
  EXPECT_FALSE(mouse->isClicked(1));

  // Drag: 2 pixels (3 units) moves beyond the threshold, 1 pixel (1.5) does not.
  button(kPlatformRight, true);
  frame();
  moveTo(101, 100);
  frame();
  EXPECT_FALSE(mouse->isDragging(2));
  moveTo(102, 100);
  frame();
  EXPECT_TRUE(mouse->isDragging(2));
  button(kPlatformRight, false);
  frame();
  EXPECT_FALSE(mouse->isDragging(2));
}

TEST_F(MouseTest, ButtonsIgnoredWhileInputLayerLocked) {
  frame();
  pushInputLayer();
  button(0, true);
  frame();
  EXPECT_FALSE(mouse->isUsed());
  button(0, false);
  frame();
  EXPECT_FALSE(mouse->isClicked(0));
  popInputLayer();
}

TEST_F(MouseTest, IdleCursorHidesAndMovementShowsIt) {
  moveTo(300, 300);
  frame();
  EXPECT_TRUE(mouse->isCursorShown());
  for (int i = 0; i < 121; ++i)
    frame();
  EXPECT_FALSE(mouse->isCursorShown());
  EXPECT_LT(window.cursorDisplayCount(), 0);
  moveTo(310, 300);
  frame();
  EXPECT_TRUE(mouse->isCursorShown());
  EXPECT_GE(window.cursorDisplayCount(), 0);
}

TEST_F(MouseTest, CursorOutsideScreenOrWindowBehindIsShown) {
  moveTo(300, 300);
  for (int i = 0; i < 130; ++i)
    frame();
  ASSERT_FALSE(mouse->isCursorShown());
  Platform::Window::setForegroundWindow(false);
  EXPECT_FALSE(mouse->isCursorInScreen());
  frame();
  EXPECT_TRUE(mouse->isCursorShown());
  Platform::Window::setForegroundWindow(true);
  moveTo(-5, 300);
  frame();
  EXPECT_FALSE(mouse->isCursorInScreen());
  EXPECT_TRUE(mouse->isCursorShown());
}

TEST_F(MouseTest, SetCursorPosMovesTheCursorAndMarksIt) {
  frame();
  mouse->setCursorPos(960.0f, 540.0f);
  EXPECT_TRUE(mouse->isMovedByProgram());
  frame();
  EXPECT_FLOAT_EQ(mouse->getX(), 960.0f);
  EXPECT_FLOAT_EQ(mouse->getY(), 540.0f);
}
} // namespace
