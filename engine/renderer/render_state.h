// The renderer's platform state the application reaches into: the swap chain,
// the recursive device-context lock, back-buffer resize and present.
#pragma once

#include <cstdint>

namespace Platform::Gfx {
class SwapChain;
}

namespace Radad::PRendering {

struct PD3D11RenderState {
  void* device;            // no device object exists in the headless renderer
  void* immediateContext;
  Platform::Gfx::SwapChain* swapChain; // null when the graphics system has none
};

// The renderer's platform state; the swap chain is the current graphics system's.
PD3D11RenderState* getD3D11RenderState();

// Take and release one level of the recursive device-context lock.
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
// Frames presented since start (test read-back).
uint32_t presentedFrames();

} // namespace Radad
