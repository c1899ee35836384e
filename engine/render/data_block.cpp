#include "engine/render/data_block.h"

namespace Radad::PGeometry {

namespace {
int32_t g_noBuffersInFlight = 0;
}

int32_t* PDataBlock::getBufferInFlightCount(uint32_t) {
  return &g_noBuffersInFlight;
}

void PDataBlock::unbind() {
  m_buffer.reset();
  m_bufferCount = 0;
  m_bound = false;
}

} // namespace Radad::PGeometry
