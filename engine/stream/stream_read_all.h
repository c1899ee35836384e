// Reading the rest of a stream into one NUL-terminated buffer, for callers
// that parse a whole file in memory.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/result.h"

namespace Radad::PSerialization {

class PStreamReader;
class PStreamReaderFile;

// The rest of the stream from its position in a new buffer one byte longer,
// NUL-terminated; *lengthWithNul (when given) receives the bytes read + 1. With
// a known size one read; otherwise reads of 2048 bytes until one gives 0. The
// position advances by what was read. Null when the stream is not open or
// memory is short.
std::unique_ptr<uint8_t[]> readAll(PStreamReader& stream, int64_t* lengthWithNul);

// readAll into bytes (replacing its contents): 0, 11 when the stream is not
// open, 13 when memory is short (bytes then empty).
PResult readAllInto(PStreamReaderFile& stream, std::vector<uint8_t>& bytes);

} // namespace Radad::PSerialization
