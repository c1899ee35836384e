#include "system/math/bit_ops.h"

#include <cstdint>

#include <gtest/gtest.h>

namespace {

uint32_t countBits(uint32_t v) {
  uint32_t n = 0;
  for (; v != 0; v >>= 1) n += v & 1u;
  return n;
}

TEST(PopCount, CountsOnlyTheLowBits) {
  struct Case {
    uint32_t v, low8, low16, all;
  };
  const Case cases[] = {
      {0u, 0, 0, 0},           {0xFFFFFFFFu, 8, 16, 32}, {0x0000FF00u, 0, 8, 8},
      {0x80000001u, 1, 1, 2},  {0x00010080u, 1, 1, 2},   {0xA5A5A5A5u, 4, 8, 16},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(popCount8(k.v), k.low8) << std::hex << k.v;
    EXPECT_EQ(popCount16(k.v), k.low16) << std::hex << k.v;
    EXPECT_EQ(popCount32(k.v), k.all) << std::hex << k.v;
  }
}

TEST(LowestBitIndex8, EveryByteAndHighBitsIgnored) {
  EXPECT_EQ(lowestBitIndex8(0x28u), 3u);
  EXPECT_EQ(lowestBitIndex8(0u), 8u);
  for (uint32_t b = 0; b < 256; ++b) {
    uint32_t expected = 8;
    for (uint32_t i = 0; i < 8; ++i) {
      if (b & (1u << i)) {
        expected = i;
        break;
      }
    }
    EXPECT_EQ(lowestBitIndex8(b), expected) << b;
    EXPECT_EQ(lowestBitIndex8(b | 0xABCD00u), expected) << b;
    EXPECT_EQ(popCount8(b), countBits(b));
  }
}

TEST(HighestBit8, EveryByteAndHighBitsIgnored) {
  for (uint32_t b = 0; b < 256; ++b) {
    uint32_t expected = 0;
    for (uint32_t i = 0; i < 8; ++i) {
      if (b & (1u << i)) expected = 1u << i;
    }
    EXPECT_EQ(highestBit8(b), expected) << b;
    EXPECT_EQ(highestBit8(b | 0xFF00u), expected) << b;
  }
}

} // namespace
