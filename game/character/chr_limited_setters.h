// The range-limited setters of the character, party and guest records: each
// stores a value inside its field's range unchanged, and otherwise the
// fallback of the bound it crossed, describing the rejected value in the
// range report of game/data/limited_value.h. The minimum is tested first, so
// a range given the wrong way round stores the below-fallback under the
// minimum and the above-fallback for everything else. A setter compares the
// value as it receives it (an int) unless its comment says the field's own
// width judges it. Generic setters take (field, value, maximum, minimum,
// stored above, stored below).
#pragma once

#include <cstdint>
#include <cstring>

#include "game/character/chr_limited_store.h"
#include "game/data/limited_value.h"

// int32, caller's bounds.
inline int32_t* setLimitedS32(int32_t* field, int32_t value, int32_t max, int32_t min, int32_t aboveValue,
                              int32_t belowValue) {
  return LimitDetail::apply<int32_t>(field, value, value < min, value > max, belowValue, aboveValue,
                                     LimitReportKind::S32, min, max);
}

namespace ChrLimitDetail {
// A fixed-range store compared on the value as received.
template <class Field>
inline Field* store(Field* field, int32_t value, int32_t min, int32_t max, Field belowValue, Field aboveValue,
                    LimitReportKind kind) {
  return LimitDetail::apply<Field>(field, value, value < min, value > max, belowValue, aboveValue, kind, min, max);
}
} // namespace ChrLimitDetail

