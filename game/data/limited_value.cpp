#include "game/data/limited_value.h"

#include <cinttypes>
#include <cstdio>

LimitReportSink limitReportSink = nullptr;

void setLimitReportSink(LimitReportSink sink) { limitReportSink = sink; }

namespace {

// One value in the kind's form: signed in full; unsigned cut to the variant's
// width; "?" for the new value of the "?" variants.
int printValue(char* out, size_t room, LimitReportKind kind, int64_t value, bool isNew) {
  uint64_t mask = 0;
  switch (kind) {
  case LimitReportKind::S32:
  case LimitReportKind::S16:
    return std::snprintf(out, room, "%" PRId64, value);
  case LimitReportKind::U8:
  case LimitReportKind::U8Unknown:
    mask = 0xFFu;
    break;
  case LimitReportKind::U16:
  case LimitReportKind::U16Unknown:
    mask = 0xFFFFu;
    break;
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

} // namespace

int32_t formatLimitReport(char* out, LimitReportKind kind, const void* caller, int64_t oldValue, int64_t newValue,
                          int64_t minimum, int64_t maximum, char op, char comparison) {
  constexpr size_t kSize = 128;
  size_t at = 0;
  auto advance = [&](int written) {
    if (written > 0)
      at += static_cast<size_t>(written);
    if (at > kSize - 1)
      at = kSize - 1;
  };
  advance(std::snprintf(out, kSize, "LimitValueOver(0x%016" PRIx64 ") ",
                        static_cast<uint64_t>(reinterpret_cast<uintptr_t>(caller))));
  advance(printValue(out + at, kSize - at, kind, oldValue, false));
  advance(std::snprintf(out + at, kSize - at, "%c", op));
  advance(printValue(out + at, kSize - at, kind, newValue, true));
  advance(std::snprintf(out + at, kSize - at, " %c [", comparison));
  advance(printValue(out + at, kSize - at, kind, minimum, false));
  advance(std::snprintf(out + at, kSize - at, ":"));
  advance(printValue(out + at, kSize - at, kind, maximum, false));
  advance(std::snprintf(out + at, kSize - at, "]\n"));
  return static_cast<int32_t>(at);
}

namespace {

template <class PrintNew>
int32_t formatByteReport(char* out, uint8_t oldValue, uint8_t maximum, uint8_t minimum, uint64_t site, char op,
                         PrintNew printNew) {
  constexpr size_t kSize = 128;
  size_t at = 0;
  auto advance = [&](int written) {
    if (written > 0)
      at += static_cast<size_t>(written);
    if (at > kSize - 1)
      at = kSize - 1;
  };
  advance(std::snprintf(out, kSize, "LimitValueOver(0x%016" PRIx64 ") %u=", site, static_cast<unsigned>(oldValue)));
  advance(printNew(out + at, kSize - at));
  advance(std::snprintf(out + at, kSize - at, " %c [%u:%u]\n", op, static_cast<unsigned>(minimum),
                        static_cast<unsigned>(maximum)));
  return static_cast<int32_t>(at);
}

} // namespace

int32_t formatLimitValueOverU8Float(char* out, uint8_t oldValue, float newValue, uint8_t maximum, uint8_t minimum,
                                    uint64_t site, char op) {
  return formatByteReport(out, oldValue, maximum, minimum, site, op, [&](char* at, size_t room) {
    return std::snprintf(at, room, "%.3f", static_cast<double>(newValue));
  });
}

int32_t formatLimitValueOverU8U8(char* out, uint8_t oldValue, uint8_t newValue, uint8_t maximum, uint8_t minimum,
                                 uint64_t site, char op) {
  return formatByteReport(out, oldValue, maximum, minimum, site, op, [&](char* at, size_t room) {
    return std::snprintf(at, room, "%u", static_cast<unsigned>(newValue));
  });
}

void reportLimitValueOver(LimitReportKind kind, int64_t oldValue, int64_t newValue, int64_t minimum, int64_t maximum,
                          char op, char comparison) {
  const LimitReportSink sink = limitReportSink;
  if (sink == nullptr)
    return;
  char line[128];
  formatLimitReport(line, kind, __builtin_return_address(0), oldValue, newValue, minimum, maximum, op, comparison);
  sink(line);
}
