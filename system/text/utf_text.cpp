#include "system/text/utf_text.h"

#include <bit>
#include <cstring>
#include <emmintrin.h>

namespace {

constexpr int32_t kLineMaxChars = 512;
constexpr int32_t kSharedUnits = 512;

const uint8_t* bytes(const char* s) { return reinterpret_cast<const uint8_t*>(s); }

// Whether the len - 1 bytes after a lead byte are all present (none is the
// terminator). Stops at the first 0, so it never reads past the end.
bool sequenceComplete(const uint8_t* p, int32_t len) {
  for (int32_t i = 1; i < len; ++i) {
    if (p[i] == 0) return false;
  }
  return true;
}

// The decoding loop of utf8ToUtf16. With Write, at most `room` units go to out;
// without, everything is counted. Returns the number of units produced.
//
// Runs of ASCII go 16 bytes at a time, but only over bytes already known to be
// readable and non-zero: `known` is extended by bounded strnlen windows, so the
// decoder never looks past the terminator, not even within an aligned block.
template <bool Write>
int32_t decodeUtf8(char16_t* out, const uint8_t* p, int32_t room) {
  constexpr std::size_t kWindow = 256;
  const uint8_t* known = p; // every byte in [p, known) is non-zero
  bool knownEnd = false;    // *known is the terminator
  int32_t n = 0;
  for (;;) {
    uint32_t b = *p;
    if (b >= 0x80) {
      if (b < 0xC0 || b >= 0xF0) { // stray continuation byte, or a character above U+FFFF
        ++p;
        continue;
      }
      // Each byte of a sequence is checked against the terminator before the next is read.
      char16_t unit;
      const uint32_t b1 = p[1];
      if (b1 == 0) return n;
      if (b < 0xE0) {
        unit = static_cast<char16_t>(((b & 0x1Fu) << 6) | (b1 & 0x3Fu));
        p += 2;
      } else {
        const uint32_t b2 = p[2];
        if (b2 == 0) return n;
        unit = static_cast<char16_t>(((b & 0x0Fu) << 12) | ((b1 & 0x3Fu) << 6) | (b2 & 0x3Fu));
        p += 3;
      }
      if constexpr (Write) {
        if (n == room) return n;
        out[n] = unit;
      }
      ++n;
      continue;
    }
    if (b == 0) return n;

    // An ASCII run, 16 bytes at a time where the bytes are known and the room
    // allows. Units are only stored for ASCII bytes, so nothing beyond the
    // decoded text is ever written: a block with a byte of 0x80 or above stores
    // its first half when that half is ASCII, and leaves the rest to the loop below.
    for (;;) {
      if (known - p < 16 && !knownEnd) {
        if (known < p) known = p;
        const std::size_t k = strnlen(reinterpret_cast<const char*>(known), kWindow);
        known += k;
        knownEnd = k < kWindow;
      }
      if (known - p < 16) break;
      if constexpr (Write) {
        if (room - n < 16) break;
      }
      const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      const uint32_t high = static_cast<uint32_t>(_mm_movemask_epi8(block));
      const int32_t ascii = high == 0 ? 16 : std::countr_zero(high) >= 8 ? 8 : 0;
      if constexpr (Write) {
        const __m128i zero = _mm_setzero_si128();
        if (ascii >= 8) _mm_storeu_si128(reinterpret_cast<__m128i*>(out + n), _mm_unpacklo_epi8(block, zero));
        if (ascii == 16) _mm_storeu_si128(reinterpret_cast<__m128i*>(out + n + 8), _mm_unpackhi_epi8(block, zero));
      }
      n += ascii;
      p += ascii;
      if (ascii < 16) break;
    }
    // Near the end or the room limit: one byte at a time. b - 1 < 0x7F excludes
    // both the terminator and every byte of 0x80 and above.
    b = *p;
    while (static_cast<uint32_t>(b - 1u) < 0x7Fu) {
      if constexpr (Write) {
        if (n == room) return n;
        out[n] = static_cast<char16_t>(b);
      }
      ++n;
      b = *++p;
    }
  }
}

int32_t utf8Bytes(char16_t u) { return u < 0x80 ? 1 : u < 0x800 ? 2 : 3; }

} // namespace

int32_t utf8LeadLength(uint8_t b) {
  if (b < 0x80) return 1;
  if (b < 0xC0) return 0;
  if (b < 0xE0) return 2;
  if (b < 0xF0) return 3;
  if (b < 0xF8) return 4;
  if (b < 0xFC) return 5;
  return 0;
}

