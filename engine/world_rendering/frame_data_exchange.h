// The frame-data exchange: where the world update hands a finished frame's
// data to the renderer. It is ready once the render thread has consumed the
// previous frame; the world update hands over only then (and otherwise
// reports that the render was skipped). Main thread hands over; the render
// thread (or a test standing in for it) consumes.
#pragma once

#include <atomic>
#include <cstdint>

namespace Radad::PRendering {
class PRenderer;
}

namespace Radad::PWorldRendering {

class PFrameDataExchange {
public:
  // Whether the previous frame's data has been consumed.
  bool isReady() const { return !m_pending.load(std::memory_order_acquire) && !m_held.load(std::memory_order_acquire); }
  // Hands the frame's data to the renderer; the exchange is busy until the
  // render thread has run the item posted for it. Without a running render
  // thread the frame counts as consumed at once (unless that is switched off).
  void handOff(PRendering::PRenderer* renderer);
  // The frame handed over last has been taken.
  void consume() { m_pending.store(false, std::memory_order_release); }
  // While held, the exchange reports not ready whatever was consumed (tests
  // and tools standing in for a render thread that lags).
  void setHeld(bool held) { m_held.store(held, std::memory_order_release); }
  // Whether a hand-off without a running render thread is consumed at once;
  // on by default (off: it waits for consume).
  void setConsumeAtOnce(bool atOnce) { m_consumeAtOnce = atOnce; }

  uint32_t handOffCount() const { return m_handOffs; }
  PRendering::PRenderer* lastRenderer() const { return m_renderer; }

private:
  std::atomic<bool> m_pending{false};
  std::atomic<bool> m_held{false};
  bool m_consumeAtOnce = true;
  uint32_t m_handOffs = 0;
  PRendering::PRenderer* m_renderer = nullptr;
};

// The process's exchange.
PFrameDataExchange& getFrameDataExchange();

} // namespace Radad::PWorldRendering
