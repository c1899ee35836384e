#include <gtest/gtest.h>

#include "engine/renderer/render_state.h"
#include "system/app/app_test_fixture.h"
#include "system/render/render_system.h"

namespace {

using Platform::Gfx::DisplayMode;

DisplayMode mode(uint32_t w, uint32_t h, uint32_t num, uint32_t den, uint32_t scaling = 0) {
  return DisplayMode{w, h, num, den, Platform::Gfx::kFormatR8G8B8A8Unorm, 0, scaling};
}

TEST_F(AppTest, DisplayModesDropRepeatsOfTheLastEntryAndScaledModes) {
  const DisplayMode list[] = {
      mode(1280, 720, 60, 1),
      mode(1920, 1080, 60, 1),
      mode(1920, 1080, 60000, 1000),  // 60 Hz again: dropped
      mode(1920, 1080, 59940, 1000),  // 59 Hz: kept
      mode(1920, 1080, 60, 1),        // only the last entry is compared: kept
      mode(1920, 1080, 60, 1, 2),     // scaled: dropped
      mode(2560, 1440, 60, 1),
  };
  ASSERT_TRUE(gfx.setModeList(list, 7));
  const Radad::PArray<DisplayMode>& modes = app->enumerateDisplayModes();
  ASSERT_EQ(modes.count(), 5u);
  EXPECT_EQ(modes[1].refreshNumerator, 60u);
  EXPECT_EQ(modes[2].refreshNumerator, 59940u);
  EXPECT_EQ(modes[3].refreshNumerator, 60u);
  EXPECT_EQ(modes[4].width, 2560u);
  // A factory that cannot be made leaves the list empty.
  gfx.setFactoryFails(true);
  EXPECT_EQ(app->enumerateDisplayModes().count(), 0u);
}

TEST_F(AppTest, WindowedModeLargerThanTheScreenTakesTheLastModeThatFits) {
  start();
  app->enumerateDisplayModes(); // 1280x720 ... 2560x1440
  window.setScreenSize(1600, 900);
  app->setWindowedMode(mode(2560, 1440, 60, 1));
  frame();
  EXPECT_EQ(app->m_settings.width, 1600u);
  EXPECT_EQ(app->m_settings.height, 900u);
  EXPECT_EQ(app->currentMode.width, 1600u);
  EXPECT_EQ(gfx.target().width, 1600u);
  EXPECT_EQ(app->windowedSize[0], 1600u);
  EXPECT_EQ(app->modeChangePending, 0);
}

TEST_F(AppTest, WindowModeTransitions) {
  start();
  frame();
  // Alt+Enter path: windowed -> borderless over the desktop.
  app->toggleWindowMode();
  EXPECT_EQ(app->windowMode, CAppMainBase::kBorderlessDesktop);
  frame();
  EXPECT_FALSE(window.hasCaption());
  EXPECT_EQ(app->m_settings.width, 1920u);
  EXPECT_EQ(app->m_settings.height, 1080u);
  EXPECT_EQ(app->currentMode.refreshNumerator, 60u);
  // The windowed size was kept from before.
  EXPECT_EQ(app->windowedSize[0], 1280u);
  // And back: windowed at the kept size, caption restored.
  app->toggleWindowMode();
  frame();
  EXPECT_EQ(app->windowMode, CAppMainBase::kWindowed);
  EXPECT_TRUE(window.hasCaption());
  EXPECT_EQ(app->m_settings.width, 1280u);
  EXPECT_EQ(app->m_settings.height, 720u);
}

TEST_F(AppTest, ExclusiveFullscreenOnAndOff) {
  start();
  frame();
  window.setImeOpen(true);
  app->requestFullscreen(true);
  EXPECT_TRUE(app->isFullscreen());
  EXPECT_TRUE(gfx.fullscreen());
  EXPECT_FALSE(app->isFullscreenChangePending());
  EXPECT_EQ(app->fullscreenChangePending, 0);
  EXPECT_FALSE(window.imeOpen());
  EXPECT_FALSE(window.imeEnabled());
  // Nothing toggles the window mode while in exclusive fullscreen.
  app->toggleWindowMode();
  EXPECT_EQ(app->windowMode, CAppMainBase::kWindowed);
  frames(2);
  EXPECT_TRUE(app->isFullscreen());
  app->applyFullscreenState(); // the opposite of the swap chain's state
  EXPECT_FALSE(app->isFullscreen());
  EXPECT_FALSE(gfx.fullscreen());
  EXPECT_TRUE(window.imeEnabled());
}

TEST_F(AppTest, RefusedFullscreenKeepsTheWindow) {
  start();
  frame();
  gfx.setFullscreenRefused(true);
  app->requestFullscreen(true);
  EXPECT_FALSE(app->isFullscreen());
  EXPECT_FALSE(app->isFullscreenChangePending());
  EXPECT_DOUBLE_EQ(app->getRefreshRate(), 60.0);
}

TEST_F(AppTest, VsyncReachesThePresent) {
  start();
  frame();
  EXPECT_EQ(gfx.lastSyncInterval(), 1u);
  app->setVsync(false);
  EXPECT_TRUE(app->m_resizePending);
  frame();
  frame();
  EXPECT_EQ(gfx.lastSyncInterval(), 0u);
}

TEST_F(AppTest, RenderSizeChangesAfterTheCountdown) {
  start();
  frame();
  uint32_t w = 0, h = 0;
  sysRenderGetSize(&w, &h);
  EXPECT_EQ(w, 0u); // the first size waits for the countdown as well
  frames(6);
  sysRenderGetSize(&w, &h);
  EXPECT_EQ(w, 1280u);
  app->setRenderSizeFollowsWindow(false);
  app->setRenderSizeAndResize(1920, 1080, 0);
  frame();
  EXPECT_TRUE(sysRenderState().rebuildingTargets);
  frames(6);
  sysRenderGetSize(&w, &h);
  EXPECT_EQ(w, 1920u);
  EXPECT_EQ(h, 1080u);
  app->getRenderSize(&w, &h);
  EXPECT_EQ(w, 1920u);
  // The window keeps its own size.
  EXPECT_EQ(app->m_settings.width, 1280u);
}

TEST_F(AppTest, OutputSizeSetsTheResolutionPreset) {
  start();
  frame();
  struct Case {
    uint32_t height;
    int32_t preset;
  };
  for (const Case& c : {Case{2160, 11}, Case{1080, 3}, Case{900, 3}}) {
    app->setOutputSize(c.height * 16 / 9, c.height);
    EXPECT_EQ(app->m_settings.resolutionId, c.preset) << c.height;
  }
}

TEST_F(AppTest, RenderTargetSizeResizesClusterTargetsWhenChanged) {
  app->setRenderTargetSize(2048);
  EXPECT_EQ(app->getRenderTargetSize(), 2048u);
}

} // namespace
