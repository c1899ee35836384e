#include "engine/cluster/type_conversion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "engine/reflection/builtin_types.h"

namespace Radad::PSerialization {
namespace {

// The twelve built-in types in the table's order.
enum TypeIndex : uint32_t { kBool, kChar, kU8, kI16, kU16, kI32, kU32, kU64, kI64, kFloat, kDouble, kU128, kTypes };

const PType* typeAt(uint32_t index) {
  const PType* types[kTypes] = {&PTypeDefault<bool>::getType(),    &PTypeDefault<PChar>::getType(),
                                &PTypeDefault<PUInt8>::getType(),  &PTypeDefault<PInt16>::getType(),
                                &PTypeDefault<PUInt16>::getType(), &PTypeDefault<PInt32>::getType(),
                                &PTypeDefault<PUInt32>::getType(), &PTypeDefault<PUInt64>::getType(),
                                &PTypeDefault<PInt64>::getType(),  &PTypeDefault<float>::getType(),
                                &PTypeDefault<double>::getType(),  &PTypeDefault<PQWord>::getType()};
  return types[index];
}

const char* const kTypeNames[kTypes] = {"bool",    "PChar",   "PUInt8", "PInt16", "PUInt16", "PInt32",
                                        "PUInt32", "PUInt64", "PInt64", "float",  "double",  "PUInt128"};

// A value's bytes, little-endian, padded to 16.
struct Value {
  uint8_t m_bytes[16] = {};
};

template <class T>
Value val(T x) {
  Value v;
  std::memcpy(v.m_bytes, &x, sizeof x);
  return v;
}

Value q(uint64_t low, uint64_t high) {
  Value v;
  std::memcpy(v.m_bytes, &low, 8);
  std::memcpy(v.m_bytes + 8, &high, 8);
  return v;
}

Value B(uint8_t x) { return val(x); }
Value C(int8_t x) { return val(x); }
Value U8(uint8_t x) { return val(x); }
Value I16(int16_t x) { return val(x); }
Value U16(uint16_t x) { return val(x); }
Value I32(int32_t x) { return val(x); }
Value U32(uint32_t x) { return val(x); }
Value U64(uint64_t x) { return val(x); }
Value I64(int64_t x) { return val(x); }
Value F(float x) { return val(x); }
Value D(double x) { return val(x); }

std::string hex(const uint8_t* bytes, uint32_t count) {
  std::string text;
  char part[4];
  for (uint32_t i = 0; i < count; ++i) {
    std::snprintf(part, sizeof part, "%02X ", bytes[i]);
    text += part;
  }
  return text;
}

// Converts one value of the source type to the destination type; the bytes
// around the destination value must stay untouched.
std::string convertOne(uint32_t source, const Value& input, uint32_t destination) {
  const PTypeConversionFunction function = findTypeConversion(typeAt(source), typeAt(destination));
  if (function == nullptr)
    return "no conversion";
  alignas(16) uint8_t from[32] = {};
  alignas(16) uint8_t to[48];
  std::memset(to, 0xCC, sizeof to);
  std::memcpy(from + 16, input.m_bytes, 16);
  function(from, to, PConversionJob{1, 32, 48}, PConversionMember{16, 16});
  const uint32_t size = typeAt(destination)->m_size;
  for (uint32_t i = 0; i < sizeof to; ++i) {
    if ((i < 16 || i >= 16 + size) && to[i] != 0xCC)
      return "wrote outside the value";
  }
  return hex(to + 16, size);
}

struct Row {
  const char* m_name;
  uint32_t m_source;
  Value m_input;
  Value m_expected[kTypes];  // bool, PChar, PUInt8, PInt16, PUInt16, PInt32, PUInt32, PUInt64, PInt64, float, double, PUInt128
};

constexpr double kTwo63 = 9223372036854775808.0;
constexpr double kTwo64 = 18446744073709551616.0;
constexpr uint64_t kAll = ~uint64_t{0};
constexpr uint64_t kBit63 = uint64_t{1} << 63;

TEST(TypeConversion, TableOfCells) {
  const float nanF = std::numeric_limits<float>::quiet_NaN();
  const std::vector<Row> rows = {
      // Integer sources: nz, lo, zero or sign extension, uf/sf.
      {"bool 1", kBool, B(1), {B(1), C(1), U8(1), I16(1), U16(1), I32(1), U32(1), U64(1), I64(1), F(1), D(1), q(1, 0)}},
      {"bool byte 2", kBool, B(2), {B(1), C(2), U8(2), I16(2), U16(2), I32(2), U32(2), U64(2), I64(2), F(2), D(2), q(2, 0)}},
      {"PChar -1", kChar, C(-1),
       {B(1), C(-1), U8(0xFF), I16(-1), U16(0xFFFF), I32(-1), U32(0xFFFFFFFF), U64(kAll), I64(-1), F(-1), D(-1), q(kAll, 0)}},
      {"PUInt8 255", kU8, U8(0xFF),
       {B(1), C(-1), U8(255), I16(255), U16(255), I32(255), U32(255), U64(255), I64(255), F(255), D(255), q(255, 0)}},
      {"PInt16 -2", kI16, I16(-2),
       {B(1), C(-2), U8(0xFE), I16(-2), U16(0xFFFE), I32(-2), U32(0xFFFFFFFE), U64(kAll - 1), I64(-2), F(-2), D(-2),
        q(kAll - 1, 0)}},
      {"PInt16 0x1234", kI16, I16(0x1234),
       {B(1), C(0x34), U8(0x34), I16(0x1234), U16(0x1234), I32(0x1234), U32(0x1234), U64(0x1234), I64(0x1234),
        F(4660), D(4660), q(0x1234, 0)}},
      {"PUInt16 0xFFFE", kU16, U16(0xFFFE),
       {B(1), C(-2), U8(0xFE), I16(-2), U16(0xFFFE), I32(65534), U32(65534), U64(65534), I64(65534), F(65534),
        D(65534), q(65534, 0)}},
      {"PInt32 -2", kI32, I32(-2),
       {B(1), C(-2), U8(0xFE), I16(-2), U16(0xFFFE), I32(-2), U32(0xFFFFFFFE), U64(kAll - 1), I64(-2), F(-2), D(-2),
        q(kAll - 1, 0)}},
      {"PInt32 0x12345678", kI32, I32(0x12345678),
       {B(1), C(0x78), U8(0x78), I16(0x5678), U16(0x5678), I32(0x12345678), U32(0x12345678), U64(0x12345678),
        I64(0x12345678), F(305419904.0f), D(305419896.0), q(0x12345678, 0)}},
      {"PUInt32 0xFFFFFFFE", kU32, U32(0xFFFFFFFE),
       {B(1), C(-2), U8(0xFE), I16(-2), U16(0xFFFE), I32(-2), U32(0xFFFFFFFE), U64(0xFFFFFFFE), I64(0xFFFFFFFE),
        F(4294967296.0f), D(4294967294.0), q(0xFFFFFFFE, 0)}},
      // PUInt64 with bit 63 set: converted as signed, then 2^64 added.
      {"PUInt64 all ones", kU64, U64(kAll),
       {B(1), C(-1), U8(0xFF), I16(-1), U16(0xFFFF), I32(-1), U32(0xFFFFFFFF), U64(kAll), I64(-1),
        F(static_cast<float>(kTwo64)), D(kTwo64), q(kAll, 0)}},
      // Rounded twice: to -(2^63 - 1024) first, then 2^63 + 1024 ties to 2^63
      // (a direct conversion gives 2^63 + 2048).
      {"PUInt64 0x8000000000000401", kU64, U64(0x8000000000000401),
       {B(1), C(1), U8(1), I16(0x401), U16(0x401), I32(0x401), U32(0x401), U64(0x8000000000000401),
        I64(static_cast<int64_t>(0x8000000000000401)), F(static_cast<float>(kTwo63)), D(kTwo63),
        q(0x8000000000000401, 0)}},
      // nz looks at the full width.
      {"PUInt64 2^32", kU64, U64(0x100000000),
       {B(1), C(0), U8(0), I16(0), U16(0), I32(0), U32(0), U64(0x100000000), I64(0x100000000), F(4294967296.0f),
        D(4294967296.0), q(0x100000000, 0)}},
      // PInt64 into PUInt128 is zero extension of the 64-bit pattern.
      {"PInt64 -2", kI64, I64(-2),
       {B(1), C(-2), U8(0xFE), I16(-2), U16(0xFFFE), I32(-2), U32(0xFFFFFFFE), U64(kAll - 1), I64(-2), F(-2), D(-2),
        q(kAll - 1, 0)}},
      {"PInt64 2^32", kI64, I64(0x100000000),
       {B(1), C(0), U8(0), I16(0), U16(0), I32(0), U32(0), U64(0x100000000), I64(0x100000000), F(4294967296.0f),
        D(4294967296.0), q(0x100000000, 0)}},
      // Floating sources: fnz, t32, t64, tu64, cvt.
      {"float 3.9", kFloat, F(3.9f),
       {B(1), C(3), U8(3), I16(3), U16(3), I32(3), U32(3), U64(3), I64(3), F(3.9f), D(static_cast<double>(3.9f)),
        q(3, 0)}},
      {"float -3.9", kFloat, F(-3.9f),
       {B(1), C(-3), U8(0xFD), I16(-3), U16(0xFFFD), I32(-3), U32(0xFFFFFFFD), U64(kAll - 2), I64(-3), F(-3.9f),
        D(static_cast<double>(-3.9f)), q(kAll - 2, 0)}},
      {"float 300", kFloat, F(300.0f),
       {B(1), C(44), U8(44), I16(300), U16(300), I32(300), U32(300), U64(300), I64(300), F(300), D(300), q(300, 0)}},
      {"float NaN", kFloat, F(nanF),
       {B(1), C(0), U8(0), I16(0), U16(0), I32(INT32_MIN), U32(0), U64(kBit63), I64(INT64_MIN), F(nanF),
        D(std::numeric_limits<double>::quiet_NaN()), q(kBit63, 0)}},
      {"float -0.0", kFloat, F(-0.0f),
       {B(0), C(0), U8(0), I16(0), U16(0), I32(0), U32(0), U64(0), I64(0), F(-0.0f), D(-0.0), q(0, 0)}},
      // Beyond 32 bits: t32 gives 0x80000000 before narrowing, t64 keeps the low 32 bits.
      {"float 1e10", kFloat, F(1e10f),
       {B(1), C(0), U8(0), I16(0), U16(0), I32(INT32_MIN), U32(0x540BE400), U64(10000000000), I64(10000000000),
        F(1e10f), D(1e10), q(10000000000, 0)}},
      {"float -1e10", kFloat, F(-1e10f),
       {B(1), C(0), U8(0), I16(0), U16(0), I32(INT32_MIN), U32(0xABF41C00), U64(0xFFFFFFFDABF41C00),
        I64(-10000000000), F(-1e10f), D(-1e10), q(0xFFFFFFFDABF41C00, 0)}},
      {"double 2147483647.9", kDouble, D(2147483647.9),
       {B(1), C(-1), U8(0xFF), I16(-1), U16(0xFFFF), I32(INT32_MAX), U32(0x7FFFFFFF), U64(0x7FFFFFFF), I64(0x7FFFFFFF),
        F(2147483648.0f), D(2147483647.9), q(0x7FFFFFFF, 0)}},
      {"double 2^31", kDouble, D(2147483648.0),
       {B(1), C(0), U8(0), I16(0), U16(0), I32(INT32_MIN), U32(0x80000000), U64(0x80000000), I64(0x80000000),
        F(2147483648.0f), D(2147483648.0), q(0x80000000, 0)}},
      {"double -1.5", kDouble, D(-1.5),
       {B(1), C(-1), U8(0xFF), I16(-1), U16(0xFFFF), I32(-1), U32(0xFFFFFFFF), U64(kAll), I64(-1), F(-1.5f), D(-1.5),
        q(kAll, 0)}},
      {"double 3.9", kDouble, D(3.9),
       {B(1), C(3), U8(3), I16(3), U16(3), I32(3), U32(3), U64(3), I64(3), F(3.9f), D(3.9), q(3, 0)}},
      {"double 2^63", kDouble, D(kTwo63),
       {B(1), C(0), U8(0), I16(0), U16(0), I32(INT32_MIN), U32(0), U64(kBit63), I64(INT64_MIN),
        F(static_cast<float>(kTwo63)), D(kTwo63), q(kBit63, 0)}},
      {"double 2^63 + 4096", kDouble, D(kTwo63 + 4096.0),
       {B(1), C(0), U8(0), I16(0), U16(0), I32(INT32_MIN), U32(0), U64(kBit63 + 4096), I64(INT64_MIN),
        F(static_cast<float>(kTwo63)), D(kTwo63 + 4096.0), q(kBit63 + 4096, 0)}},
      {"double 2^64", kDouble, D(kTwo64),
       {B(1), C(0), U8(0), I16(0), U16(0), I32(INT32_MIN), U32(0), U64(kBit63), I64(INT64_MIN),
        F(static_cast<float>(kTwo64)), D(kTwo64), q(kBit63, 0)}},
      {"double -1e300", kDouble, D(-1e300),
       {B(1), C(0), U8(0), I16(0), U16(0), I32(INT32_MIN), U32(0), U64(kBit63), I64(INT64_MIN),
        F(-std::numeric_limits<float>::infinity()), D(-1e300), q(kBit63, 0)}},
      {"double NaN", kDouble, D(std::numeric_limits<double>::quiet_NaN()),
       {B(1), C(0), U8(0), I16(0), U16(0), I32(INT32_MIN), U32(0), U64(kBit63), I64(INT64_MIN), F(nanF),
        D(std::numeric_limits<double>::quiet_NaN()), q(kBit63, 0)}},
      // PUInt128 sources: the low half, taken as signed for float and double.
      {"PUInt128 low all ones", kU128, q(kAll, 0),
       {B(1), C(-1), U8(0xFF), I16(-1), U16(0xFFFF), I32(-1), U32(0xFFFFFFFF), U64(kAll), I64(-1), F(-1), D(-1),
        q(kAll, 0)}},
      {"PUInt128 high half only", kU128, q(0, 5),
       {B(0), C(0), U8(0), I16(0), U16(0), I32(0), U32(0), U64(0), I64(0), F(0), D(0), q(0, 5)}},
      {"PUInt128 bit 63", kU128, q(kBit63, 0x1234),
       {B(1), C(0), U8(0), I16(0), U16(0), I32(0), U32(0), U64(kBit63), I64(INT64_MIN),
        F(-static_cast<float>(kTwo63)), D(-kTwo63), q(kBit63, 0x1234)}},
  };
  for (const Row& row : rows) {
    for (uint32_t destination = 0; destination < kTypes; ++destination) {
      SCOPED_TRACE(std::string(row.m_name) + " -> " + kTypeNames[destination]);
      EXPECT_EQ(convertOne(row.m_source, row.m_input, destination),
                hex(row.m_expected[destination].m_bytes, typeAt(destination)->m_size));
    }
  }
}

TEST(TypeConversion, ZeroConvertsToZeroForEveryPair) {
  for (uint32_t source = 0; source < kTypes; ++source) {
    for (uint32_t destination = 0; destination < kTypes; ++destination) {
      SCOPED_TRACE(std::string(kTypeNames[source]) + " -> " + kTypeNames[destination]);
      EXPECT_EQ(convertOne(source, Value{}, destination), hex(Value{}.m_bytes, typeAt(destination)->m_size));
    }
  }
}

TEST(TypeConversion, WalksObjectsWithBothStridesAndTouchesOnlyTheMember) {
  // File objects of 12 bytes with a PInt16 at offset 6; run-time objects of
  // 20 bytes with a PInt32 at offset 8.
  const uint32_t count = 5;
  std::vector<uint8_t> file(12 * count, 0xAB);
  std::vector<uint8_t> runtime(20 * count, 0xEE);
  for (uint32_t i = 0; i < count; ++i) {
    const int16_t value = static_cast<int16_t>(-100 * static_cast<int32_t>(i) + 7);
    std::memcpy(&file[12 * i + 6], &value, 2);
  }
  const PTypeConversionFunction function = findTypeConversion(typeAt(kI16), typeAt(kI32));
  ASSERT_NE(function, nullptr);
  function(file.data(), runtime.data(), PConversionJob{count, 12, 20}, PConversionMember{6, 8});
  for (uint32_t i = 0; i < count; ++i) {
    int32_t value;
    std::memcpy(&value, &runtime[20 * i + 8], 4);
    EXPECT_EQ(value, -100 * static_cast<int32_t>(i) + 7);
    for (uint32_t b = 0; b < 20; ++b) {
      if (b < 8 || b >= 12) {
        EXPECT_EQ(runtime[20 * i + b], 0xEE) << "object " << i << " byte " << b;
      }
    }
  }
}

TEST(TypeConversion, FixedArrayMemberConvertsItsFirstElementOnly) {
  const float file[3] = {1.5f, 2.5f, 3.5f};
  int32_t runtime[3] = {-7, -7, -7};
  const PTypeConversionFunction function = findTypeConversion(typeAt(kFloat), typeAt(kI32));
  ASSERT_NE(function, nullptr);
  function(file, runtime, PConversionJob{1, 12, 12}, PConversionMember{0, 0});
  EXPECT_EQ(runtime[0], 1);
  EXPECT_EQ(runtime[1], -7);
  EXPECT_EQ(runtime[2], -7);
}

TEST(TypeConversion, PairsOutsideTheBuiltinScalarsHaveNoEntry) {
  // "Radad::PResult" is a PUInt32 of its own: a different type object.
  EXPECT_EQ(findTypeConversion(&getResultType(), typeAt(kI32)), nullptr);
  EXPECT_EQ(findTypeConversion(typeAt(kI32), &getResultType()), nullptr);
  EXPECT_EQ(findTypeConversion(&PType::getTypeType(), typeAt(kI32)), nullptr);
  EXPECT_EQ(findTypeConversion(nullptr, typeAt(kI32)), nullptr);
}

TEST(TypeConversion, ClearingEmptiesTheTableAndTheNextLookupFillsItAgain) {
  const PTypeConversionFunction before = findTypeConversion(typeAt(kI16), typeAt(kFloat));
  ASSERT_NE(before, nullptr);
  clearTypeConversions();
  clearTypeConversions();  // clearing an empty table is harmless
  for (uint32_t source = 0; source < kTypes; ++source) {
    for (uint32_t destination = 0; destination < kTypes; ++destination)
      EXPECT_NE(findTypeConversion(typeAt(source), typeAt(destination)), nullptr);
  }
  EXPECT_EQ(findTypeConversion(typeAt(kI16), typeAt(kFloat)), before);
  // Filling a filled table changes nothing.
  registerBuiltinTypeConversions();
  EXPECT_EQ(findTypeConversion(typeAt(kI16), typeAt(kFloat)), before);
}

TEST(TypeConversion, FirstLookupsFromSeveralThreadsSeeOneFilledTable) {
  clearTypeConversions();
  constexpr int kThreads = 4;
  std::vector<std::vector<PTypeConversionFunction>> seen(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &seen] {
      for (uint32_t n = 0; n < kTypes * kTypes; ++n) {
        const uint32_t pair = (n + static_cast<uint32_t>(t) * 37) % (kTypes * kTypes);
        seen[t].push_back(findTypeConversion(typeAt(pair / kTypes), typeAt(pair % kTypes)));
      }
    });
  }
  for (std::thread& thread : threads)
    thread.join();
  for (int t = 0; t < kThreads; ++t) {
    for (uint32_t n = 0; n < kTypes * kTypes; ++n) {
      const uint32_t pair = (n + static_cast<uint32_t>(t) * 37) % (kTypes * kTypes);
      EXPECT_EQ(seen[t][n], findTypeConversion(typeAt(pair / kTypes), typeAt(pair % kTypes)));
      EXPECT_NE(seen[t][n], nullptr);
    }
  }
}

TEST(TypeConversion, SingleByteCopy) {
  const uint8_t file[6] = {1, 0x80, 3, 0xFF, 5, 6};
  uint8_t runtime[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  copySingleByteMember(file, runtime, PConversionJob{3, 2, 3}, PConversionMember{1, 0});
  const uint8_t expected[8] = {0x80, 0, 0, 0xFF, 0, 0, 6, 0};
  EXPECT_EQ(hex(runtime, 8), hex(expected, 8));
}

} // namespace
} // namespace Radad::PSerialization
