// Clamping setters: every bounded field of the game state is written through
// one of these. A value inside the field's range is stored as it is; a value
// outside is replaced by a fixed substitute (as a rule the bound it crossed)
// and described by a one-line range report:
//
//   "LimitValueOver(0x<caller>) <old>=<new> <|> [<min>:<max>]\n"
//
// ("+" instead of "=" for an increment, whose new value is the increment; "?"
// for the new value in the variants that do not print it). Nothing reads the
// report: it is formatted only when a debug sink is installed. The sink is
// tested before the range, so without one a store is a test of the sink and a
// branch-free clamp, in range or not, and a loop of stores vectorises. Each
// setter compares the way its field needs (signed, unsigned, or only the
// value's low bits), stores, and returns the field.
#pragma once

#include <cstdint>

// A whole number from a float as x86's truncating conversion gives it: NaN
// and values outside the int32 range become INT32_MIN (a plain cast of those
// is undefined).
inline int32_t truncFloatToInt32(float x) {
  if (!(x > -2147483904.0f && x < 2147483648.0f))
    return INT32_MIN;
  return static_cast<int32_t>(x);
}

// The debug sink that receives each range report (null: none, the default).
// Set once at start-up or by a test, never while setters run on other threads.
using LimitReportSink = void (*)(const char* line);
void setLimitReportSink(LimitReportSink sink);
extern LimitReportSink limitReportSink;

// How a report prints its values: signed in full, or unsigned cut to 8, 16 or
// 32 bits; the "Unknown" variants print "?" for the new value. U8FromSigned
// prints the old value and the bounds as unsigned bytes and the new value
// signed in full (a byte field given a wider signed value). The float kinds
// go through the float report: F32 prints all four values with "%.3f",
// S16FromFloat the old value and the bounds signed and the new value "%.3f".
// The mixed kinds name their old value first, then their new value (bounds
// print as the old value does): S64U64 prints the new value as an unsigned
// 64-bit number, S32Unknown "?" for it; U32S32 an unsigned 32-bit field given
// a signed value; S16U16, S16U32 and S8U16 signed fields given unsigned 16- or
// 32-bit values; U8U16 a byte given an unsigned 16-bit value; U32Char prints
// the new value as one character.
enum class LimitReportKind : uint8_t {
  S32, S16, U8, U8Unknown, U16, U16Unknown, U32Unknown, U32, U8FromSigned, F32, S16FromFloat,
  S64U64, S32Unknown, U32S32, S16U16, U32Char, S16U32, U8U16, S8U16
};

// Formats a report into out (at most 128 bytes with the NUL); the length
// written. Values arrive sign-extended (signed kinds) or zero-extended. An op
// of '\0' (a field family that prints no separator) ends the line after the
// old value; the rest is still written behind the terminator.
int32_t formatLimitReport(char* out, LimitReportKind kind, const void* caller, int64_t oldValue, int64_t newValue,
                          int64_t minimum, int64_t maximum, char op, char comparison);
// The byte reports whose new value is a float ("%.3f") or a byte: "LimitValueOver(",
// the site, ") ", old "=" new, " ", op, " [", minimum, ":", maximum, "]\n",
// into out (at most 128 bytes with the NUL); the length written.
int32_t formatLimitValueOverU8Float(char* out, uint8_t oldValue, float newValue, uint8_t maximum, uint8_t minimum,
                                    uint64_t site, char op);
int32_t formatLimitValueOverU8U8(char* out, uint8_t oldValue, uint8_t newValue, uint8_t maximum, uint8_t minimum,
                                 uint64_t site, char op);

// The named formatters of the report line: each is formatLimitReport (or the
// float form) with its kind; the separator argument is not printed ("="
// always) and site names the calling site.
int32_t formatLimitValueOverInt(char* out, int64_t oldValue, int64_t newValue, int64_t maximum, int64_t minimum,
                                uint64_t site, char separator, char op);
int32_t formatLimitValueOverShort(char* out, int16_t oldValue, int16_t newValue, int16_t maximum, int16_t minimum,
                                  uint64_t site, char separator, char op);
int32_t formatLimitValueOverS64U64(char* out, int64_t oldValue, uint64_t newValue, int64_t maximum, int64_t minimum,
                                   uint64_t site, char separator, char op);
int32_t formatLimitValueOverIntNoValue(char* out, int64_t oldValue, int64_t maximum, int64_t minimum, uint64_t site,
                                       char separator, char op);
int32_t formatLimitValueOverF32(char* out, float oldValue, float newValue, float maximum, float minimum, uint64_t site,
                                char separator, char op);
