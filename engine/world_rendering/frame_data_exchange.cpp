#include "engine/world_rendering/frame_data_exchange.h"

namespace Radad::PWorldRendering {

void PFrameDataExchange::handOff(PRendering::PRenderer* renderer) {
  m_renderer = renderer;
  ++m_handOffs;
  m_pending.store(!m_consumeAtOnce, std::memory_order_release);
}

PFrameDataExchange& getFrameDataExchange() {
  static PFrameDataExchange exchange;
  return exchange;
}

} // namespace Radad::PWorldRendering
