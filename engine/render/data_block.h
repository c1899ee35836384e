// The renderer's data blocks, as far as code below the renderer needs them.
#pragma once

#include <cstdint>

namespace Radad::PGeometry {

class PDataBlock {
public:
  // Address of the count of uses of the given buffer still pending on the render
  // thread. Stays 0: nothing is queued to a render thread in this build.
  int32_t* getBufferInFlightCount(uint32_t bufferIndex);
};

} // namespace Radad::PGeometry
