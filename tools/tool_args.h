// Command-line value parsing shared by the tools.
#pragma once

#include <cerrno>
#include <cstdint>
#include <cstdlib>

// A whole decimal number within [lo, hi], the whole text; false otherwise.
inline bool parseCount(const char* text, int32_t lo, int32_t hi, int32_t* out) {
  errno = 0;
  char* end = nullptr;
  const long long v = std::strtoll(text, &end, 10);
  if (end == text || *end != '\0' || errno != 0 || v < lo || v > hi)
    return false;
  *out = static_cast<int32_t>(v);
  return true;
}
