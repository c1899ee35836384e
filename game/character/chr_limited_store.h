// The character's clamping stores and the small shared operations of the
// character code.
//
// Narrow fields (bytes, 16-bit values, factors) are written through the
// stores: a value inside the field's range is stored as it is; a value outside
// is replaced by a bound or a given substitute and described by the range
// report of game/data/limited_value.h, formatted only while a debug sink
// listens (nothing else reads it). The stores whose family prints no
// separator end the report line after the old value. Range stores take
// (field, value, max, min, stored when above, stored when below) and compare
// in the value's type; below wins when both hold.
//
// Also here: the handle-with-key copy, the sequence lock of shared lists, the
// release of navigation agents, the buffer record reset, the bit-set range
// error, and small array and bit-field helpers (none allocates).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "game/battle/util_handle.h"
#include "game/data/limited_value.h"
#include "system/math/math_helpers.h"

struct CNaviAgentHandle;

// ---- Clamping stores --------------------------------------------------------

// uint8, at most 100.
inline uint8_t* assignPercentU8(uint8_t* field, uint8_t value) {
  return LimitDetail::apply<uint8_t>(field, value, false, value > 100, 0, 100, LimitReportKind::U8, 0, 100);
}
// uint8 from int32, 0..255.
inline uint8_t* assignLimitedU8FromInt(uint8_t* field, int32_t value) {
  return LimitDetail::apply<uint8_t>(field, value, value < 0, value > 255, 0, 255, LimitReportKind::U8FromSigned, 0,
                                     255);
}
// uint8 from int32, 0..100.
inline uint8_t* assignPercentU8FromInt(uint8_t* field, int32_t value) {
  return LimitDetail::apply<uint8_t>(field, value, value < 0, value > 100, 0, 100, LimitReportKind::U8FromSigned, 0,
                                     100);
}
// int16 from int32, -1..32767.
inline int16_t* assignLimitedS16FromInt(int16_t* field, int32_t value) {
  return LimitDetail::apply<int16_t>(field, value, value < -1, value > 32767, -1, 32767, LimitReportKind::S32, -1,
                                     32767);
}
// int8 from int32, -1..127.
inline int8_t* assignLimitedS8(int8_t* field, int32_t value) {
  return LimitDetail::apply<int8_t>(field, value, value < -1, value > 127, -1, 127, LimitReportKind::S32, -1, 127,
                                    '\0');
}
// int8 from uint8, at most 127.
inline int8_t* assignS8FromUnsignedByte(int8_t* field, uint8_t value) {
  return LimitDetail::apply<int8_t>(field, value, false, value > 127, 0, 127, LimitReportKind::S32, -128, 127, '\0');
}
// int64, 0 and above. The two names serve two field families.
inline int64_t* assignNonNegativeS64(int64_t* field, int64_t value) {
  return LimitDetail::apply<int64_t>(field, value, value < 0, false, 0, 0, LimitReportKind::S32, 0, INT64_MAX, '\0');
}
inline int64_t* assignNonNegativeS64Alt(int64_t* field, int64_t value) {
  return LimitDetail::apply<int64_t>(field, value, value < 0, false, 0, 0, LimitReportKind::S32, 0, INT64_MAX, '\0');
}
// float from int32, -99999..99999; never reported.
inline float* clampIntToFloat99999(float* field, int32_t value) {
  *field = static_cast<float>(value < -99999 ? -99999 : value > 99999 ? 99999 : value);
  return field;
}
// int16 from float, -32768..32767, truncated toward zero. NaN is in range and
// converts as x86 does (to 0 in 16 bits).
inline int16_t* assignS16FromFloat(int16_t* field, float value) {
  const bool below = value < -32768.0f;
  const bool above = value > 32767.0f;
  if (limitReportSink != nullptr) [[unlikely]] {
    if (below || above)
      reportLimitValueOverFloat(LimitReportKind::S16FromFloat, *field, value, -32768.0, 32767.0, '\0',
                                below ? '<' : '>');
  }
  *field = below ? int16_t{-32768} : above ? int16_t{32767} : static_cast<int16_t>(truncToInt(value));
  return field;
}
// int16, -1..9999.
inline int16_t* assignLimitedS16(int16_t* field, int16_t value) {
  return LimitDetail::apply<int16_t>(field, value, value < -1, value > 9999, -1, 9999, LimitReportKind::S32, -1, 9999,
                                     '\0');
}
// int16, -3..9999.
inline int16_t* assignLimitedS16Min3(int16_t* field, int16_t value) {
  return LimitDetail::apply<int16_t>(field, value, value < -3, value > 9999, -3, 9999, LimitReportKind::S32, -3, 9999,
                                     '\0');
}
// uint32, min..max, compared unsigned.
inline uint32_t* assignLimitedU32(uint32_t* field, uint32_t value, uint32_t max, uint32_t min, uint32_t aboveValue,
                                  uint32_t belowValue) {
  return LimitDetail::apply<uint32_t>(field, value, value < min, value > max, belowValue, aboveValue,
                                      LimitReportKind::U32, min, max);
}
// uint8, min..max, all compared as unsigned bytes.
inline uint8_t* assignLimitedU8(uint8_t* field, uint8_t value, uint8_t max, uint8_t min, uint8_t aboveValue,
                                uint8_t belowValue) {
  return LimitDetail::apply<uint8_t>(field, value, value < min, value > max, belowValue, aboveValue,
                                     LimitReportKind::U8, min, max);
}
// uint8 from int32, min..max, compared as int32.
inline uint8_t* assignLimitedU8Range(uint8_t* field, int32_t value, int32_t max, int32_t min, uint8_t aboveValue,
                                     uint8_t belowValue) {
  return LimitDetail::apply<uint8_t>(field, value, value < min, value > max, belowValue, aboveValue,
                                     LimitReportKind::U8FromSigned, min, max);
}
// uint16, min..max, compared unsigned.
inline uint16_t* assignLimitedU16Range(uint16_t* field, uint16_t value, uint16_t max, uint16_t min,
                                       uint16_t aboveValue, uint16_t belowValue) {
  return LimitDetail::apply<uint16_t>(field, value, value < min, value > max, belowValue, aboveValue,
                                      LimitReportKind::U16, min, max, '\0');
}
// int16, min..max, compared as int16.
inline int16_t* assignLimitedS16Range(int16_t* field, int16_t value, int16_t max, int16_t min, int16_t aboveValue,
                                      int16_t belowValue) {
  return LimitDetail::apply<int16_t>(field, value, value < min, value > max, belowValue, aboveValue,
                                     LimitReportKind::S32, min, max, '\0');
}
// int8 from int32, min..max, compared as int32.
inline int8_t* assignLimitedS8Range(int8_t* field, int32_t value, int32_t max, int32_t min, int8_t aboveValue,
                                    int8_t belowValue) {
  return LimitDetail::apply<int8_t>(field, value, value < min, value > max, belowValue, aboveValue,
                                    LimitReportKind::S32, min, max, '\0');
}
// float, min..max: a value below stores min, above stores max (the report
// prints the four values with "%.3f"). NaN is in range and stored as it is.
inline float* assignLimitedFloat(float* field, float value, float max, float min) {
  const bool below = value < min;
  const bool above = value > max;
  if (limitReportSink != nullptr) [[unlikely]] {
    if (below || above)
      reportLimitValueOverFloat(LimitReportKind::F32, *field, value, min, max, '=', below ? '<' : '>');
  }
  *field = below ? min : above ? max : value;
  return field;
}

