// A stream reader over a memory image the caller keeps alive.
#pragma once

#include <cstdint>

#include "engine/stream/stream.h"

namespace Radad::PSerialization {

class PStreamReaderMemory : public PStreamReader {
public:
  PStreamReaderMemory() = default;
  // Reads the image of size bytes (null or 0 bytes: not open).
  PStreamReaderMemory(const void* base, uint64_t size);
  PStreamReaderMemory(const PStreamReaderMemory&) = delete;
  PStreamReaderMemory& operator=(const PStreamReaderMemory&) = delete;

  // Forgets the image; true when there was one.
  bool close() override;
  bool isOpen() const override { return m_base != nullptr; }
  // A memory image has no name to open by: always false.
  bool open(const char* name) override;
  // Sets the position back to 0; true when there is an image.
  bool reopen() override;
  // Copies min(count, size - position) bytes from the position (which the caller advances).
  int64_t read(void* buffer, int64_t count) override;
  // The count when position + count lies within the image, else 0.
  int64_t skip(int64_t count) override;

private:
  const uint8_t* m_base = nullptr;
  uint64_t m_imageSize = 0;
};

} // namespace Radad::PSerialization