// int16, -1..9999.
inline int16_t* setLimitedS16M1To9999(int16_t* field, int32_t value) {
  return ChrLimitDetail::store<int16_t>(field, value, -1, 9999, -1, 9999, LimitReportKind::S16U32);
}
// int16, -3..9999.
inline int16_t* setLimitedS16M3To9999(int16_t* field, int32_t value) {
  return ChrLimitDetail::store<int16_t>(field, value, -3, 9999, -3, 9999, LimitReportKind::S16U32);
}
// uint16, 0..65535.
inline uint16_t* setLimitedU16(uint16_t* field, int32_t value) {
  return ChrLimitDetail::store<uint16_t>(field, value, 0, 65535, 0, 65535, LimitReportKind::U32S32);
}
// int16, -1 and above, judged on the value's 16 bits (no upper bound).
inline int16_t* setLimitedS16FloorM1(int16_t* field, int32_t value) {
  const int16_t low = static_cast<int16_t>(value);
  return LimitDetail::apply<int16_t>(field, low, low < -1, false, -1, 0, LimitReportKind::S16U16, -1, 32767);
}
// int8, -1..7; below stores 255 (that is -1).
inline int8_t* setLimitedS8M1To7(int8_t* field, int32_t value) {
  return ChrLimitDetail::store<int8_t>(field, value, -1, 7, static_cast<int8_t>(255), 7, LimitReportKind::S8U16);
}
// uint8, 0..7.
inline uint8_t* setLimitedU8Max7(uint8_t* field, int32_t value) {
  return ChrLimitDetail::store<uint8_t>(field, value, 0, 7, 0, 7, LimitReportKind::U8U16);
}
// Chara id (uint16), below 60000 judged on the value's 16 bits; above stores 59999.
inline uint16_t* setLimitedCharaId(uint16_t* field, int32_t value) {
  const uint16_t low = static_cast<uint16_t>(value);
  return LimitDetail::apply<uint16_t>(field, low, false, low > 59999, 0, 59999, LimitReportKind::U16, 0, 59999);
}
// Level (int16), 1..32767 judged on the value's 16 bits: 0 stores 1, a
// negative 16-bit value stores 32767.
inline int16_t* setLimitedLevel(int16_t* field, int32_t value) {
  const uint16_t low = static_cast<uint16_t>(value);
  return LimitDetail::apply<int16_t>(field, low, low < 1, low > 32767, 1, 32767, LimitReportKind::S16U16, 1, 32767);
}
// int16, 0..9999.
inline int16_t* setLimitedS16To9999(int16_t* field, int32_t value) {
  return ChrLimitDetail::store<int16_t>(field, value, 0, 9999, 0, 9999, LimitReportKind::S16U32);
}
// int8, -1..100 judged on the value's low byte; below stores 255.
inline int8_t* setLimitedS8M1To100(int8_t* field, int32_t value) {
  const int8_t low = static_cast<int8_t>(value);
  return LimitDetail::apply<int8_t>(field, low, low < -1, low > 100, static_cast<int8_t>(255), 100,
                                    LimitReportKind::S8U16, -1, 100);
}
// Chara id (uint16), 1..59999: 0 stores 1.
inline uint16_t* setLimitedCharaIdNonZero(uint16_t* field, int32_t value) {
  return ChrLimitDetail::store<uint16_t>(field, value, 1, 59999, 1, 59999, LimitReportKind::U32S32);
}
// int16, 1..32767.
inline int16_t* setLimitedS16Positive(int16_t* field, int32_t value) {
  return ChrLimitDetail::store<int16_t>(field, value, 1, 32767, 1, 32767, LimitReportKind::S16U32);
}
// int16, 0..10000.
inline int16_t* setLimitedS16Max10000(int16_t* field, int32_t value) {
  return ChrLimitDetail::store<int16_t>(field, value, 0, 10000, 0, 10000, LimitReportKind::S16U32);
}
// The int8 a record holds a pointer to, -1..100; below stores 255.
inline int8_t* setLimitedS8M1To100Indirect(int8_t* const* field, int32_t value) {
  return ChrLimitDetail::store<int8_t>(*field, value, -1, 100, static_cast<int8_t>(255), 100,
                                       LimitReportKind::S8U16);
}
// int16, 0..9999 judged on the value's 16 bits.
inline int16_t* setLimitedS16Word0To9999(int16_t* field, int32_t value) {
  const int16_t low = static_cast<int16_t>(value);
  return LimitDetail::apply<int16_t>(field, low, low < 0, low > 9999, 0, 9999, LimitReportKind::S16U16, 0, 9999);
}
// uint8, 0..7 judged on the value's low byte as signed.
inline uint8_t* setLimitedU8Max7Byte(uint8_t* field, int32_t value) {
  const int8_t low = static_cast<int8_t>(value);
  return LimitDetail::apply<uint8_t>(field, static_cast<uint8_t>(low), low < 0, low > 7, 0, 7, LimitReportKind::U8,
                                     0, 7);
}
// Minutes (int32), 0..172800.
inline int32_t* setLimitedMinutes(int32_t* field, int32_t value) {
  return setLimitedS32(field, value, 172800, 0, 172800, 0);
}
// int16, 0..9999 (the same row as setLimitedS16To9999).
inline int16_t* setLimitedS16Max9999(int16_t* field, int32_t value) { return setLimitedS16To9999(field, value); }
// int8, -1..24 judged on the value's low byte; below stores 255.
inline int8_t* setLimitedS8M1To24(int8_t* field, int32_t value) {
  const int8_t low = static_cast<int8_t>(value);
  return LimitDetail::apply<int8_t>(field, low, low < -1, low > 24, static_cast<int8_t>(255), 24,
                                    LimitReportKind::S8U16, -1, 24);
}
// uint16, 0..10000.
inline uint16_t* setLimitedU16Max10000(uint16_t* field, int32_t value) {
  return ChrLimitDetail::store<uint16_t>(field, value, 0, 10000, 0, 10000, LimitReportKind::U32S32);
}
// uint16, caller's bounds taken as 16-bit: the clamping store of that row.
inline uint16_t* setLimitedU16Range(uint16_t* field, uint16_t value, uint16_t max, uint16_t min, uint16_t aboveValue,
                                    uint16_t belowValue) {
  return assignLimitedU16Range(field, value, max, min, aboveValue, belowValue);
}
// int8, caller's bounds, all judged as bytes.
inline int8_t* setLimitedS8Range(int8_t* field, int32_t value, int32_t max, int32_t min, int32_t aboveValue,
                                 int32_t belowValue) {
  const int8_t v = static_cast<int8_t>(value), hi = static_cast<int8_t>(max), lo = static_cast<int8_t>(min);
  return LimitDetail::apply<int8_t>(field, v, v < lo, v > hi, static_cast<int8_t>(belowValue),
                                    static_cast<int8_t>(aboveValue), LimitReportKind::S8U16, lo, hi);
}
// float: field minus value must lie within the caller's bounds; the
// fallbacks are given as float bit patterns. NaN is in range.
inline float* subtractLimitedF32(float* field, float value, float max, float min, uint32_t aboveBits,
                                 uint32_t belowBits) {
  const float result = *field - value;
  const bool below = result < min;
  const bool above = result > max;
  if (limitReportSink != nullptr) [[unlikely]] {
    if (below || above)
      reportLimitValueOverFloat(LimitReportKind::F32, *field, result, min, max, '=', below ? '<' : '>');
  }
  if (below || above) {
    const uint32_t bits = below ? belowBits : aboveBits;
    std::memcpy(field, &bits, sizeof(bits));
  } else {
    *field = result;
  }
  return field;
}
// uint32, 0..0xFFFFFFF.
inline uint32_t* setLimitedU28(uint32_t* field, int32_t value) {
  return ChrLimitDetail::store<uint32_t>(field, value, 0, 0xFFFFFFF, 0, 0xFFFFFFFu, LimitReportKind::U32S32);
}
// int32, -1..99999.
inline int32_t* setLimitedS32M1To99999(int32_t* field, int32_t value) {
  return setLimitedS32(field, value, 99999, -1, 99999, -1);
}
// uint32, caller's bounds compared unsigned: the clamping store of that row.
inline uint32_t* setLimitedU32Range(uint32_t* field, uint32_t value, uint32_t max, uint32_t min, uint32_t aboveValue,
                                    uint32_t belowValue) {
  return assignLimitedU32(field, value, max, min, aboveValue, belowValue);
}
