#include "game/online/cm_utils.h"

#include <cstring>

#include "system/memory/sys_new.h"

void unpackHalf4To(uint64_t word, float* out) {
  uint32_t bits[4];
  for (int32_t lane = 0; lane < 4; ++lane)
    bits[lane] = halfToFloatBits(static_cast<uint32_t>(word >> (16 * lane)) & 0xFFFFu);
  std::memcpy(out, bits, sizeof bits);
}

float4 unpackHalf4(uint64_t word) {
  float4 out;
  unpackHalf4To(word, &out.x);
  return out;
}

void unpackHalf4Array(const uint64_t* words, uint32_t count, float* out) {
  // Lane by lane over the whole array: the loop vectorises.
  const auto* halves = reinterpret_cast<const uint16_t*>(words);
  uint32_t bits[256];
  for (uint32_t done = 0; done < 4 * count;) {
    const uint32_t n = 4 * count - done < 256 ? 4 * count - done : 256;
    for (uint32_t i = 0; i < n; ++i) {
      uint16_t half;
      std::memcpy(&half, halves + done + i, sizeof half);
      bits[i] = halfToFloatBits(half);
    }
    std::memcpy(out + done, bits, n * sizeof(uint32_t));
    done += n;
  }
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
