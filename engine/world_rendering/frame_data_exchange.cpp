#include "engine/world_rendering/frame_data_exchange.h"

#include "engine/renderer/render_thread.h"

namespace Radad::PWorldRendering {

namespace {

// Runs on the render thread after the items the frame posted before it.
void consumeFrame(void* exchange, void*) { static_cast<PFrameDataExchange*>(exchange)->consume(); }

} // namespace

void PFrameDataExchange::handOff(PRendering::PRenderer* renderer) {
  m_renderer = renderer;
  ++m_handOffs;
  m_pending.store(true, std::memory_order_release);
  PRendering::PRenderThread& thread = PRendering::PRenderThread::getInstance();
  if (thread.isRunning() && thread.post(consumeFrame, this, nullptr) == kResultOk) {
    return;
  }
  if (m_consumeAtOnce) {
    consume();
  }
}

PFrameDataExchange& getFrameDataExchange() {
  static PFrameDataExchange exchange;
  return exchange;
}

} // namespace Radad::PWorldRendering
