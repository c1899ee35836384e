#include "game/data/limited_value.h"

#include <cinttypes>
#include <cstdio>

LimitReportSink limitReportSink = nullptr;

void setLimitReportSink(LimitReportSink sink) { limitReportSink = sink; }

namespace {

constexpr size_t kReportSize = 128;

// One value in the kind's form: signed in full; unsigned cut to the variant's
// width; "?" for the new value of the "?" variants; a byte field's new value
// signed in full.
int printValue(char* out, size_t room, LimitReportKind kind, int64_t value, bool isNew) {
  uint64_t mask = 0;
  switch (kind) {
  case LimitReportKind::S32:
  case LimitReportKind::S16:
  case LimitReportKind::F32:
  case LimitReportKind::S16FromFloat:
    return std::snprintf(out, room, "%" PRId64, value);
  case LimitReportKind::U8FromSigned:
    if (isNew)
      return std::snprintf(out, room, "%" PRId64, value);
    mask = 0xFFu;
    break;
  case LimitReportKind::U8:
  case LimitReportKind::U8Unknown:
    mask = 0xFFu;
    break;
  case LimitReportKind::U16:
  case LimitReportKind::U16Unknown:
    mask = 0xFFFFu;
    break;
  case LimitReportKind::U32:
  case LimitReportKind::U32Unknown:
    mask = 0xFFFFFFFFu;
    break;
  }
  const bool unknown =
      kind == LimitReportKind::U8Unknown || kind == LimitReportKind::U16Unknown || kind == LimitReportKind::U32Unknown;
  if (isNew && unknown)
    return std::snprintf(out, room, "?");
  return std::snprintf(out, room, "%" PRIu64, static_cast<uint64_t>(value) & mask);
}

int printFloatValue(char* out, size_t room, LimitReportKind kind, double value, bool isNew) {
  if (kind == LimitReportKind::F32 || isNew)
    return std::snprintf(out, room, "%.3f", value);
  return std::snprintf(out, room, "%" PRId64, static_cast<int64_t>(value));
}

// Lays the report out piece by piece into a 128-byte buffer; print(slot)
// writes value slot 0 old, 1 new, 2 minimum, 3 maximum. Each piece is
// appended only while fewer than 127 characters are used.
template <class Print>
int32_t assembleReport(char* out, const void* caller, char op, char comparison, Print print) {
  size_t at = 0;
  auto advance = [&](int written) {
    if (written > 0)
      at += static_cast<size_t>(written);
    if (at > kReportSize - 1)
      at = kReportSize - 1;
  };
  advance(std::snprintf(out, kReportSize, "LimitValueOver(0x%016" PRIx64 ") ",
                        static_cast<uint64_t>(reinterpret_cast<uintptr_t>(caller))));
  advance(print(out + at, kReportSize - at, 0));
  advance(std::snprintf(out + at, kReportSize - at, "%c", op));
  advance(print(out + at, kReportSize - at, 1));
  advance(std::snprintf(out + at, kReportSize - at, " %c [", comparison));
  advance(print(out + at, kReportSize - at, 2));
  advance(std::snprintf(out + at, kReportSize - at, ":"));
  advance(print(out + at, kReportSize - at, 3));
  advance(std::snprintf(out + at, kReportSize - at, "]\n"));
  return static_cast<int32_t>(at);
}

} // namespace

int32_t formatLimitReport(char* out, LimitReportKind kind, const void* caller, int64_t oldValue, int64_t newValue,
                          int64_t minimum, int64_t maximum, char op, char comparison) {
  const int64_t values[4] = {oldValue, newValue, minimum, maximum};
  return assembleReport(out, caller, op, comparison, [&](char* at, size_t room, int slot) {
    return printValue(at, room, kind, values[slot], slot == 1);
  });
}

int32_t formatLimitReportFloat(char* out, LimitReportKind kind, const void* caller, double oldValue, double newValue,
                               double minimum, double maximum, char op, char comparison) {
  const double values[4] = {oldValue, newValue, minimum, maximum};
  return assembleReport(out, caller, op, comparison, [&](char* at, size_t room, int slot) {
    return printFloatValue(at, room, kind, values[slot], slot == 1);
  });
}

void reportLimitValueOver(LimitReportKind kind, int64_t oldValue, int64_t newValue, int64_t minimum, int64_t maximum,
                          char op, char comparison) {
  const LimitReportSink sink = limitReportSink;
  if (sink == nullptr)
    return;
  char line[kReportSize];
  formatLimitReport(line, kind, __builtin_return_address(0), oldValue, newValue, minimum, maximum, op, comparison);
  sink(line);
}

void reportLimitValueOverFloat(LimitReportKind kind, double oldValue, double newValue, double minimum, double maximum,
                               char op, char comparison) {
  const LimitReportSink sink = limitReportSink;
  if (sink == nullptr)
    return;
  char line[kReportSize];
  formatLimitReportFloat(line, kind, __builtin_return_address(0), oldValue, newValue, minimum, maximum, op,
                         comparison);
  sink(line);
}

// The byte reports are the general line with "=" between the old and new
// value and the comparison after them.
int32_t formatLimitValueOverU8Float(char* out, uint8_t oldValue, float newValue, uint8_t maximum, uint8_t minimum,
                                    uint64_t site, char op) {
  return formatLimitReportFloat(out, LimitReportKind::S16FromFloat, reinterpret_cast<const void*>(site), oldValue,
                                newValue, minimum, maximum, '=', op);
}

int32_t formatLimitValueOverU8U8(char* out, uint8_t oldValue, uint8_t newValue, uint8_t maximum, uint8_t minimum,
                                 uint64_t site, char op) {
  return formatLimitReport(out, LimitReportKind::U8, reinterpret_cast<const void*>(site), oldValue, newValue, minimum,
                           maximum, '=', op);
}
