#include "engine/renderer/render_state.h"

#include <atomic>
#include <cstring>

#include "engine/core/scoped_lock.h"
#include "engine/renderer/render_interface.h"
#include "platform/gfx/swap_chain.h"
#include "platform/os/os.h"

namespace Radad::PRendering {

namespace {

PRecursiveMutex* makeDeviceContextLock() {
  static PRecursiveMutex instance;
  instance.create(); // without its event the lock still works, waiters spin
  return &instance;
}

PD3D11RenderState g_state{};

struct PumpHooks {
  std::atomic<PPumpHook> pumpAll{nullptr};
  std::atomic<void*> pumpAllContext{nullptr};
  std::atomic<PPumpHook> pumpOne{nullptr};
  std::atomic<void*> pumpOneContext{nullptr};
  std::atomic<uint32_t> thread{0};  // the installer: hooks run only there
};
PumpHooks g_hooks;

constexpr uint32_t kLockWaitStepMs = 1000;

} // namespace

void setPumpHooks(PPumpHook pumpAll, void* pumpAllContext, PPumpHook pumpOne, void* pumpOneContext) {
  g_hooks.pumpAllContext.store(pumpAllContext);
  g_hooks.pumpAll.store(pumpAll);
  g_hooks.pumpOneContext.store(pumpOneContext);
  g_hooks.pumpOne.store(pumpOne);
  g_hooks.thread.store(Platform::Os::currentThreadId());
}

void clearPumpHooks() {
  g_hooks.pumpAll.store(nullptr);
  g_hooks.pumpOne.store(nullptr);
  g_hooks.pumpAllContext.store(nullptr);
  g_hooks.pumpOneContext.store(nullptr);
  g_hooks.thread.store(0);
}

int32_t pumpAllMessages() {
  PPumpHook hook = g_hooks.pumpAll.load();
  if (hook == nullptr || g_hooks.thread.load() != Platform::Os::currentThreadId())
    return 0;
  return hook(g_hooks.pumpAllContext.load());
}

int32_t pumpOneMessage() {
  PPumpHook hook = g_hooks.pumpOne.load();
  if (hook == nullptr || g_hooks.thread.load() != Platform::Os::currentThreadId())
    return 0;
  return hook(g_hooks.pumpOneContext.load());
}

PRecursiveMutex& getDeviceContextLock() {
  static PRecursiveMutex* lock = makeDeviceContextLock();
  return *lock;
}

PResult ensureDeviceContextLockEvent() {
  PRecursiveMutex& lock = getDeviceContextLock();
  if (lock.isCreated())
    return 0;
  return lock.create();
}

PD3D11RenderState* getD3D11RenderState() {
  g_state.swapChain = Platform::Gfx::current()->swapChain();
  return &g_state;
}

PResult PD3D11RenderState::resizeSwapChain(uint32_t width, uint32_t height) {
  Platform::Gfx::SwapChain* chain = Platform::Gfx::current()->swapChain();
  swapChain = chain;
  if (chain == nullptr || chain->ResizeBuffers(width, height) != Platform::Gfx::kOk)
    return 9;
  backBufferWidth = width;
  backBufferHeight = height;
  return 0;
}

namespace {

PResult readRegion(const PD3D11RenderState& state, uint32_t widthFactor, uint8_t* pixels, uint64_t byteCount) {
  if (pixels == nullptr)
    return 1;
  if (!state.deviceCreated)
    return 9;
  uint32_t width = state.captureWidth;
  uint32_t height = state.captureHeight;
  if (width == 0 || height == 0) {
    width = state.backBufferWidth;
    height = state.backBufferHeight;
  }
  const uint64_t needed = uint64_t{3} * width * widthFactor * height;
  if (byteCount < needed)
    return 5;
  Platform::Gfx::SwapChain* chain = Platform::Gfx::current()->swapChain();
  if (chain == nullptr ||
      chain->ReadBackBuffer(state.captureX, state.captureY, width * widthFactor, height, pixels, byteCount) !=
          Platform::Gfx::kOk)
    return 9;
  return 0;
}

} // namespace

PResult PD3D11RenderState::readBackBuffer(uint8_t* pixels, uint64_t byteCount) {
  return readRegion(*this, 1, pixels, byteCount);
}

PResult PD3D11RenderState::readEyes(uint8_t* pixels, uint64_t byteCount) {
  return readRegion(*this, 2, pixels, byteCount);
}

void PD3D11RenderState::setCaptureRegion(uint32_t x, uint32_t y, uint32_t width, uint32_t height) {
  captureX = x;
  captureY = y;
  captureWidth = width;
  captureHeight = height;
}

void PD3D11RenderState::releaseDevice() {
  lockDeviceContext();
  if (deviceCreated) {
    releaseGpuTimerQuerySets();
    deviceCreated = false;
  }
  unlockDeviceContext();
  getDeviceContextLock().close();
}

void lockDeviceContext() {
  getDeviceContextLock().lock(kLockWaitStepMs, [](void*) { pumpAllMessages(); }, nullptr);
}

void unlockDeviceContext() { getDeviceContextLock().unlock(); }

} // namespace Radad::PRendering

namespace Radad {

namespace {

std::atomic<uint32_t> g_vsync{1};
std::atomic<uint32_t> g_presented{0};

} // namespace

uint32_t resizeBackBuffers(uint32_t width, uint32_t height) {
  return PRendering::getD3D11RenderState()->resizeSwapChain(width, height);
}

void publishVsync(uint32_t vsync) { g_vsync.store(vsync, std::memory_order_relaxed); }
uint32_t publishedVsync() { return g_vsync.load(std::memory_order_relaxed); }

uint32_t clearBackBufferNow(uint8_t red, uint8_t green, uint8_t blue) {
  Platform::Gfx::SwapChain* swapChain = Platform::Gfx::current()->swapChain();
  if (swapChain == nullptr || swapChain->ClearBackBuffer(red, green, blue) != Platform::Gfx::kOk) {
    return 9;
  }
  return 0;
}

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
