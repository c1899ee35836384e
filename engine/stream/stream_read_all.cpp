#include "engine/stream/stream_read_all.h"

#include <cstring>
#include <new>

#include "engine/stream/stream.h"

namespace Radad::PSerialization {

namespace {

constexpr int64_t kPiece = 2048;

// Reads pieces until a read gives nothing, growing one buffer by doubling.
std::unique_ptr<uint8_t[]> readPieces(PStreamReader& stream, int64_t& length) {
  int64_t capacity = 4 * kPiece;
  std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[capacity]);
  length = 0;
  while (buffer != nullptr) {
    if (capacity - length < kPiece + 1) {
      std::unique_ptr<uint8_t[]> larger(new (std::nothrow) uint8_t[capacity * 2]);
      if (larger == nullptr)
        return nullptr;
      std::memcpy(larger.get(), buffer.get(), static_cast<size_t>(length));
      buffer = std::move(larger);
      capacity *= 2;
    }
    const int64_t got = stream.read(buffer.get() + length, kPiece);
    if (got <= 0)
      break;
    length += got < kPiece ? got : kPiece;
    stream.setPosition(stream.position() + got);
  }
  return buffer;
}

} // namespace

std::unique_ptr<uint8_t[]> readAll(PStreamReader& stream, int64_t* lengthWithNul) {
  if (lengthWithNul != nullptr)
    *lengthWithNul = 0;
  if (!stream.isOpen())
    return nullptr;
  std::unique_ptr<uint8_t[]> buffer;
  int64_t length = 0;
  if (stream.size() != kStreamSizeUnknown) {
    const int64_t remaining = stream.size() > stream.position() ? stream.size() - stream.position() : 0;
    buffer.reset(new (std::nothrow) uint8_t[static_cast<size_t>(remaining) + 1]);
    if (buffer == nullptr)
      return nullptr;
    if (remaining > 0) {
      const int64_t got = stream.read(buffer.get(), remaining);
      length = got <= 0 ? 0 : (got < remaining ? got : remaining);
      stream.setPosition(stream.position() + length);
    }
  } else {
    buffer = readPieces(stream, length);
    if (buffer == nullptr)
      return nullptr;
  }
  buffer[static_cast<size_t>(length)] = 0;
  if (lengthWithNul != nullptr)
    *lengthWithNul = length + 1;
  return buffer;
}

PResult readAllInto(PStreamReaderFile& stream, std::vector<uint8_t>& bytes) {
  bytes.clear();
  if (!stream.isOpen())
    return kResultNotOpen;
  int64_t length = 0;
  std::unique_ptr<uint8_t[]> buffer = readAll(stream, &length);
  if (buffer == nullptr)
    return kResultOutOfMemory;
  bytes.assign(buffer.get(), buffer.get() + length);
  return kResultOk;
}

} // namespace Radad::PSerialization
