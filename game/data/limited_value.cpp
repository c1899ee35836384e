#include "game/data/limited_value.h"

#include <cinttypes>
#include <cstdio>

LimitReportSink limitReportSink = nullptr;

void setLimitReportSink(LimitReportSink sink) { limitReportSink = sink; }

namespace {

constexpr size_t kReportSize = 128;

// How one value of a report prints.
enum class Form : uint8_t { Signed, U8, U16, U32, U64, Unknown, Char };
struct KindForms {
  Form old, next, bound;
};

// The forms of each kind: old value, new value, bounds. Values arrive
// sign-extended (signed forms) or zero-extended.
KindForms formsOf(LimitReportKind kind) {
  switch (kind) {
  case LimitReportKind::S32:
  case LimitReportKind::S16:
  case LimitReportKind::F32:
  case LimitReportKind::S16FromFloat: return {Form::Signed, Form::Signed, Form::Signed};
  case LimitReportKind::U8FromSigned: return {Form::U8, Form::Signed, Form::U8};
  case LimitReportKind::U8: return {Form::U8, Form::U8, Form::U8};
  case LimitReportKind::U8Unknown: return {Form::U8, Form::Unknown, Form::U8};
  case LimitReportKind::U16: return {Form::U16, Form::U16, Form::U16};
  case LimitReportKind::U16Unknown: return {Form::U16, Form::Unknown, Form::U16};
  case LimitReportKind::U32: return {Form::U32, Form::U32, Form::U32};
  case LimitReportKind::U32Unknown: return {Form::U32, Form::Unknown, Form::U32};
  case LimitReportKind::S64U64: return {Form::Signed, Form::U64, Form::Signed};
  case LimitReportKind::S32Unknown: return {Form::Signed, Form::Unknown, Form::Signed};
  case LimitReportKind::U32S32: return {Form::U32, Form::Signed, Form::U32};
  case LimitReportKind::S16U16: return {Form::Signed, Form::U16, Form::Signed};
  case LimitReportKind::U32Char: return {Form::U32, Form::Char, Form::U32};
  case LimitReportKind::S16U32: return {Form::Signed, Form::U32, Form::Signed};
  case LimitReportKind::U8U16: return {Form::U8, Form::U16, Form::U8};
  case LimitReportKind::S8U16: return {Form::Signed, Form::U16, Form::Signed};
  }
  return {Form::Signed, Form::Signed, Form::Signed};
}

int printForm(char* out, size_t room, Form form, int64_t value) {
  const uint64_t u = static_cast<uint64_t>(value);
  switch (form) {
  case Form::Signed: return std::snprintf(out, room, "%" PRId64, value);
  case Form::U8: return std::snprintf(out, room, "%" PRIu64, u & 0xFFu);
  case Form::U16: return std::snprintf(out, room, "%" PRIu64, u & 0xFFFFu);
  case Form::U32: return std::snprintf(out, room, "%" PRIu64, u & 0xFFFFFFFFu);
  case Form::U64: return std::snprintf(out, room, "%" PRIu64, u);
  case Form::Unknown: return std::snprintf(out, room, "?");
  case Form::Char: return std::snprintf(out, room, "%c", static_cast<char>(value));
  }
  return 0;
}

// One value in the kind's form: slot 0 old, 1 new, 2 and 3 the bounds.
int printValue(char* out, size_t room, LimitReportKind kind, int64_t value, int slot) {
  const KindForms forms = formsOf(kind);
  return printForm(out, room, slot == 0 ? forms.old : slot == 1 ? forms.next : forms.bound, value);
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
    return printValue(at, room, kind, values[slot], slot);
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

// The named formatters: one builder, the kind picks the number forms.
namespace {
const void* siteOf(uint64_t site) { return reinterpret_cast<const void*>(static_cast<uintptr_t>(site)); }
} // namespace

int32_t formatLimitValueOverInt(char* out, int64_t oldValue, int64_t newValue, int64_t maximum, int64_t minimum,
                                uint64_t site, char, char op) {
  return formatLimitReport(out, LimitReportKind::S32, siteOf(site), oldValue, newValue, minimum, maximum, '=', op);
}

int32_t formatLimitValueOverShort(char* out, int16_t oldValue, int16_t newValue, int16_t maximum, int16_t minimum,
                                  uint64_t site, char, char op) {
  return formatLimitReport(out, LimitReportKind::S16, siteOf(site), oldValue, newValue, minimum, maximum, '=', op);
}

int32_t formatLimitValueOverS64U64(char* out, int64_t oldValue, uint64_t newValue, int64_t maximum, int64_t minimum,
                                   uint64_t site, char, char op) {
  return formatLimitReport(out, LimitReportKind::S64U64, siteOf(site), oldValue, static_cast<int64_t>(newValue),
                           minimum, maximum, '=', op);
}

int32_t formatLimitValueOverIntNoValue(char* out, int64_t oldValue, int64_t maximum, int64_t minimum, uint64_t site,
                                       char, char op) {
  return formatLimitReport(out, LimitReportKind::S32Unknown, siteOf(site), oldValue, 0, minimum, maximum, '=', op);
}

int32_t formatLimitValueOverF32(char* out, float oldValue, float newValue, float maximum, float minimum, uint64_t site,
                                char, char op) {
  return formatLimitReportFloat(out, LimitReportKind::F32, siteOf(site), oldValue, newValue, minimum, maximum, '=',
                                op);
}

int32_t formatLimitValueOverU32S32(char* out, uint32_t oldValue, int32_t newValue, uint32_t maximum, uint32_t minimum,
                                   uint64_t site, char, char op) {
  return formatLimitReport(out, LimitReportKind::U32S32, siteOf(site), oldValue, newValue, minimum, maximum, '=', op);
}

int32_t formatLimitValueOverU32S32Alt(char* out, uint32_t oldValue, int32_t newValue, uint32_t maximum,
                                      uint32_t minimum, uint64_t site, char separator, char op) {
  return formatLimitValueOverU32S32(out, oldValue, newValue, maximum, minimum, site, separator, op);
}

int32_t formatLimitValueOverU8(char* out, uint8_t oldValue, uint8_t newValue, uint8_t maximum, uint8_t minimum,
                               uint64_t site, char, char op) {
  return formatLimitReport(out, LimitReportKind::U8, siteOf(site), oldValue, newValue, minimum, maximum, '=', op);
}

int32_t formatLimitValueOverS16U16(char* out, int16_t oldValue, uint16_t newValue, int16_t maximum, int16_t minimum,
                                   uint64_t site, char, char op) {
  return formatLimitReport(out, LimitReportKind::S16U16, siteOf(site), oldValue, newValue, minimum, maximum, '=', op);
}

int32_t formatLimitValueOverU32Char(char* out, uint32_t oldValue, char newValue, uint32_t maximum, uint32_t minimum,
                                    uint64_t site, char, char op) {
  return formatLimitReport(out, LimitReportKind::U32Char, siteOf(site), oldValue, static_cast<uint8_t>(newValue),
                           minimum, maximum, '=', op);
}

int32_t formatLimitValueOverS16U32(char* out, int16_t oldValue, uint32_t newValue, int16_t maximum, int16_t minimum,
                                   uint64_t site, char, char op) {
  return formatLimitReport(out, LimitReportKind::S16U32, siteOf(site), oldValue, newValue, minimum, maximum, '=', op);
}

int32_t formatLimitValueOverU8U16(char* out, uint8_t oldValue, uint16_t newValue, uint8_t maximum, uint8_t minimum,
                                  uint64_t site, char, char op) {
  return formatLimitReport(out, LimitReportKind::U8U16, siteOf(site), oldValue, newValue, minimum, maximum, '=', op);
}

int32_t formatLimitValueOverS8U16(char* out, int8_t oldValue, uint16_t newValue, int8_t maximum, int8_t minimum,
                                  uint64_t site, char, char op) {
  return formatLimitReport(out, LimitReportKind::S8U16, siteOf(site), oldValue, newValue, minimum, maximum, '=', op);
}

int32_t formatLimitValueOverU32NoValue(char* out, uint32_t oldValue, uint32_t maximum, uint32_t minimum,
                                       uint64_t site, char, char op) {
  return formatLimitReport(out, LimitReportKind::U32Unknown, siteOf(site), oldValue, 0, minimum, maximum, '=', op);
}
