#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>

#include "engine/core/tty.h"
#include "system/app/app_test_fixture.h"
#include "system/media/sound.h"
#include "system/mt/mt.h"
#include "system/platform_services/store_platform.h"

namespace {

TEST_F(AppTest, ViewportKeepsSixteenByNineOrTen) {
  struct Case {
    uint32_t width, height;
    bool keepAspect;
    uint32_t x, y, w, h;
  };
  const Case cases[] = {
      {1366, 768, true, 3, 1, 1360, 765},
      {1920, 1080, true, 0, 0, 1920, 1080},
      {1920, 1200, true, 0, 0, 1920, 1200},  // 16:10 windowed keeps 16:10
      {2000, 1080, true, 40, 0, 1920, 1080}, // pillar boxes
      {31, 100, true, 7, 45, 16, 9},         // narrower than 32: one unit
      {100, 17, true, 42, 4, 16, 9},         // lower than twice the ratio height
      {10, 5, true, 0, 0, 16, 9},            // smaller than the least viewport: no underflow
      {0, 0, true, 0, 0, 16, 9},             // minimised
      {1366, 768, false, 0, 0, 1366, 768},
  };
  for (const Case& c : cases) {
    app->m_settings.width = c.width;
    app->m_settings.height = c.height;
    app->setKeepAspect(c.keepAspect);
    app->updateViewport();
    EXPECT_EQ(app->viewportX, c.x) << c.width << "x" << c.height;
    EXPECT_EQ(app->viewportY, c.y) << c.width << "x" << c.height;
    EXPECT_EQ(app->viewportWidth, c.w) << c.width << "x" << c.height;
    EXPECT_EQ(app->viewportHeight, c.h) << c.width << "x" << c.height;
  }
}

TEST_F(AppTest, FrameValuesFollowTheFrameTime) {
  start();
  struct Case {
    double frameTime;
    float rate, scale;
  };
  const Case cases[] = {{0.0, 60.0f, 0.0f}, {2.0, 0.5f, 60.0f}, {1.0 / 30.0, 30.0f, 2.0f}};
  for (const Case& c : cases) {
    app->m_elapsedTime = c.frameTime;
    ASSERT_EQ(app->animate(), 0u);
    EXPECT_FLOAT_EQ(appFrame.frameRate, c.rate) << c.frameTime;
    EXPECT_FLOAT_EQ(appFrame.frameScale, c.scale) << c.frameTime;
    EXPECT_FLOAT_EQ(static_cast<float>(appFrame.frameScaleHistory[0]), c.scale);
  }
  // Mean over the ten entries, older ones zero.
  EXPECT_FLOAT_EQ(appFrame.frameScaleAverage, (0.0f + 60.0f + 2.0f) / 10.0f);
}

TEST_F(AppTest, NegativeFrameTimeFailsTheFrame) {
  start();
  frame(); // the first frame's time is 0 whatever the clock says
  struct Sink : Radad::PTTYCallback {
    int32_t print(uint32_t, const char* text) override {
      log += text;
      return 0;
    }
    std::string log;
  } sink;
  Radad::ttySetCallback(&sink);
  app->m_elapsedTime = -1.0;
  EXPECT_EQ(app->animate(), 3u);
  // Through the engine frame: the failure is reported and nothing is rendered.
  // Time going backwards: the offset moves the application clock past now.
  app->m_startTime += 10.0;
  const int32_t renders = app->renderCalls;
  EXPECT_NE(app->stepFrame(), 0u);
  Radad::ttySetCallback(nullptr);
  EXPECT_EQ(app->renderCalls, renders);
  EXPECT_NE(sink.log.find("App failed during animate with error: \""), std::string::npos) << sink.log;
}

TEST_F(AppTest, KeepAwakeFirstPulseOnFrame601) {
  start();
  const uint32_t before = window.keepAwakePulses();
  for (int32_t frameNumber = 1; frameNumber <= 1202; ++frameNumber) {
    ASSERT_EQ(app->animate(), 0u);
    const uint32_t pulses = window.keepAwakePulses() - before;
    if (frameNumber < 601) {
      ASSERT_EQ(pulses, 0u) << frameNumber;
    } else if (frameNumber < 1202) {
      ASSERT_EQ(pulses, 1u) << frameNumber;
    } else {
      EXPECT_EQ(pulses, 2u);
    }
  }
}

std::atomic<int32_t> g_workerRuns{0};

void countingWorker(MTCB*) {
  for (;;) {
    g_workerRuns.fetch_add(1);
    MtWait(0);
  }
}

TEST_F(AppTest, TwoViewportsHandTheWorkersOffOncePerFrame) {
  start();
  app->m_viewports.push_back(new Radad::PFramework::PApplicationViewport{0, 0, 1280, 720});
  app->m_viewports.push_back(new Radad::PFramework::PApplicationViewport{0, 0, 640, 360});
  g_workerRuns = 0;
  MTCB* worker = MtCreate(countingWorker, "counter", 0, 10, 0, 1);
  ASSERT_NE(worker, nullptr);
  frames(10);
  app->finishRender();
  // render runs once per frame whatever the viewports (each viewport only
  // sets its rectangle through PApplicationViewport::render).
  EXPECT_EQ(app->renderCalls, 10);
  EXPECT_EQ(g_workerRuns.load(), 10);
  MtKill(worker->id);
  frame();
}

// A drawn frame ends its render step as a rebuilding one does: the batch it
// released has run by the time render returns (the game's first jobs of the
// next frame go out after it).
TEST_F(AppTest, ADrawnFrameWaitsForItsMixingBatch) {
  start();
  // Past the start-up's target rebuild, frames draw.
  frames(30);
  ASSERT_FALSE(sysRenderState().rebuildingTargets);
  g_workerRuns = 0;
  MTCB* worker = MtCreate(countingWorker, "counter", 0, 10, 0, 1);
  ASSERT_NE(worker, nullptr);
  frame();
  EXPECT_FALSE(app->renderMixingPool.isInFlight());
  EXPECT_EQ(g_workerRuns.load(), 1);
  MtKill(worker->id);
  frame();
}

TEST_F(AppTest, EndedWorkerMicroThreadsAreReleased) {
  start();
  static std::atomic<int32_t> runs{0};
  runs = 0;
  MTCB* worker = MtCreate([](MTCB*) { runs.fetch_add(1); }, "once", 0, 10, 0, 1);
  ASSERT_NE(worker, nullptr);
  const int32_t id = worker->id;
  frames(3);
  EXPECT_EQ(runs.load(), 1);
  EXPECT_EQ(MtFind(id), nullptr);
}

TEST_F(AppTest, DeactivationSavesTheVolumeOnceAndActivationRestoresIt) {
  start();
  soundSetMasterVolume(0.7f);
  activate(false);
  frame();
  EXPECT_EQ(app->inactive, 1);
  EXPECT_TRUE(appGameInactive);
  EXPECT_FLOAT_EQ(soundGetMasterVolume(), 0.0f);
  EXPECT_TRUE(CCriAdxPlaybackMng::allPaused());
  EXPECT_TRUE(sound3dPaused());
  EXPECT_FALSE(window.cursorClipped());
  // The second inactive frame keeps the first saved value.
  frame();
  activate(true);
  frame();
  EXPECT_EQ(app->inactive, 0);
  EXPECT_FALSE(appGameInactive);
  EXPECT_FLOAT_EQ(soundGetMasterVolume(), 0.7f);
  EXPECT_FALSE(CCriAdxPlaybackMng::allPaused());
  EXPECT_FALSE(sound3dPaused());
  EXPECT_TRUE(window.cursorClipped());
  // Forgotten after the restore: the next deactivation saves anew.
  soundSetMasterVolume(0.4f);
  activate(false);
  frame();
  activate(true);
  frame();
  EXPECT_FLOAT_EQ(soundGetMasterVolume(), 0.4f);
}

TEST_F(AppTest, DeactivationInFullscreenMinimisesAndReactivationRestores) {
  start();
  frame();
  app->setWindowMode(CAppMainBase::kBorderlessDesktop);
  app->requestFullscreen(true);
  ASSERT_TRUE(app->isFullscreen());
  activate(false);
  frame();
  EXPECT_EQ(window.minimiseCount(), 1u);
  EXPECT_EQ(app->minimisedFromFullscreen, 1);
  EXPECT_FALSE(app->isFullscreen());
  EXPECT_FALSE(gfx.fullscreen());
  EXPECT_EQ(app->windowMode, CAppMainBase::kBorderless);
  activate(true);
  frame();
  EXPECT_EQ(app->minimisedFromFullscreen, 0);
  EXPECT_TRUE(app->isFullscreen());
  EXPECT_TRUE(gfx.fullscreen());
}

TEST_F(AppTest, FixedStepBackToVariableContinuesTheClock) {
  start();
  frames(3);
  requestFixedStep(1.0f / 60.0f);
  frame(); // the request becomes the engine's fixed step
  EXPECT_GT(app->m_fixedTimestep, 0.0f);
  // Fixed steps advance the application time by 1/60 however long the frames take.
  const double fixedStart = app->m_totalElapsedTime;
  for (int32_t i = 0; i < 10; ++i) frame(100);
  EXPECT_NEAR(app->m_totalElapsedTime - fixedStart, 10.0 / 60.0, 1e-4);
  cancelFixedStep();
  frame(100); // still fixed for this frame's time; animate switches back
  EXPECT_EQ(app->m_fixedTimestep, 0.0f);
  const double before = app->m_totalElapsedTime;
  frame(16);
  // No jump to the wall clock, which ran 1 s ahead of the fixed steps.
  EXPECT_NEAR(app->m_totalElapsedTime - before, 0.016, 0.002);
  EXPECT_NEAR(app->m_elapsedTime, 0.016, 0.002);
}

TEST_F(AppTest, RenderOpensAPendingTextRequestAndClearsItWhenDismissed) {
  start();
  PlatformTextInputRequest& request = platformTextInputRequest;
  std::memset(&request, 0, sizeof request);
  request.maxLength = 16;
  request.inputMode = 1;
  std::strcpy(request.text + kTextInputDescriptionOffset, "Name");
  std::strcpy(request.text + kTextInputExistingOffset, "Bob");
  frame();
  EXPECT_EQ(request.showing, 1);
  EXPECT_TRUE(store.textInputShowing());
  EXPECT_TRUE(store.textInputPassword());
  EXPECT_EQ(store.textInputMaxLength(), 16u);
  EXPECT_STREQ(store.textInputDescription(), "Name");
  EXPECT_STREQ(store.textInputExisting(), "Bob");
  ASSERT_TRUE(store.completeTextInput("Alice"));
  frame(); // the callbacks run in animate, the request ends in render
  EXPECT_EQ(request.maxLength, 0);
  EXPECT_EQ(request.showing, 0);
  EXPECT_EQ(request.text[kTextInputDescriptionOffset], 0);
}

TEST_F(AppTest, InputLayerStackHoldsFourAboveTheBase) {
  EXPECT_FALSE(isInputLayerLocked());
  for (int32_t i = 0; i < 6; ++i) pushInputLayer();
  EXPECT_EQ(inputLayerIndex(), 4);
  EXPECT_TRUE(isInputLayerLocked());
  for (int32_t i = 0; i < 6; ++i) popInputLayer();
  EXPECT_EQ(inputLayerIndex(), 0);
  EXPECT_FALSE(isInputLayerLocked());
}

TEST_F(AppTest, MakeDataPathPrefixesTheDataRoot) {
  char out[256];
  EXPECT_EQ(app->makeDataPath(out, nullptr), 0);
  const std::string rooted = "T:/vorn4/cdimg_d3d11/data/effb/sds.bin";
  EXPECT_EQ(app->makeDataPath(out, "/effb/sds.bin"), static_cast<int32_t>(rooted.size() + 1));
  EXPECT_EQ(std::string(out), rooted);
  EXPECT_EQ(app->makeDataPath(nullptr, rooted.c_str()), static_cast<int32_t>(rooted.size() + 1));
}

} // namespace
