#include "game/online/cm_utils.h"

#include <cstring>
#include <numbers>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "system/memory/sys_new.h"

namespace {

#if defined(__SSE2__)
// halfToFloatBits on four 32-bit lanes, each holding one half.
inline __m128i halvesToFloatBits(__m128i h) {
  const __m128i sign = _mm_slli_epi32(_mm_and_si128(h, _mm_set1_epi32(0x8000)), 16);
  const __m128i exponent = _mm_and_si128(h, _mm_set1_epi32(0x7C00));
  const __m128i mantissa = _mm_and_si128(h, _mm_set1_epi32(0x3FF));
  const __m128i normal = _mm_or_si128(
      sign, _mm_add_epi32(_mm_slli_epi32(_mm_and_si128(h, _mm_set1_epi32(0x7FFF)), 13), _mm_set1_epi32(112 << 23)));
  const __m128i isZero = _mm_cmpeq_epi32(exponent, _mm_setzero_si128());
  const __m128i isTop = _mm_cmpeq_epi32(exponent, _mm_set1_epi32(0x7C00));
  const __m128i isNan = _mm_andnot_si128(_mm_cmpeq_epi32(mantissa, _mm_setzero_si128()), isTop);
  const __m128i isInf = _mm_andnot_si128(isNan, isTop);
  __m128i out = _mm_andnot_si128(_mm_or_si128(isZero, isTop), normal);
  out = _mm_or_si128(out, _mm_and_si128(isZero, sign));
  out = _mm_or_si128(out, _mm_and_si128(isInf, _mm_or_si128(sign, _mm_set1_epi32(0x7F800000))));
  return _mm_or_si128(out, _mm_and_si128(isNan, _mm_set1_epi32(0x7FC00000)));
}
#endif

} // namespace

void unpackHalf4To(uint64_t word, float* out) {
#if defined(__SSE2__)
  const __m128i halves = _mm_unpacklo_epi16(_mm_cvtsi64_si128(static_cast<int64_t>(word)), _mm_setzero_si128());
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), halvesToFloatBits(halves));
#else
  uint32_t bits[4];
  for (int32_t lane = 0; lane < 4; ++lane)
    bits[lane] = halfToFloatBits(static_cast<uint32_t>(word >> (16 * lane)) & 0xFFFFu);
  std::memcpy(out, bits, sizeof bits);
#endif
}

float4 unpackHalf4(uint64_t word) {
  float4 out;
  unpackHalf4To(word, &out.x);
  return out;
}

void unpackHalf4Array(const uint64_t* words, uint32_t count, float* out) {
  uint32_t i = 0;
#if defined(__SSE2__)
  // Two words (eight halves) a round.
  for (; i + 2 <= count; i += 2) {
    const __m128i packed = _mm_loadu_si128(reinterpret_cast<const __m128i*>(words + i));
    const __m128i low = _mm_unpacklo_epi16(packed, _mm_setzero_si128());
    const __m128i high = _mm_unpackhi_epi16(packed, _mm_setzero_si128());
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * i), halvesToFloatBits(low));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * i + 4), halvesToFloatBits(high));
  }
#endif
  for (; i < count; ++i)
    unpackHalf4To(words[i], out + 4 * i);
}

void setMaskBit(uint8_t* mask, uint32_t n, bool on) {
  if (mask == nullptr || n >= 24)
    return;
  const uint8_t bit = static_cast<uint8_t>(1u << (n & 7u));
  if (on)
    mask[n >> 3] = static_cast<uint8_t>(mask[n >> 3] | bit);
  else
    mask[n >> 3] = static_cast<uint8_t>(mask[n >> 3] & ~bit);
}

bool testBitBelow24(const uint8_t* mask, uint32_t n) {
  return mask != nullptr && n < 24 && (mask[n >> 3] >> (n & 7u) & 1u) != 0;
}

void freeDataBuf(CmDataBuf* buffer) {
  if (buffer == nullptr)
    return;
  if (buffer->size != 0)
    sysMemRelease(buffer->data);
  buffer->data = nullptr;
  buffer->size = 0;
}

int16_t cmFacingDegrees(float radians) {
  const float degrees = radians * (180.0f / std::numbers::pi_v<float>);
  if (!(degrees > -32768.0f && degrees < 32768.0f))
    return 0;
  return static_cast<int16_t>(degrees);
}
