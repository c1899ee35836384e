#include "engine/renderer/render_interface.h"

#include <algorithm>
#include <new>

#include "engine/renderer/render_state.h"
#include "platform/gfx/device.h"
#include "platform/window/window.h"

namespace Radad::PRendering {

namespace {

PRenderInterfaceInfo g_info{};
PGpuTimerQuerySet* g_querySets = nullptr;
uint32_t g_querySetCount = 0;

} // namespace

PResult initializeRenderInterface(const PRenderInterfaceParams* params, const PSwapChainRect* rect,
                                  const PRenderInterfaceSizes* sizes) {
  if (params == nullptr || (rect == nullptr && sizes == nullptr))
    return 1;
  uint32_t width = 0;
  uint32_t height = 0;
  Platform::Window::current()->clientSize(&width, &height);
  width = std::max(width, 1u);
  height = std::max(height, 1u);
  PRenderInterfaceInfo info{};
  info.width = width;
  info.height = height;
  info.msaaSamples = std::clamp(params->m_msaaSamples, 1u, 16u);
  info.presentInterval = params->m_vsync != 0 ? 1 : 0;
  info.windowed = true;
  info.usedRect = rect != nullptr;
  if (rect != nullptr)
    info.rect = *rect;
  else
    info.sizes = *sizes;

  PD3D11RenderState* state = getD3D11RenderState();
  if (state->resizeSwapChain(width, height) != 0)
    return 9;
  state->deviceCreated = Platform::Gfx::currentDevice() != nullptr;
  if (!state->deviceCreated)
    return 9;
  state->setCaptureRegion(0, 0, 0, 0);
  publishVsync(info.presentInterval);
  g_info = info;
  return 0;
}

PRenderInterfaceInfo renderInterfaceInfo() { return g_info; }

PResult createGpuTimerQuerySets(uint32_t count) {
  if (count == 0 || g_querySets != nullptr)
    return 0;
  g_querySets = new (std::nothrow) PGpuTimerQuerySet[count]();
  if (g_querySets == nullptr)
    return 13;
  // Query ids: three per set, numbered from 1 in creation order.
  for (uint32_t i = 0; i < count; ++i) {
    g_querySets[i].m_disjointQuery = 3 * i + 1;
    g_querySets[i].m_startQuery = 3 * i + 2;
    g_querySets[i].m_endQuery = 3 * i + 3;
  }
  g_querySetCount = count;
  return 0;
}

uint32_t gpuTimerQuerySetCount() { return g_querySetCount; }
const PGpuTimerQuerySet* gpuTimerQuerySets() { return g_querySets; }

void releaseGpuTimerQuerySets() {
  delete[] g_querySets;
  g_querySets = nullptr;
  g_querySetCount = 0;
}

PResult initializeSharedRenderResources() { return 0; }

} // namespace Radad::PRendering