// ---- Handles, locks, navigation agents, records -----------------------------

// A character handle with the key of its character.
using CChrKeyHandle = ChrHandleWithKey;

// Copies source into destination's handle. When source is not empty, resolves
// to a live character and the CChrStatic table exists, the key becomes that
// character's key; otherwise the key keeps its previous value.
void copyChrHandle(CChrKeyHandle* destination, const ChrHandle& source);

// Sequence lock word: byte 0 belongs to the word's owner and is kept, byte 1
// is the lock (1 held), bits 16-31 count changes (wrapping at 16 bits).
// Acquire spins while the lock byte is 1, then takes it and counts one change
// in one compare-and-swap; release clears it and counts one more. Both answer
// the word they stored.
uint32_t seqLockAcquire(std::atomic<uint32_t>& word);
uint32_t seqLockRelease(std::atomic<uint32_t>& word);

// Gives an agent back: when the handle holds a slot and the game main's
// navigation object exists, the agent manager (when there is one) frees the
// slot and the handle lets go of slot and id. The state always becomes 0.
void releasePathQuery(CNaviAgentHandle* handle);
// The same; true when the handle holds no slot afterwards.
bool releasePathQueryChecked(CNaviAgentHandle* handle);

// A record of ten pointer-size words, the first a buffer from sysMemAlloc,
// and two counters.
struct CChrBufferRecord {
  void* buffer = nullptr;
  uintptr_t words[9] = {};
  int32_t counters[2] = {};
};
// Frees the buffer when there is one and clears the words and counters.
void resetBufferRecord(CChrBufferRecord* record);

// A bit number outside a fixed bit set: prints "invalid bitset<N> position"
// and ends the process.
[[noreturn]] void throwBitsetPositionError();

// ---- Small array and bit-field helpers -------------------------------------

// An array of N values with its count behind it.
template <class T, int32_t N>
struct TCountedArray {
  static constexpr int32_t kCapacity = N;
  T items[N] = {};
  int32_t count = 0;
};

