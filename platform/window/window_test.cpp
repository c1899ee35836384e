#include "platform/window/window.h"

#include <gtest/gtest.h>

#include <csignal>

namespace Platform::Window {
namespace {

// A hook shaped like the application's: Alt+Enter (fresh press, Alt held) is
// swallowed while enabled, Alt itself always, the rest passes on.
bool g_altEnterEnabled = true;
int32_t g_toggles = 0;

int32_t testHook(int32_t code, uint32_t virtualKey, uint32_t keyFlags) {
  if (code != kHookAction) {
    return callNextHook(code, virtualKey, keyFlags);
  }
  if (g_altEnterEnabled && virtualKey == kKeyReturn && (keyFlags & kKeyFlagAltDown) != 0 &&
      (keyFlags & kKeyFlagPreviousDown) == 0) {
    ++g_toggles;
    return 1;
  }
  if (virtualKey == kKeyMenu) {
    return 1;
  }
  return callNextHook(code, virtualKey, keyFlags);
}

TEST(HeadlessWindowTest, KeysReachTheHookAndOnlyUnswallowedOnesReachTheWindow) {
  struct Case {
    const char* what;
    bool altEnterEnabled;
    int32_t code;
    uint32_t key;
    uint32_t flags;
    int32_t result;
    int32_t toggles;
  };
  const Case cases[] = {
      {"alt+enter fresh press", true, kHookAction, kKeyReturn, kKeyFlagAltDown, 1, 1},
      {"alt+enter auto-repeat", true, kHookAction, kKeyReturn, kKeyFlagAltDown | kKeyFlagPreviousDown, 0, 0},
      {"alt+enter while disabled", false, kHookAction, kKeyReturn, kKeyFlagAltDown, 0, 0},
      {"enter without alt", true, kHookAction, kKeyReturn, 0, 0, 0},
      {"alt alone", true, kHookAction, kKeyMenu, kKeyFlagAltDown, 1, 0},
      {"alt alone while disabled", false, kHookAction, kKeyMenu, 0, 1, 0},
      {"not an action call", true, kHookNoRemove, kKeyReturn, kKeyFlagAltDown, 0, 0},
      {"other key", true, kHookAction, 'A', 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HeadlessWindow window;
    ASSERT_TRUE(window.installKeyboardHook(testHook));
    g_altEnterEnabled = c.altEnterEnabled;
    g_toggles = 0;
    EXPECT_EQ(window.injectKey(c.code, c.key, c.flags), c.result);
    EXPECT_EQ(g_toggles, c.toggles);
    EXPECT_EQ(window.keysDelivered(), c.result == 0 ? 1u : 0u);
  }
}

TEST(HeadlessWindowTest, OneHookAtATimeAndKeysPassWithoutOne) {
  HeadlessWindow window;
  EXPECT_FALSE(window.installKeyboardHook(nullptr));
  ASSERT_TRUE(window.installKeyboardHook(testHook));
  EXPECT_FALSE(window.installKeyboardHook(testHook));
  window.removeKeyboardHook();
  EXPECT_FALSE(window.hookInstalled());
  EXPECT_EQ(window.injectKey(kHookAction, kKeyMenu, 0), 0);
  EXPECT_EQ(window.keysDelivered(), 1u);
  EXPECT_EQ(window.lastDeliveredKey(), kKeyMenu);
}

TEST(HeadlessWindowTest, RecordsPulsesCursorImeAndMinimise) {
  HeadlessWindow window;
  for (int i = 0; i < 3; ++i) {
    window.keepAwakePulse();
  }
  EXPECT_EQ(window.keepAwakePulses(), 3u);

  const Rect rect = window.windowRect();
  window.clipCursor(&rect);
  EXPECT_TRUE(window.cursorClipped());
  EXPECT_EQ(window.cursorClip().right, 1280);
  window.clipCursor(nullptr);
  EXPECT_FALSE(window.cursorClipped());
  EXPECT_EQ(window.cursorClipCalls(), 2u);

  // Closing a composition that is not open is not counted.
  window.setImeOpen(false);
  window.setImeOpen(true);
  window.setImeOpen(false);
  EXPECT_EQ(window.imeCloseCount(), 1u);
  window.enableIme(false);
  EXPECT_FALSE(window.imeEnabled());

  window.minimise();
  EXPECT_TRUE(window.minimised());
  window.activate();
  EXPECT_FALSE(window.minimised());
  EXPECT_EQ(window.showCursor(false), -1);
  EXPECT_EQ(window.showCursor(true), 0);
}

TEST(HeadlessWindowTest, GuardSwapsTheWindowAndStateIsInjectable) {
  HeadlessWindow window;
  window.setScreenSize(1024, 600);
  window.setClientSize(0, 0);
  window.setActive(false);
  {
    ScopedWindow guard(&window);
    uint32_t width = 1;
    uint32_t height = 1;
    current()->screenSize(&width, &height);
    EXPECT_EQ(width, 1024u);
    EXPECT_EQ(height, 600u);
    current()->clientSize(&width, &height);
    EXPECT_EQ(width, 0u);
    EXPECT_EQ(height, 0u);
    EXPECT_FALSE(current()->isActive());
  }
  EXPECT_NE(current(), &window);
}

TEST(HeadlessWindowTest, CloseComesFromThePostedMessageOrASignal) {
  HeadlessWindow window;
  ScopedWindow guard(&window);
  clearCloseSignal();
  EXPECT_FALSE(closeRequested());
  window.postClose();
  EXPECT_TRUE(closeRequested());
  window.clearClose();
  EXPECT_FALSE(closeRequested());

  installCloseSignals();
  ASSERT_EQ(std::raise(SIGTERM), 0);
  EXPECT_TRUE(closeRequested());
  clearCloseSignal();
  ASSERT_EQ(std::raise(SIGINT), 0);
  EXPECT_TRUE(closeRequested());
  clearCloseSignal();
  EXPECT_FALSE(closeRequested());
}

} // namespace
} // namespace Platform::Window
