// One driver iteration of an application with empty steps (idleUpdate, then
// the frame: stepFrame with its endFrame and the flush to the render thread)
// against one command handed to a second thread and back through a mutex and
// a condition variable.
#include <benchmark/benchmark.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "engine/core/timer.h"
#include "engine/framework/application.h"
#include "engine/framework/framework_main.h"
#include "engine/renderer/render_interface.h"
#include "engine/renderer/render_thread.h"
#include "platform/gfx/swap_chain.h"
#include "platform/window/window.h"

namespace {

void BM_StepFrame(benchmark::State& state) {
  Platform::Window::HeadlessWindow window;
  Platform::Gfx::HeadlessGfx gfx;
  Platform::Window::ScopedWindow windowGuard(&window);
  Platform::Gfx::ScopedGfx gfxGuard(&gfx);
  Radad::PTimer::setupClock();
  Radad::PFramework::utilitiesDisabled = true;
  auto* app = new Radad::PFramework::PApplication();
  Radad::PFramework::utilitiesDisabled = false;
  Radad::PRendering::PRenderInterfaceParams params{nullptr, 1, 0, 0};
  app->m_renderInterfaceParams = &params;
  // The benchmark heaps are the scaled test table.
  app->m_commandAreaSize = 256 * 1024;
  app->m_dataAreaSize = 512 * 1024;
  app->m_scratchBlockSize = 256 * 1024;
  if (app->run(nullptr, 0) != 0) {
    state.SkipWithError("the application did not start");
    delete app;
    return;
  }
  for (auto _ : state) {
    if (Radad::PFramework::idleUpdate() != 0 || app->frameCallback() != 0) {
      state.SkipWithError("a frame failed");
      break;
    }
  }
  app->shutdown();
  delete app;
}
BENCHMARK(BM_StepFrame);

// A worker that takes one command at a time and answers it.
void BM_StepFrameReference(benchmark::State& state) {
  std::mutex lock;
  std::condition_variable changed;
  uint64_t posted = 0;
  uint64_t done = 0;
  bool quit = false;
  std::thread worker([&] {
    std::unique_lock<std::mutex> guard(lock);
    for (;;) {
      changed.wait(guard, [&] { return quit || posted != done; });
      if (quit) {
        return;
      }
      done = posted;
      changed.notify_all();
    }
  });
  for (auto _ : state) {
    std::unique_lock<std::mutex> guard(lock);
    ++posted;
    changed.notify_all();
    changed.wait(guard, [&] { return done == posted; });
  }
  {
    std::lock_guard<std::mutex> guard(lock);
    quit = true;
  }
  changed.notify_all();
  worker.join();
}
BENCHMARK(BM_StepFrameReference);

} // namespace
