// The preprocess ring: a 4 MB scratch block that per-frame preprocessing takes
// blocks from in order and gives back by advancing the read position. The
// application hands it the block at start-up and takes it back at shutdown,
// after every block handed out has been returned.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/core/result.h"
#include "engine/render/event.h"

namespace Radad::PRendering {

class PPreprocessRingBuffer {
public:
  static constexpr uint32_t kSize = 4 * 1024 * 1024;

  static PPreprocessRingBuffer& getInstance();

  // Takes the block: begin, end = begin + size, read and write at the start.
  void setBlock(uint8_t* begin, uint32_t size);
  // Creates the ring's event (automatic reset) when it has none: 0, or 9.
  PResult createEvent();
  void closeEvent();
  bool hasEvent() const { return m_event.m_created; }

  // Hands out byteCount bytes (16-byte aligned) at the write position,
  // wrapping to the start when the end is reached: null when the ring has no
  // block or not that much is free.
  uint8_t* allocate(uint32_t byteCount);
  // Gives back the oldest blocks up to (excluding) position end: the read
  // position moves there and the event is set.
  void release(uint8_t* end);
  // Whether every block handed out has been given back.
  bool isEmpty() const { return m_read.load(std::memory_order_acquire) == m_write.load(std::memory_order_acquire); }
  // Waits, sleeping 1 ms per poll, until every block is back.
  void waitUntilEmpty() const;
  // Forgets the block (positions null).
  void clear();

  uint8_t* begin() const { return m_begin; }
  uint8_t* end() const { return m_end; }
  uint32_t size() const { return m_size; }

private:
  uint8_t* m_begin = nullptr;
  uint8_t* m_end = nullptr;
  uint32_t m_size = 0;
  std::atomic<uint8_t*> m_read{nullptr};
  std::atomic<uint8_t*> m_write{nullptr};
  PEvent m_event;
};

} // namespace Radad::PRendering