namespace ChrArrayDetail {
// Removes items [first, last) and moves the rest down; a range outside the
// used items is cut to them. Returns first.
template <class T, int32_t N>
int32_t eraseRange(TCountedArray<T, N>& array, int32_t first, int32_t last) {
  const int32_t count = array.count < 0 ? 0 : array.count > N ? N : array.count;
  if (last > count)
    last = count;
  if (first < 0 || first >= last)
    return first;
  for (int32_t from = last, to = first; from < count; ++from, ++to)
    array.items[to] = array.items[from];
  array.count = count - (last - first);
  return first;
}
} // namespace ChrArrayDetail

// Drops every item of a byte or 16-bit list.
template <int32_t N>
void eraseFront8(TCountedArray<uint8_t, N>& array) { array.count = 0; }
template <int32_t N>
void eraseFront16(TCountedArray<uint16_t, N>& array) { array.count = 0; }
// Removes the 32-bit values [first, last) of a list of 16.
inline int32_t eraseRange32(TCountedArray<int32_t, 16>& array, int32_t first, int32_t last) {
  return ChrArrayDetail::eraseRange(array, first, last);
}
// Removes the 12-byte records [first, last).
template <class Record, int32_t N>
  requires(sizeof(Record) == 12)
int32_t eraseRange12(TCountedArray<Record, N>& array, int32_t first, int32_t last) {
  return ChrArrayDetail::eraseRange(array, first, last);
}

inline void fillBytes(uint8_t* begin, uint8_t* end, uint8_t value) {
  for (; begin < end; ++begin)
    *begin = value;
}
inline void fill32(int32_t* begin, size_t count, int32_t value) {
  for (size_t i = 0; i < count; ++i)
    begin[i] = value;
}
inline void fill32Range(int32_t* begin, int32_t* end, int32_t value) {
  for (; begin < end; ++begin)
    *begin = value;
}

struct CIntPair {
  int32_t first = 0;
  int32_t second = 0;
};
// Copies [begin, end) to destination; the end of what was written.
inline CIntPair* copyIntPairs(const CIntPair* begin, const CIntPair* end, CIntPair* destination) {
  for (; begin < end; ++begin, ++destination)
    *destination = *begin;
  return destination;
}
// The sum of [begin, end), wrapping at 32 bits.
inline int32_t sumInts(const int32_t* begin, const int32_t* end) {
  uint32_t sum = 0;
  for (; begin < end; ++begin)
    sum += static_cast<uint32_t>(*begin);
  return static_cast<int32_t>(sum);
}

// The low 3 (6) bits of value into the bit field byte, its other bits kept.
inline void set3Bits(uint8_t* field, uint32_t value) {
  *field = static_cast<uint8_t>((*field & ~0x07u) | (value & 0x07u));
}
inline void set6Bits(uint8_t* field, uint32_t value) {
  *field = static_cast<uint8_t>((*field & ~0x3Fu) | (value & 0x3Fu));
}
// Stores value: 0 clears the byte; any other value stores only its low 3
// bits, the byte's other bits kept.
inline void storeLow3Bits(uint8_t* field, uint32_t value) {
  if (value == 0)
    *field = 0;
  else
    set3Bits(field, value);
}

inline void copyInt2(int32_t value, int32_t* first, int32_t* second) {
  *first = value;
  *second = value;
}
// Stores value and answers the next place.
inline int32_t* copyIntAdvance(int32_t* destination, int32_t value) {
  *destination = value;
  return destination + 1;
}
inline void clearShort(int16_t* field) { *field = 0; }
inline void clearInt(int32_t* field) { *field = 0; }
inline void clearByte(uint8_t* field) { *field = 0; }
inline void initMinusTwoPair(float pair[2]) {
  pair[0] = -2.0f;
  pair[1] = -2.0f;
}

// A 64-bit value and a byte.
struct CChrRecord12 {
  uint64_t value = 0;
  uint8_t flag = 0;
};
inline void zeroRecord12(CChrRecord12* record) {
  record->value = 0;
  record->flag = 0;
}
// 164 bytes to 0.
void zeroRecord164(void* record);
inline void zeroPair64(uint64_t pair[2]) {
  pair[0] = 0;
  pair[1] = 0;
}

inline uint32_t low3Bits(uint32_t value) { return value & 0x07u; }
inline uint32_t getLow3Bits(const uint8_t* field) { return *field & 0x07u; }
// value * 8 + 2: a kind in bits 3 and up above the fixed low bits 2.
inline uint32_t packKindByte(uint32_t value) { return value * 8u + 2u; }
// Whether value equals the byte field's low 3 bits taken as a signed number
// (-4..3).
inline bool matchesLow3Bits(int32_t value, const uint8_t* field) {
  const int32_t low = static_cast<int32_t>(*field & 0x07u);
  return value == (low >= 4 ? low - 8 : low);
}
