// The renderer's data blocks, as far as code below the renderer needs them.
#pragma once

#include <cstdint>

namespace Radad::PGeometry {

class PDataBlock {
public:
  // Address of the count of uses of the given buffer still pending on the render
  // thread. Stays 0: nothing is queued to a render thread in this build.
  int32_t* getBufferInFlightCount(uint32_t bufferIndex);
  int32_t* bufferInFlightCount(uint32_t bufferIndex) { return getBufferInFlightCount(bufferIndex); }
  // Number of GPU buffers the block owns.
  uint32_t bufferCount() const { return m_bufferCount; }
  bool isBound() const { return m_bound; }
  // Releases the block's GPU buffers and views (none exist without a device)
  // and clears the bound flag.
  void unbind();

  uint32_t m_bufferCount = 0;
  bool m_bound = false;
};

} // namespace Radad::PGeometry
