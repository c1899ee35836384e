// Small helpers of the co-op command layer: unpacking four half floats, a
// 24-bit member bit set, and an owned buffer record.
#pragma once

#include <cstdint>

#include "system/math/vec_math.h"

// The float bits of one IEEE 754 half: exponent 0 gives a signed zero
// (subnormals flush to zero), exponent 31 a signed infinity without mantissa
// and the positive quiet NaN 0x7FC00000 with one; otherwise exponent + 112 and
// mantissa << 13, sign kept.
inline uint32_t halfToFloatBits(uint32_t half) {
  const uint32_t sign = (half & 0x8000u) << 16;
  const uint32_t exponent = (half >> 10) & 0x1Fu;
  const uint32_t mantissa = half & 0x3FFu;
  const uint32_t normal = sign | (exponent + 112u) << 23 | mantissa << 13;
  const uint32_t special = mantissa != 0 ? 0x7FC00000u : (sign | 0x7F800000u);
  return exponent == 0 ? sign : exponent == 31 ? special : normal;
}

// Four halves packed in a word (lowest 16 bits first) to four floats.
float4 unpackHalf4(uint64_t word);
// unpackHalf4 written to out[0..3].
void unpackHalf4To(uint64_t word, float* out);
// unpackHalf4To over count words: out receives 4 * count floats.
void unpackHalf4Array(const uint64_t* words, uint32_t count, float* out);

// Sets (on) or clears bit n of a 3-byte bit set; n of 24 or more does nothing.
void setMaskBit(uint8_t* mask, uint32_t n, bool on);
// Bit n of a 3-byte bit set; false for n of 24 or more.
bool testBitBelow24(const uint8_t* mask, uint32_t n);

// A heap buffer and its size.
struct CmDataBuf {
  uint8_t* data = nullptr;
  uint64_t size = 0;
};
static_assert(sizeof(CmDataBuf) == 16);
// Frees the buffer when its size is nonzero, then clears both fields.
void freeDataBuf(CmDataBuf* buffer);

// A facing in radians as the whole degrees co-op records carry (truncated);
// 0 for an angle that is not finite or does not fit 16 bits.
int16_t cmFacingDegrees(float radians);
