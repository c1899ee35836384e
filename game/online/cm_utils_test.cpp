#include "game/online/cm_utils.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

#include "system/math/math_helpers.h"
#include "system/memory/heap.h"

namespace {

uint32_t bitsOf(float f) { return std::bit_cast<uint32_t>(f); }

// The conversion written out with branches and ldexp, same rules.
uint32_t referenceBits(uint16_t half) {
  const bool negative = (half & 0x8000) != 0;
  const int32_t exponent = (half >> 10) & 31;
  const int32_t mantissa = half & 1023;
  float value;
  if (exponent == 0)
    value = 0.0f;
  else if (exponent == 31)
    return mantissa != 0 ? 0x7FC00000u : bitsOf(negative ? -INFINITY : INFINITY);
  else
    value = std::ldexp(1.0f + static_cast<float>(mantissa) / 1024.0f, exponent - 15);
  return bitsOf(negative ? -value : value);
}

TEST(CmUtils, UnpackHalf4Cases) {
  struct Case {
    uint16_t half;
    uint32_t bits;
  };
  const Case cases[] = {
      {0x7C00, 0x7F800000u}, // +infinity
      {0xFC00, 0xFF800000u}, // -infinity
      {0x7E00, 0x7FC00000u}, // quiet NaN
      {0xFE01, 0x7FC00000u}, // negative NaN with payload: positive quiet NaN
      {0x7C01, 0x7FC00000u}, // signalling NaN
      {0x0001, 0x00000000u}, // subnormal: +0
      {0x83FF, 0x80000000u}, // negative subnormal: -0
      {0x8000, 0x80000000u}, // -0
      {0x3C00, 0x3F800000u}, // 1
      {0xC000, 0xC0000000u}, // -2
      {0x7BFF, 0x477FE000u}, // 65504
      {0x0400, 0x38800000u}, // smallest normal
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.half);
    // The case in each lane, the other lanes holding 1.0.
    for (int32_t lane = 0; lane < 4; ++lane) {
      uint64_t word = 0x3C003C003C003C00ull;
      word &= ~(0xFFFFull << (16 * lane));
      word |= static_cast<uint64_t>(c.half) << (16 * lane);
      const float4 v = unpackHalf4(word);
      const float lanes[4] = {v.x, v.y, v.z, v.w};
      for (int32_t i = 0; i < 4; ++i)
        EXPECT_EQ(i == lane ? c.bits : 0x3F800000u, bitsOf(lanes[i])) << "lane " << i;
    }
  }
}

TEST(CmUtils, UnpackHalfMatchesTheReferenceForEveryHalf) {
  std::vector<uint64_t> words(16384);
  for (uint32_t i = 0; i < 16384; ++i) {
    uint64_t w = 0;
    for (uint32_t lane = 0; lane < 4; ++lane)
      w |= static_cast<uint64_t>(i * 4 + lane) << (16 * lane);
    words[i] = w;
  }
  std::vector<float> out(65536);
  unpackHalf4Array(words.data(), 16384, out.data());
  for (uint32_t h = 0; h < 65536; ++h) {
    ASSERT_EQ(referenceBits(static_cast<uint16_t>(h)), bitsOf(out[h])) << h;
    float one[4];
    unpackHalf4To(words[h / 4], one);
    ASSERT_EQ(bitsOf(out[h]), bitsOf(one[h % 4])) << h;
  }
}

TEST(CmUtils, PackedHalvesComeBack) {
  // Values the packing keeps exactly come back unchanged.
  for (const float f : {0.5f, -3.25f, 1024.0f, 65504.0f, -0.0f}) {
    const uint16_t half = floatToHalfBits(f);
    EXPECT_EQ(bitsOf(f), bitsOf(unpackHalf4(half).x)) << f;
  }
}

TEST(CmUtils, MaskBitsBelow24) {
  uint8_t mask[4] = {0, 0, 0, 0xAA};
  struct Step {
    uint32_t n;
    bool on;
    uint8_t expect[3];
  };
  const Step steps[] = {
      {0, true, {0x01, 0, 0}},     {23, true, {0x01, 0, 0x80}}, {9, true, {0x01, 0x02, 0x80}},
      {24, true, {0x01, 0x02, 0x80}}, {0, false, {0, 0x02, 0x80}}, {200, false, {0, 0x02, 0x80}},
  };
  for (const Step& s : steps) {
    setMaskBit(mask, s.n, s.on);
    EXPECT_EQ(0, std::memcmp(mask, s.expect, 3)) << s.n;
    EXPECT_EQ(0xAA, mask[3]);
  }
  EXPECT_TRUE(testBitBelow24(mask, 9));
  EXPECT_TRUE(testBitBelow24(mask, 23));
  EXPECT_FALSE(testBitBelow24(mask, 24));
  EXPECT_FALSE(testBitBelow24(mask, 0));
  setMaskBit(nullptr, 3, true);
  EXPECT_FALSE(testBitBelow24(nullptr, 3));
}

TEST(CmUtils, FreeDataBufFreesOnlyWithASize) {
  CmDataBuf buf{static_cast<uint8_t*>(sysMemAlloc(64, 16, 21, -1)), 64};
  ASSERT_NE(nullptr, buf.data);
  const size_t freeBefore = sysMemGetFreeTotal(21);
  freeDataBuf(&buf);
  EXPECT_EQ(nullptr, buf.data);
  EXPECT_EQ(0u, buf.size);
  EXPECT_GT(sysMemGetFreeTotal(21), freeBefore);
  // A size of 0 clears without freeing.
  uint8_t local = 0;
  CmDataBuf none{&local, 0};
  freeDataBuf(&none);
  EXPECT_EQ(nullptr, none.data);
  freeDataBuf(nullptr);
}

} // namespace
