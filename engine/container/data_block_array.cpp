#include "engine/container/data_block_array.h"

#include <atomic>
#include <cassert>

#include "engine/core/tty.h"
#include "engine/renderer/render_thread.h"
#include "platform/os/os.h"

namespace Radad {

namespace {
int32_t loadCount(int32_t* count) { return std::atomic_ref<int32_t>(*count).load(std::memory_order_acquire); }
} // namespace

void waitWhileBufferInFlight(int32_t* inFlightCount, uint32_t reportAfterMs) {
  if (inFlightCount == nullptr || loadCount(inFlightCount) <= 0) {
    return;
  }
  if (PRendering::isRenderThread()) {
    // Only the render thread lowers the count: it would wait for itself.
    assert(!"data block destroyed on the render thread with a buffer in flight");
    ttyPrintf(1, "PDataBlock: destroyed on the render thread with a buffer in flight\n");
  }
  uint32_t waitedMs = 0;
  bool reported = false;
  while (loadCount(inFlightCount) > 0) {
    Platform::Os::sleepMs(1);
    ++waitedMs;
    if (!reported && waitedMs >= reportAfterMs) {
      reported = true;
      ttyPrintf(1, "PDataBlock: buffer still in flight after %u ms, waiting\n", waitedMs);
    }
  }
}

} // namespace Radad