int32_t formatLimitValueOverU32S32(char* out, uint32_t oldValue, int32_t newValue, uint32_t maximum, uint32_t minimum,
                                   uint64_t site, char separator, char op);
int32_t formatLimitValueOverU32S32Alt(char* out, uint32_t oldValue, int32_t newValue, uint32_t maximum,
                                      uint32_t minimum, uint64_t site, char separator, char op);
int32_t formatLimitValueOverU8(char* out, uint8_t oldValue, uint8_t newValue, uint8_t maximum, uint8_t minimum,
                               uint64_t site, char separator, char op);
int32_t formatLimitValueOverS16U16(char* out, int16_t oldValue, uint16_t newValue, int16_t maximum, int16_t minimum,
                                   uint64_t site, char separator, char op);
int32_t formatLimitValueOverU32Char(char* out, uint32_t oldValue, char newValue, uint32_t maximum, uint32_t minimum,
                                    uint64_t site, char separator, char op);
int32_t formatLimitValueOverS16U32(char* out, int16_t oldValue, uint32_t newValue, int16_t maximum, int16_t minimum,
                                   uint64_t site, char separator, char op);
int32_t formatLimitValueOverU8U16(char* out, uint8_t oldValue, uint16_t newValue, uint8_t maximum, uint8_t minimum,
                                  uint64_t site, char separator, char op);
int32_t formatLimitValueOverS8U16(char* out, int8_t oldValue, uint16_t newValue, int8_t maximum, int8_t minimum,
                                  uint64_t site, char separator, char op);
int32_t formatLimitValueOverU32NoValue(char* out, uint32_t oldValue, uint32_t maximum, uint32_t minimum,
                                       uint64_t site, char separator, char op);

// The same for the float kinds (F32, S16FromFloat).
int32_t formatLimitReportFloat(char* out, LimitReportKind kind, const void* caller, double oldValue, double newValue,
                               double minimum, double maximum, char op, char comparison);
// Formats the report for the code that called the setter and hands it to the
// sink. Kept out of line: the caller's address is the return address here.
[[gnu::noinline, gnu::cold]] void reportLimitValueOver(LimitReportKind kind, int64_t oldValue, int64_t newValue,
                                                       int64_t minimum, int64_t maximum, char op, char comparison);
[[gnu::noinline, gnu::cold]] void reportLimitValueOverFloat(LimitReportKind kind, double oldValue, double newValue,
                                                            double minimum, double maximum, char op, char comparison);

namespace LimitDetail {
// Stores value, or the substitute of the bound it crossed, reporting when a
// sink listens. below wins when both hold (bounds given in the wrong order).
template <class Field>
inline Field* apply(Field* field, int64_t value, bool below, bool above, Field belowValue, Field aboveValue,
                    LimitReportKind kind, int64_t minimum, int64_t maximum, char op = '=') {
  // The sink is tested first: without one the store is the only branch-free
  // work, so a run of stores pays one predictable test each.
  if (limitReportSink != nullptr) [[unlikely]] {
    if (below || above)
      reportLimitValueOver(kind, static_cast<int64_t>(*field), value, minimum, maximum, op, below ? '<' : '>');
  }
  *field = below ? belowValue : above ? aboveValue : static_cast<Field>(value);
  return field;
}
} // namespace LimitDetail

