#include "engine/world_rendering/world_rendering_state.h"

#include <cstdlib>

namespace Radad::PWorldRendering {

void PWorldRenderingState::release() {
  std::free(m_buffers);
  m_buffers = nullptr;
  m_bufferCount = 0;
}

} // namespace Radad::PWorldRendering
