// Which OS thread is the render thread. Code that waits for the render thread
// (data-block destroy) checks that it is not running on it. 0 until the
// renderer starts its thread.
#pragma once

#include <cstdint>

namespace Radad::PRendering {

// Records the render thread's id (Platform::Os::currentThreadId of that thread); 0 clears it.
void setRenderThreadId(uint32_t threadId);
uint32_t renderThreadId();
// Whether the calling thread is the render thread.
bool isRenderThread();

} // namespace Radad::PRendering
