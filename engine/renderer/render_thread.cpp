#include "engine/renderer/render_thread.h"

#include <atomic>

#include "platform/os/os.h"

namespace Radad::PRendering {

namespace {
std::atomic<uint32_t> g_renderThreadId{0};
}

void setRenderThreadId(uint32_t threadId) { g_renderThreadId.store(threadId, std::memory_order_release); }

uint32_t renderThreadId() { return g_renderThreadId.load(std::memory_order_acquire); }

bool isRenderThread() {
  const uint32_t id = renderThreadId();
  return id != 0 && id == Platform::Os::currentThreadId();
}

} // namespace Radad::PRendering
