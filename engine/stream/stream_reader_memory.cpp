#include "engine/stream/stream_reader_memory.h"

#include <cstring>

namespace Radad::PSerialization {

PStreamReaderMemory::PStreamReaderMemory(const void* base, uint64_t size) {
  if (base != nullptr && size != 0) {
    m_base = static_cast<const uint8_t*>(base);
    m_imageSize = size;
    m_size = static_cast<int64_t>(size);
    m_openResult = kResultOk;
  }
}

bool PStreamReaderMemory::close() {
  const bool had = m_base != nullptr;
  m_base = nullptr;
  m_imageSize = 0;
  m_size = kStreamSizeUnknown;
  m_position = 0;
  m_openResult = kResultNotOpen;
  return had;
}

bool PStreamReaderMemory::open(const char*) { return false; }

bool PStreamReaderMemory::reopen() {
  m_position = 0;
  return m_base != nullptr;
}

int64_t PStreamReaderMemory::read(void* buffer, int64_t count) {
  if (m_base == nullptr || buffer == nullptr || count <= 0 || m_position < 0 ||
      static_cast<uint64_t>(m_position) >= m_imageSize) {
    return 0;
  }
  const uint64_t left = m_imageSize - static_cast<uint64_t>(m_position);
  const uint64_t bytes = static_cast<uint64_t>(count) < left ? static_cast<uint64_t>(count) : left;
  std::memcpy(buffer, m_base + m_position, bytes);
  return static_cast<int64_t>(bytes);
}

int64_t PStreamReaderMemory::skip(int64_t count) {
  if (m_base == nullptr || count < 0 || m_position < 0 || static_cast<uint64_t>(m_position) > m_imageSize ||
      static_cast<uint64_t>(count) > m_imageSize - static_cast<uint64_t>(m_position)) {
    return 0;
  }
  return count;
}

} // namespace Radad::PSerialization
