#include "engine/framework/application.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/core/timer.h"
#include "engine/core/tty.h"
#include "platform/gfx/swap_chain.h"
#include "platform/os/os.h"
#include "platform/window/window.h"

namespace {

using Radad::PResult;

// Records the order of the engine's calls.
class RecordingApp : public Radad::PFramework::PApplication {
public:
  PResult initApplication() override { return note("init", initResult); }
  PResult initScene() override { return note("scene", 0); }
  PResult preAnimate() override { return note("pre", 0); }
  PResult animate() override { return note("animate", animateResult); }
  PResult active() override { return note("active", 0); }
  PResult render() override {
    log += "render" + std::to_string(currentViewport()) + ",";
    return 0;
  }
  PResult resize() override {
    note("resize", 0);
    return PApplication::resize();
  }
  void updateTime() override {
    note("time", 0);
    PApplication::updateTime();
  }
  PResult exitScene() override { return note("exitScene", 0); }
  PResult exitApplication() override { return note("exitApp", 0); }
  PResult boot() override { return note("boot", bootResult); }

  PResult note(const char* what, PResult result) {
    log += what;
    log += ",";
    return result;
  }
  std::string log;
  PResult initResult = 0;
  PResult animateResult = 0;
  PResult bootResult = 0;
};

class ApplicationTest : public ::testing::Test {
protected:
  ApplicationTest() : windowGuard(&window), gfxGuard(&gfx), clockGuard(&clock) { Radad::PTimer::setupClock(); }
  Platform::Window::HeadlessWindow window;
  Platform::Gfx::HeadlessGfx gfx;
  Platform::Os::ManualClock clock;
  Platform::Window::ScopedWindow windowGuard;
  Platform::Gfx::ScopedGfx gfxGuard;
  Platform::Os::ScopedClock clockGuard;
  RecordingApp app;
};

TEST_F(ApplicationTest, RunThenFramesInTheFixedOrder) {
  ASSERT_EQ(app.run(), 0u);
  EXPECT_EQ(app.log, "init,scene,time,");
  app.log.clear();
  app.addViewport({0, 0, 10, 10});
  app.stepFrame();
  EXPECT_EQ(app.log, "time,resize,pre,animate,active,render0,render1,");
  app.log.clear();
  app.requestResize(800, 600);
  app.stepFrame();
  // The pending resize comes after animate and before active.
  EXPECT_EQ(app.log, "time,pre,animate,resize,active,render0,render1,");
  EXPECT_EQ(app.m_windowWidth, 800u);
  EXPECT_EQ(app.viewport(0).height, 600u);
  EXPECT_EQ(gfx.presentCount(), 2u);
}

TEST_F(ApplicationTest, ResizeRequestsAreAtLeastOnePixel) {
  app.requestResize(0, 0);
  ASSERT_TRUE(app.hasPendingResize());
  app.stepFrame();
  EXPECT_EQ(app.m_windowWidth, 1u);
  EXPECT_EQ(app.m_windowHeight, 1u);
}

TEST_F(ApplicationTest, FailedAnimateIsReportedAndEndsTheFrame) {
  struct Sink : Radad::PTTYCallback {
    int32_t print(uint32_t, const char* text) override {
      log += text;
      return 0;
    }
    std::string log;
  } sink;
  Radad::ttySetCallback(&sink);
  app.animateResult = 3;
  app.requestResize(640, 480);
  EXPECT_EQ(app.stepFrame(), 3u);
  Radad::ttySetCallback(nullptr);
  EXPECT_EQ(app.log, "time,resize,pre,animate,");
  EXPECT_EQ(sink.log, "App failed during animate with error: \"error 3\"\n");
  // The resize stays pending for the next frame.
  EXPECT_TRUE(app.hasPendingResize());
}

TEST_F(ApplicationTest, FixedAndVariableTimeSteps) {
  app.m_fixedTimeStep = 0.5f;
  app.updateTime();
  app.updateTime();
  EXPECT_DOUBLE_EQ(app.m_appTime, 1.0);
  EXPECT_DOUBLE_EQ(app.m_frameTime, 0.5);
  app.m_fixedTimeStep = -1.0f;
  app.m_appTimeOffset = Radad::PTimer::readClock() - Radad::PTimer::startTime() - app.m_appTime;
  clock.advanceMs(250);
  app.updateTime();
  EXPECT_NEAR(app.m_appTime, 1.25, 1e-6);
  EXPECT_NEAR(app.m_frameTime, 0.25, 1e-6);
  EXPECT_FLOAT_EQ(app.m_appTimeFloat, 1.25f);
}

TEST_F(ApplicationTest, WindowSizeMessagesAndMinimisedWindow) {
  app.pumpWindow(); // the client already has the window size
  EXPECT_FALSE(app.hasPendingResize());
  window.setClientSize(0, 0);
  app.pumpWindow();
  EXPECT_FALSE(app.hasPendingResize());
  window.setClientSize(1024, 768);
  app.pumpWindow();
  ASSERT_TRUE(app.hasPendingResize());
  app.stepFrame();
  EXPECT_EQ(app.m_windowWidth, 1024u);
}

TEST_F(ApplicationTest, DriverRunsUntilCloseOrFrameLimit) {
  Radad::PFramework::PApplicationDriverOptions options;
  options.frameLimit = 5;
  EXPECT_EQ(Radad::PFramework::applicationDriver(app, options), 0);
  EXPECT_EQ(app.frameCount(), 5u);
  EXPECT_NE(app.log.find("exitScene,exitApp,"), std::string::npos);
  EXPECT_EQ(app.log.rfind("exitScene,exitApp,"), app.log.size() - std::string("exitScene,exitApp,").size());

  RecordingApp closing;
  window.postClose();
  EXPECT_EQ(Radad::PFramework::applicationDriver(closing, {}), 0);
  EXPECT_EQ(closing.frameCount(), 0u);
  window.clearClose();
}

TEST_F(ApplicationTest, DriverStopsOnBootOrRunFailure) {
  app.bootResult = 9;
  EXPECT_EQ(Radad::PFramework::applicationDriver(app, {}), 9);
  EXPECT_EQ(app.log, "boot,");
  RecordingApp failing;
  failing.initResult = 7;
  EXPECT_EQ(Radad::PFramework::applicationDriver(failing, {}), 7);
  EXPECT_EQ(failing.log, "boot,init,exitScene,exitApp,");
}

} // namespace
