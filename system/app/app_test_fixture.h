// Test application over CAppMainBase and the application fixture the tests of
// the application base and of the game's application object share.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "engine/core/timer.h"
#include "engine/renderer/render_interface.h"
#include "engine/renderer/render_thread.h"
#include "platform/gfx/swap_chain.h"
#include "platform/os/os.h"
#include "platform/store/store.h"
#include "platform/window/window.h"
#include "system/app/app_main_base.h"
#include "system/render/event_hooks.h"
#include "system/render/render_system.h"
#include "system/testsupport/startup_fixture.h"

class CTestApp : public CAppMainBase {
public:
  Radad::PResult animate() override {
    ++animateCalls;
    return CAppMainBase::animate();
  }
  Radad::PResult render() override {
    ++renderCalls;
    return CAppMainBase::render();
  }
  int32_t animateCalls = 0;
  int32_t renderCalls = 0;
};

// One headless window, graphics, store and clock per test, start-up files in a
// private current directory and user folder, and one application of type TApp.
template <class TApp>
class sysAppFixture : public ::testing::Test {
protected:
  sysAppFixture() : windowGuard(&window), gfxGuard(&gfx), storeGuard(&store), clockGuard(&clock) {}

  void SetUp() override {
    ASSERT_TRUE(startup.entered());
    Radad::PTimer::setupClock();
    cancelFixedStep();
    app = std::make_unique<TApp>();
  }
  void TearDown() override {
    if (app != nullptr && started) {
      app->shutdown();
    }
    app.reset();
    cancelFixedStep();
  }
  // The boot and run, as the driver does before the first frame.
  void start() {
    ASSERT_EQ(app->registerScriptFunctions(), 0u);
    window.setClientSize(app->m_settings.width, app->m_settings.height);
    renderParams = Radad::PRendering::PRenderInterfaceParams{nullptr, 1, 0, 1};
    app->m_renderInterfaceParams = &renderParams;
    // The scaled test heaps have no room for the full render blocks.
    app->m_commandAreaSize = 256 * 1024;
    app->m_dataAreaSize = 512 * 1024;
    app->m_scratchBlockSize = 256 * 1024;
    ASSERT_EQ(app->run(nullptr, 0), 0u);
    started = true;
  }
  // One frame with the manual clock moved by ms first.
  void frame(uint64_t ms = 16) {
    clock.advanceMs(ms);
    app->stepFrame();
    // What the render thread did (the present) is read after it finished.
    Radad::PRendering::PRenderThread::getInstance().flush();
  }
  // Activation as the window procedure delivers it.
  void activate(bool on) {
    window.setActive(on);
    app->setActive(on);
  }
  void frames(int32_t count) {
    for (int32_t i = 0; i < count; ++i) frame();
  }

  sysStartupFolderScope startup;
  Platform::Window::HeadlessWindow window;
  Platform::Gfx::HeadlessGfx gfx;
  Platform::Store::HeadlessStore store;
  Platform::Os::ManualClock clock;
  Platform::Window::ScopedWindow windowGuard;
  Platform::Gfx::ScopedGfx gfxGuard;
  Platform::Store::ScopedStore storeGuard;
  Platform::Os::ScopedClock clockGuard;
  std::unique_ptr<TApp> app;
  Radad::PRendering::PRenderInterfaceParams renderParams{};
  bool started = false;
};

using AppTest = sysAppFixture<CTestApp>;
