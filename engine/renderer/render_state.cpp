#include "engine/renderer/render_state.h"

#include <atomic>

#include "engine/core/scoped_lock.h"
#include "platform/gfx/swap_chain.h"

namespace Radad::PRendering {

namespace {

PRecursiveMutex& deviceContextLock() {
  static PRecursiveMutex* lock = [] {
    static PRecursiveMutex instance;
    instance.create(); // without its event the lock still works, waiters spin
    return &instance;
  }();
  return *lock;
}

PD3D11RenderState g_state{};

} // namespace

PD3D11RenderState* getD3D11RenderState() {
  g_state.swapChain = Platform::Gfx::current()->swapChain();
  return &g_state;
}

void lockDeviceContext() { deviceContextLock().lock(); }
void unlockDeviceContext() { deviceContextLock().unlock(); }

} // namespace Radad::PRendering

namespace Radad {

namespace {

std::atomic<uint32_t> g_vsync{1};
std::atomic<uint32_t> g_presented{0};

} // namespace

uint32_t resizeBackBuffers(uint32_t width, uint32_t height) {
  Platform::Gfx::SwapChain* swapChain = Platform::Gfx::current()->swapChain();
  if (swapChain == nullptr || swapChain->ResizeBuffers(width, height) != Platform::Gfx::kOk) {
    return 9;
  }
  return 0;
}

void publishVsync(uint32_t vsync) { g_vsync.store(vsync, std::memory_order_relaxed); }
uint32_t publishedVsync() { return g_vsync.load(std::memory_order_relaxed); }

uint32_t presentFrame() {
  Platform::Gfx::SwapChain* swapChain = Platform::Gfx::current()->swapChain();
  if (swapChain == nullptr) {
    return 9;
  }
  // The headless present does not block, so there is no pacing to do here.
  const uint32_t interval = publishedVsync() != 0 ? 1 : 0;
  if (swapChain->Present(interval) != Platform::Gfx::kOk) {
    return 9;
  }
  g_presented.fetch_add(1, std::memory_order_relaxed);
  return 0;
}

uint32_t presentedFrames() { return g_presented.load(std::memory_order_relaxed); }

} // namespace Radad
