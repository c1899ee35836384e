#include "system/math/bit_ops.h"

#include <bit>

uint32_t popCount8(uint32_t v) { return static_cast<uint32_t>(std::popcount(v & 0xFFu)); }

uint32_t popCount16(uint32_t v) { return static_cast<uint32_t>(std::popcount(v & 0xFFFFu)); }

uint32_t popCount32(uint32_t v) { return static_cast<uint32_t>(std::popcount(v)); }

uint32_t lowestBitIndex8(uint32_t v) {
  // The isolated bit times 29 puts a distinct value in bits 4..7 for each of
  // the eight positions (and 0 for no bit); 255 marks slots no input reaches.
  static constexpr uint8_t kIndex[16] = {8, 0, 255, 1, 6, 255, 255, 2, 7, 255, 5, 255, 255, 4, 3, 0};
  const uint32_t b = v & 0xFFu;
  const uint32_t lowest = b & (0u - b);
  return kIndex[((lowest * 29u) & 0xFFu) / 16u];
}

uint32_t highestBit8(uint32_t v) {
  const uint32_t b = v & 0xFFu;
  return b == 0 ? 0 : std::bit_floor(b);
}
