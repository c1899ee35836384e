// Destroying arrays of the renderer's data blocks. A data block's GPU buffers
// may still be in use by commands queued to the render thread; a block is
// never freed while any of its buffers is in flight.
#pragma once

#include <cstdint>

#include "engine/memory/allocation.h"

namespace Radad {

// After this long a wait for a buffer reports itself once (and goes on waiting).
constexpr uint32_t kBufferWaitReportMs = 5000;

// Waits in 1 ms sleeps while the in-flight count (lowered by the render
// thread) is above 0. Called on the render thread with work in flight it would
// wait for itself: asserts in debug builds, reports in release builds. Past
// reportAfterMs it reports once and keeps waiting; it never gives up.
void waitWhileBufferInFlight(int32_t* inFlightCount, uint32_t reportAfterMs = kBufferWaitReportMs);

// Destroys an array of count data blocks and frees its storage: for every
// buffer of a block it waits until the buffer is out of flight, unbinds the
// block when bound, then runs the block's destructor (which releases its
// buffer small array and record array). Nothing for a null array.
// Block provides bufferCount(), bufferInFlightCount(index) -> int32_t*,
// isBound() and unbind().
template <class Block>
void destroyDataBlockArray(Block* blocks, uint32_t count) {
  if (blocks == nullptr) {
    return;
  }
  for (uint32_t i = 0; i < count; ++i) {
    Block& block = blocks[i];
    const uint32_t buffers = block.bufferCount();
    for (uint32_t b = 0; b < buffers; ++b) {
      waitWhileBufferInFlight(block.bufferInFlightCount(b));
    }
    if (block.isBound()) {
      block.unbind();
    }
    block.~Block();
  }
  engineFree(blocks);
}

} // namespace Radad