int32_t utf8CountChars(const char* s) {
  if (s == nullptr) return 0;
  const uint8_t* p = bytes(s);
  int32_t count = 0;
  while (*p != 0) {
    const int32_t len = utf8LeadLength(*p);
    if (len == 0) return 0;
    if (!sequenceComplete(p, len)) break;
    p += len;
    ++count;
  }
  return count;
}

int32_t utf8LineBytes(const char* s) {
  if (s == nullptr) return 0;
  const uint8_t* p = bytes(s);
  int32_t total = 0;
  for (int32_t chars = 0; chars < kLineMaxChars; ++chars) {
    const uint8_t b = p[total];
    if (b == 0 || b == '\n') break;
    const int32_t len = utf8LeadLength(b);
    if (len == 0 || !sequenceComplete(p + total, len)) break;
    total += len;
  }
  return total;
}

int32_t utf8TrimIncomplete(char* s) {
  if (s == nullptr) return 0;
  const std::size_t length = std::strlen(s);
  const int32_t lookBack = length < 5 ? static_cast<int32_t>(length) : 5;
  for (int32_t i = 1; i <= lookBack; ++i) {
    const uint8_t b = static_cast<uint8_t>(s[length - i]);
    if (b < 0x80 || b >= 0xC0) {
      if (utf8LeadLength(b) == i) return 0;
      s[length - i] = '\0';
      return i;
    }
  }
  return 0;
}

void utf8CopyTrim(char* dst, const char* src, int32_t size) {
  if (dst == nullptr || size <= 0) return;
  // Bounded by the source's own end: a short source must not be over-read.
  const std::size_t n = strnlenSafe(src, static_cast<std::size_t>(size - 1));
  if (n > 0) std::memcpy(dst, src, n);
  dst[n] = '\0';
  utf8TrimIncomplete(dst);
}

int32_t utf8ToUtf16(char16_t* out, const char* s, int32_t capacity) {
  const bool writing = out != nullptr && capacity > 0;
  if (s == nullptr) {
    if (writing) out[0] = 0;
    return 0;
  }
  if (!writing) return decodeUtf8<false>(nullptr, bytes(s), 0) + 1;
  const int32_t n = decodeUtf8<true>(out, bytes(s), capacity - 1);
  out[n] = 0;
  return n + 1;
}

const char16_t* utf8ToUtf16Shared(const char* s) {
  static char16_t shared[kSharedUnits];
  utf8ToUtf16(shared, s, kSharedUnits);
  return shared;
}

int32_t utf16ToUtf8(char* out, const char16_t* s, int32_t capacity) {
  const bool writing = out != nullptr && capacity > 0;
  if (s == nullptr) {
    if (writing) out[0] = '\0';
    return 0;
  }
  if (!writing) {
    int32_t total = 0;
    for (; *s != 0; ++s) total += utf8Bytes(*s);
    return total + 1;
  }
  const int32_t limit = capacity - 1; // bytes that leave room for the terminator
  int32_t pos = 0;
  for (;; ++s) {
    const char16_t u = *s;
    if (u == 0) {
      out[pos] = '\0';
      return pos + 1;
    }
    const int32_t len = utf8Bytes(u);
    if (pos + len > limit) {
      out[pos] = '\0';
      return pos;
    }
    if (len == 1) {
      out[pos] = static_cast<char>(u);
    } else if (len == 2) {
      out[pos] = static_cast<char>(0xC0 | (u >> 6));
      out[pos + 1] = static_cast<char>(0x80 | (u & 0x3F));
    } else {
      out[pos] = static_cast<char>(0xE0 | (u >> 12));
      out[pos + 1] = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
      out[pos + 2] = static_cast<char>(0x80 | (u & 0x3F));
    }
    pos += len;
  }
}

std::size_t strnlenSafe(const char* s, std::size_t max) {
  if (s == nullptr) return 0;
  std::size_t n = 0;
  while (n < max && s[n] != '\0') ++n;
  return n;
}

std::size_t strnlenSafe(const char* s) { return strnlenSafe(s, 128); }

std::size_t wcsnlenSafe(const wchar_t* s, std::size_t max) {
  if (s == nullptr) return 0;
  std::size_t n = 0;
  while (n < max && s[n] != L'\0') ++n;
  return n;
}
