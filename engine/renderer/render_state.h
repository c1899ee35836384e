// The renderer's platform state the application reaches into: the swap chain,
// the back-buffer size, the recursive device-context lock, back-buffer resize,
// read-back and present, and the two message-pump hooks the driver installs so
// that waits on the main thread keep the window responsive.
#pragma once

#include <cstdint>

#include "engine/core/result.h"

namespace Platform::Gfx {
class SwapChain;
}

namespace Radad {
class PRecursiveMutex;
}

namespace Radad::PRendering {

// A pump hook: handles waiting window messages; the context is the driver's.
using PPumpHook = int32_t (*)(void* context);

// Installs the driver's two hooks (null removes one). They run only on the
// thread that installed them: the device-context lock calls pumpAll between
// its 1000 ms waits, the renderer's endFrame calls pumpOne between its waits.
void setPumpHooks(PPumpHook pumpAll, void* pumpAllContext, PPumpHook pumpOne, void* pumpOneContext);
// Removes both hooks and their contexts.
void clearPumpHooks();
// Calls the hook when one is installed and the caller is its thread; 0 otherwise.
int32_t pumpAllMessages();
int32_t pumpOneMessage();

struct PD3D11RenderState {
  void* device;            // no device object exists in the headless renderer
  void* immediateContext;
  Platform::Gfx::SwapChain* swapChain; // null when the graphics system has none
  uint32_t backBufferWidth;   // set by initializeRenderInterface and resizeSwapChain
  uint32_t backBufferHeight;
  bool deviceCreated;         // set by initializeRenderInterface, cleared by releaseDevice
  uint32_t captureX;          // the region readBackBuffer copies
  uint32_t captureY;
  uint32_t captureWidth;
  uint32_t captureHeight;

  // Resizes the swap chain's buffers and records the new size: 0, or 9 when
  // there is no swap chain or the resize fails.
  PResult resizeSwapChain(uint32_t width, uint32_t height);
  // Copies the capture region (the whole back buffer when the region is
  // empty) into pixels as 24-bit RGB rows of 3 x width bytes, the bottom row
  // first (as a bitmap stores them): 0, 1 for null pixels, 5 when byteCount
  // is too small, 9 without a device or swap chain.
  PResult readBackBuffer(uint8_t* pixels, uint64_t byteCount);
  // Copies both eyes side by side (2 x capture width by capture height) into
  // pixels as readBackBuffer does.
  PResult readEyes(uint8_t* pixels, uint64_t byteCount);
  // Sets the region readBackBuffer and readEyes copy.
  void setCaptureRegion(uint32_t x, uint32_t y, uint32_t width, uint32_t height);
  // Under the device-context lock: frees the render interface's resources and
  // the device when one was created, then closes the lock's event.
  void releaseDevice();
};

// The renderer's platform state; the swap chain is the current graphics system's.
PD3D11RenderState* getD3D11RenderState();

// The device-context lock, made on first use with its wake event.
PRecursiveMutex& getDeviceContextLock();
// Creates the lock's wake event when it has none (automatic reset, not
// signalled): 0, or 9 when it cannot be created.
PResult ensureDeviceContextLockEvent();

// Take and release one level of the recursive device-context lock. A taker
// that has to wait waits in 1000 ms steps and pumps all window messages
// between steps (only on the hooks' thread).
void lockDeviceContext();
void unlockDeviceContext();

} // namespace Radad::PRendering

namespace Radad {

// Resizes the renderer's back buffers (taken under the device-context lock by the caller).
// 0, or 9 when there is no swap chain or the resize fails.
uint32_t resizeBackBuffers(uint32_t width, uint32_t height);
// The vsync value presentFrame reads: non-zero presents with sync interval 1.
void publishVsync(uint32_t vsync);
uint32_t publishedVsync();
// Presents the back buffer with sync interval 1 when vsync is published, else 0.
// 0, or 9 when there is no swap chain or the present fails.
uint32_t presentFrame();
// Fills the back buffer with a colour (under the device-context lock): 0, or
// 9 when there is no swap chain or the clear fails.
uint32_t clearBackBufferNow(uint8_t red, uint8_t green, uint8_t blue);
// Frames presented since start (test read-back).
uint32_t presentedFrames();

} // namespace Radad
