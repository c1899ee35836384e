// BM_EmptyFrame: one animate + render of the headless application with 100 idle
// micro-threads on the main list. BM_EmptyFrameReference: 100 bare fcontext
// switches plus one empty kick and wait of a four-worker pool, the least a
// frame has to do. Their ratio is the cost of the frame's own bookkeeping.
#include <benchmark/benchmark.h>

#include <boost/context/detail/fcontext.hpp>

#include <cstdlib>

#include "engine/core/timer.h"
#include "platform/gfx/swap_chain.h"
#include "platform/store/store.h"
#include "platform/window/window.h"
#include "engine/renderer/render_interface.h"
#include "system/app/app_main_base.h"
#include "system/mt/mt.h"
#include "system/thread/worker_thread_pool.h"

namespace {

constexpr int32_t kIdleMicroThreads = 100;

void idle(MTCB*) {
  for (;;) {
    MtWait(0);
  }
}

void BM_EmptyFrame(benchmark::State& state) {
  Platform::Window::HeadlessWindow window;
  Platform::Gfx::HeadlessGfx gfx;
  Platform::Store::HeadlessStore store;
  Platform::Window::ScopedWindow windowGuard(&window);
  Platform::Gfx::ScopedGfx gfxGuard(&gfx);
  Platform::Store::ScopedStore storeGuard(&store);
  Radad::PTimer::setupClock();
  CAppMainBase* app = new CAppMainBase();
  Radad::PRendering::PRenderInterfaceParams params{nullptr, 1, 0, 1};
  app->m_renderInterfaceParams = &params;
  app->m_commandAreaSize = 256 * 1024;
  app->m_dataAreaSize = 512 * 1024;
  app->m_scratchBlockSize = 256 * 1024;
  if (app == nullptr || app->registerScriptFunctions() != 0 || app->run(nullptr, 0) != 0) {
    state.SkipWithError("the application did not start");
    delete app;
    return;
  }
  MTCB* blocks[kIdleMicroThreads] = {};
  for (MTCB*& block : blocks) {
    block = MtCreate(idle, "idle", 0, 64, 0, 0);
  }
  app->m_elapsedTime = 1.0 / 60.0;
  for (auto _ : state) {
    app->animate();
    app->render();
  }
  app->finishRender();
  for (MTCB* block : blocks) {
    if (block != nullptr) MtRelease(block);
  }
  app->shutdown();
  delete app;
}
BENCHMARK(BM_EmptyFrame);

namespace ctx = boost::context::detail;

void bounce(ctx::transfer_t from) {
  for (;;) {
    from = ctx::jump_fcontext(from.fctx, nullptr);
  }
}

void BM_EmptyFrameReference(benchmark::State& state) {
  constexpr std::size_t kStack = 65536;
  void* stack = std::aligned_alloc(64, kStack);
  ctx::fcontext_t other = ctx::make_fcontext(static_cast<char*>(stack) + kStack, kStack, bounce);
  Utility::Core::WorkerThreadPool pool(4096);
  if (!pool.create("RenderMixing", 0)) {
    state.SkipWithError("pool not created");
    std::free(stack);
    return;
  }
  for (auto _ : state) {
    for (int32_t i = 0; i < kIdleMicroThreads / 2; ++i) {
      other = ctx::jump_fcontext(other, nullptr).fctx;
    }
    pool.kick();
    pool.waitBatch();
  }
  pool.destroy();
  pool.closeSemaphores();
  std::free(stack);
}
BENCHMARK(BM_EmptyFrameReference);

} // namespace
