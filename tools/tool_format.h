// printf-style formatting into a string, for the tools' printouts.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <string>

inline std::string toolFormat(const char* pattern, ...) __attribute__((format(printf, 1, 2)));
inline std::string toolFormat(const char* pattern, ...) {
  va_list args;
  va_start(args, pattern);
  va_list again;
  va_copy(again, args);
  const int length = std::vsnprintf(nullptr, 0, pattern, args);
  va_end(args);
  std::string out;
  if (length > 0) {
    out.resize(static_cast<size_t>(length) + 1);
    std::vsnprintf(out.data(), out.size(), pattern, again);
    out.resize(static_cast<size_t>(length));
  }
  va_end(again);
  return out;
}
