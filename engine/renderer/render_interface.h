// Creating the render interface: the graphics device and swap chain for the
// main window, and the optional GPU timer query sets.
#pragma once

#include <cstdint>

#include "engine/core/result.h"

namespace Radad::PRendering {

// Creation parameters the driver fills and hands over through the application.
struct PRenderInterfaceParams {
  void* m_window;          // main window handle
  uint32_t m_msaaSamples;  // at least 1
  uint8_t m_reserved;      // always 0
  uint8_t m_vsync;         // non-zero: present with interval 1
};

// A swap-chain rectangle: when any value is non-zero it is used instead of the sizes record.
struct PSwapChainRect {
  uint32_t m_values[4];
};

// The alternative creation record of two sizes (1,048,576 and 262,144 by default).
struct PRenderInterfaceSizes {
  uint32_t m_first;
  uint32_t m_second;
};

// What the last initializeRenderInterface created (test read-back).
struct PRenderInterfaceInfo {
  uint32_t width;
  uint32_t height;
  uint32_t msaaSamples;    // clamped to 1..16
  uint32_t presentInterval;
  bool windowed;
  bool usedRect;           // the rectangle was given instead of the sizes
  PSwapChainRect rect;
  PRenderInterfaceSizes sizes;
};

// Creates the device and swap chain for the window's client size, windowed,
// with the MSAA samples clamped to 1..16 and present interval 1 when vsync is
// set, else 0. Exactly one of rect and sizes is used (rect when not null).
// 0, 1 without parameters, 9 when there is no swap chain or the resize fails.
PResult initializeRenderInterface(const PRenderInterfaceParams* params, const PSwapChainRect* rect,
                                  const PRenderInterfaceSizes* sizes);
PRenderInterfaceInfo renderInterfaceInfo();

// One set of GPU timer queries: a timestamp-disjoint query and two timestamps.
struct PGpuTimerQuerySet {
  uint32_t m_disjointQuery;
  uint32_t m_startQuery;
  uint32_t m_endQuery;
  uint32_t m_flags;
  uint64_t m_frequency;
  uint64_t m_startTime;
  uint64_t m_endTime;
  uint64_t m_reserved;
};
static_assert(sizeof(PGpuTimerQuerySet) == 48);

// Creates count query sets when the device has none yet (call under the
// device-context lock): 0 (also when sets exist already), 13 out of memory.
PResult createGpuTimerQuerySets(uint32_t count);
uint32_t gpuTimerQuerySetCount();
const PGpuTimerQuerySet* gpuTimerQuerySets();
// Frees the query sets (with the device release).
void releaseGpuTimerQuerySets();

} // namespace Radad::PRendering

namespace Radad::PRendering {

// Initialises the render resources shared by every renderer (the data blocks
// the renderer binds); nothing needs making in this build: 0.
PResult initializeSharedRenderResources();

} // namespace Radad::PRendering
