#include "engine/renderer/preprocess_ring_buffer.h"

#include <cstdint>

#include "platform/os/os.h"

namespace Radad::PRendering {

PPreprocessRingBuffer& PPreprocessRingBuffer::getInstance() {
  static PPreprocessRingBuffer instance;
  return instance;
}

void PPreprocessRingBuffer::setBlock(uint8_t* begin, uint32_t size) {
  m_begin = begin;
  m_end = begin != nullptr ? begin + size : nullptr;
  m_size = begin != nullptr ? size : 0;
  m_read.store(begin);
  m_write.store(begin);
}

PResult PPreprocessRingBuffer::createEvent() {
  if (m_event.m_handle != nullptr)
    return 0;
  return PEvent::create(m_event, PEvent::kAutoReset);
}

void PPreprocessRingBuffer::closeEvent() { m_event.close(); }

uint8_t* PPreprocessRingBuffer::allocate(uint32_t byteCount) {
  if (m_begin == nullptr || byteCount == 0)
    return nullptr;
  const uint64_t aligned = (uint64_t{byteCount} + 15u) & ~uint64_t{15};
  uint8_t* write = m_write.load(std::memory_order_acquire);
  uint8_t* read = m_read.load(std::memory_order_acquire);
  // The write position never catches up with the read position from behind:
  // equal positions mean empty.
  if (write >= read) {
    if (static_cast<uint64_t>(m_end - write) >= aligned) {
      m_write.store(write + aligned, std::memory_order_release);
      return write;
    }
    // The tail is too short: wrap to the start when the block fits before the read position.
    if (static_cast<uint64_t>(read - m_begin) > aligned) {
      m_write.store(m_begin + aligned, std::memory_order_release);
      return m_begin;
    }
    return nullptr;
  }
  if (static_cast<uint64_t>(read - write) > aligned) {
    m_write.store(write + aligned, std::memory_order_release);
    return write;
  }
  return nullptr;
}

void PPreprocessRingBuffer::release(uint8_t* end) {
  m_read.store(end, std::memory_order_release);
  m_event.set();
}

void PPreprocessRingBuffer::waitUntilEmpty() const {
  while (!isEmpty())
    Platform::Os::sleepMs(1);
}

void PPreprocessRingBuffer::clear() { setBlock(nullptr, 0); }

} // namespace Radad::PRendering