// int16, -32768..32767.
inline int16_t* setLimitedInt16(int16_t* field, int32_t value) {
  return LimitDetail::apply<int16_t>(field, value, value < -32768, value > 32767, -32768, 32767, LimitReportKind::S16,
                                     -32768, 32767);
}
// uint16 between min (taken as int16) and max, compared as signed ints; the
// given substitutes below and above. Returns the stored value.
inline uint16_t setLimitedShort(uint16_t* field, int32_t value, int32_t max, int32_t min, int32_t aboveValue,
                                int32_t belowValue) {
  const int32_t low = static_cast<int16_t>(min);
  return *LimitDetail::apply<uint16_t>(field, value, value < low, value > max, static_cast<uint16_t>(belowValue),
                                       static_cast<uint16_t>(aboveValue), LimitReportKind::U16, low, max);
}
// int32, 0 and up.
inline int32_t* setLimitedNonNegative(int32_t* field, int32_t value) {
  return LimitDetail::apply<int32_t>(field, value, value < 0, false, 0, 0, LimitReportKind::S32, 0, INT32_MAX);
}
// int32, 0..99999999.
inline int32_t* setLimitedCount(int32_t* field, int32_t value) {
  return LimitDetail::apply<int32_t>(field, value, value < 0, value > 99999999, 0, 99999999, LimitReportKind::S32, 0,
                                     99999999);
}
// uint8, 0..100, the value's low byte compared as signed (200 is below).
inline uint8_t* setLimitedPercentByte(uint8_t* field, int32_t value) {
  const int8_t low = static_cast<int8_t>(value);
  return LimitDetail::apply<uint8_t>(field, static_cast<uint8_t>(low), low < 0, low > 100, 0, 100,
                                     LimitReportKind::U8, 0, 100);
}
// uint8, up to 255, unsigned.
inline uint8_t* setLimitedByte255(uint8_t* field, uint32_t value) {
  return LimitDetail::apply<uint8_t>(field, value, false, value > 255, 0, 255, LimitReportKind::U8Unknown, 0, 255);
}
// int16, up to 10000, unsigned (a negative value is above).
inline int16_t* setLimitedItemCount(int16_t* field, int32_t value) {
  const uint32_t u = static_cast<uint32_t>(value);
  return LimitDetail::apply<int16_t>(field, value, false, u > 10000, 0, 10000, LimitReportKind::U16Unknown, 0, 10000);
}
// uint16, 0..59999, signed.
inline uint16_t* setLimitedU16Max59999(uint16_t* field, int32_t value) {
  return LimitDetail::apply<uint16_t>(field, value, value < 0, value > 59999, 0, 59999, LimitReportKind::U16, 0, 59999);
}
// uint8, 0..99, signed.
inline uint8_t* setLimitedByte99(uint8_t* field, int32_t value) {
  return LimitDetail::apply<uint8_t>(field, value, value < 0, value > 99, 0, 99, LimitReportKind::U8, 0, 99);
}
// uint8, 0..2, signed.
inline uint8_t* setLimitedByte2(uint8_t* field, int32_t value) {
  return LimitDetail::apply<uint8_t>(field, value, value < 0, value > 2, 0, 2, LimitReportKind::U8, 0, 2);
}
// uint8, up to 1, by the value's low byte (257 is 1, in range).
inline uint8_t* setLimitedFlag(uint8_t* field, int32_t value) {
  const uint8_t low = static_cast<uint8_t>(value);
  return LimitDetail::apply<uint8_t>(field, low, false, low > 1, 0, 1, LimitReportKind::U8Unknown, 0, 1);
}
// uint16, up to 999, by the value's low 16 bits (66535 is 999, in range).
inline uint16_t* setLimitedU16Max999(uint16_t* field, int32_t value) {
  const uint16_t low = static_cast<uint16_t>(value);
  return LimitDetail::apply<uint16_t>(field, low, false, low > 999, 0, 999, LimitReportKind::U16Unknown, 0, 999);
}
// Adds 1 to counter (32-bit, wrapping) and keeps the result between min and
// max, compared unsigned; the given substitutes below and above.
inline uint32_t* incrementCounter(uint32_t* counter, uint32_t max, uint32_t min, uint32_t aboveValue,
                                  uint32_t belowValue) {
  const uint32_t next = *counter + 1u;
  if (limitReportSink != nullptr) [[unlikely]] {
    if (next < min || next > max)
      reportLimitValueOver(LimitReportKind::U32Unknown, *counter, 1, min, max, '+', next < min ? '<' : '>');
  }
  *counter = next < min ? belowValue : next > max ? aboveValue : next;
  return counter;
}
// int8, -100..100, signed.
inline int8_t* setLimitedS8Percent(int8_t* field, int32_t value) {
  return LimitDetail::apply<int8_t>(field, value, value < -100, value > 100, -100, 100, LimitReportKind::S32, -100,
                                    100);
}
// int8, -100..100, the value's low byte compared as signed.
inline int8_t* setLimitedS8PercentByte(int8_t* field, int32_t value) {
  const int8_t low = static_cast<int8_t>(value);
  return LimitDetail::apply<int8_t>(field, low, low < -100, low > 100, -100, 100, LimitReportKind::S32, -100, 100);
}
// int16, up to 49999, unsigned (stored as its 16 bits).
inline int16_t* setLimitedAbilityId(int16_t* field, int32_t value) {
  const uint32_t u = static_cast<uint32_t>(value);
  return LimitDetail::apply<int16_t>(field, value, false, u > 49999, 0, static_cast<int16_t>(49999),
                                     LimitReportKind::U16Unknown, 0, 49999);
}
// uint8, 0..99, signed; the field is cleared first, so a report's old value is 0.
inline uint8_t* setLimitedByte99Cleared(uint8_t* field, int32_t value) {
  *field = 0;
  return setLimitedByte99(field, value);
}
