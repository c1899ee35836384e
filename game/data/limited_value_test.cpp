#include "game/data/limited_value.h"

#include <climits>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/data/testsupport/limit_report_capture.h"

namespace {

class LimitedValueTest : public LimitReportCapture {};

struct ClampCase {
  const char* name;
  std::function<int64_t()> run; // runs the setter on a fresh field, returns what it holds
  int64_t stored;
  const char* report;           // the report without its address; null: none
};

template <class Field, class Setter>
std::function<int64_t()> on(Field old, int64_t value, Setter setter) {
  return [=]() {
    Field field = old;
    Field* back = setter(&field, value);
    EXPECT_EQ(back, &field);
    return static_cast<int64_t>(field);
  };
}

TEST_F(LimitedValueTest, SettersClampAndReportOnlyOutOfRange) {
  const ClampCase cases[] = {
      {"int16 above", on<int16_t>(5, 32768, [](int16_t* f, int64_t v) { return setLimitedInt16(f, int32_t(v)); }),
       32767, "5=32768 > [-32768:32767]\n"},
      {"int16 below", on<int16_t>(0, -32769, [](int16_t* f, int64_t v) { return setLimitedInt16(f, int32_t(v)); }),
       -32768, "0=-32769 < [-32768:32767]\n"},
      {"int16 at the bound", on<int16_t>(0, -32768, [](int16_t* f, int64_t v) { return setLimitedInt16(f, int32_t(v)); }),
       -32768, nullptr},
      {"non-negative", on<int32_t>(3, -1, [](int32_t* f, int64_t v) { return setLimitedNonNegative(f, int32_t(v)); }),
       0, "3=-1 < [0:2147483647]\n"},
      {"non-negative max", on<int32_t>(3, INT32_MAX, [](int32_t* f, int64_t v) { return setLimitedNonNegative(f, int32_t(v)); }),
       INT32_MAX, nullptr},
      {"count above", on<int32_t>(1, 100000000, [](int32_t* f, int64_t v) { return setLimitedCount(f, int32_t(v)); }),
       99999999, "1=100000000 > [0:99999999]\n"},
      {"count below", on<int32_t>(1, -5, [](int32_t* f, int64_t v) { return setLimitedCount(f, int32_t(v)); }), 0,
       "1=-5 < [0:99999999]\n"},
      {"count at max", on<int32_t>(1, 99999999, [](int32_t* f, int64_t v) { return setLimitedCount(f, int32_t(v)); }),
       99999999, nullptr},
      // 200's low byte is negative as a signed byte: below, not above.
      {"percent 200", on<uint8_t>(7, 200, [](uint8_t* f, int64_t v) { return setLimitedPercentByte(f, int32_t(v)); }),
       0, "7=200 < [0:100]\n"},
      {"percent 101", on<uint8_t>(7, 101, [](uint8_t* f, int64_t v) { return setLimitedPercentByte(f, int32_t(v)); }),
       100, "7=101 > [0:100]\n"},
      {"percent low byte 100", on<uint8_t>(7, 356, [](uint8_t* f, int64_t v) { return setLimitedPercentByte(f, int32_t(v)); }),
       100, nullptr},
      {"byte255 above", on<uint8_t>(9, 256, [](uint8_t* f, int64_t v) { return setLimitedByte255(f, uint32_t(v)); }),
       255, "9=? > [0:255]\n"},
      {"byte255 max", on<uint8_t>(9, 255, [](uint8_t* f, int64_t v) { return setLimitedByte255(f, uint32_t(v)); }),
       255, nullptr},
      {"item count negative is above", on<int16_t>(4, -1, [](int16_t* f, int64_t v) { return setLimitedItemCount(f, int32_t(v)); }),
       10000, "4=? > [0:10000]\n"},
      {"item count max", on<int16_t>(4, 10000, [](int16_t* f, int64_t v) { return setLimitedItemCount(f, int32_t(v)); }),
       10000, nullptr},
      {"u16 59999 above", on<uint16_t>(2, 60000, [](uint16_t* f, int64_t v) { return setLimitedU16Max59999(f, int32_t(v)); }),
       59999, "2=60000 > [0:59999]\n"},
      {"u16 59999 below", on<uint16_t>(2, -1, [](uint16_t* f, int64_t v) { return setLimitedU16Max59999(f, int32_t(v)); }),
       0, "2=65535 < [0:59999]\n"},
      {"byte99", on<uint8_t>(1, 100, [](uint8_t* f, int64_t v) { return setLimitedByte99(f, int32_t(v)); }), 99,
       "1=100 > [0:99]\n"},
      {"byte99 below", on<uint8_t>(1, -1, [](uint8_t* f, int64_t v) { return setLimitedByte99(f, int32_t(v)); }), 0,
       "1=255 < [0:99]\n"},
      {"byte2", on<uint8_t>(1, 3, [](uint8_t* f, int64_t v) { return setLimitedByte2(f, int32_t(v)); }), 2,
       "1=3 > [0:2]\n"},
      // The flag compares its low byte: 257 is 1, in range.
      {"flag 257", on<uint8_t>(0, 257, [](uint8_t* f, int64_t v) { return setLimitedFlag(f, int32_t(v)); }), 1, nullptr},
      {"flag 2", on<uint8_t>(0, 2, [](uint8_t* f, int64_t v) { return setLimitedFlag(f, int32_t(v)); }), 1,
       "0=? > [0:1]\n"},
      {"flag 256", on<uint8_t>(1, 256, [](uint8_t* f, int64_t v) { return setLimitedFlag(f, int32_t(v)); }), 0, nullptr},
      {"u16 999 low bits 1000", on<uint16_t>(5, 66536, [](uint16_t* f, int64_t v) { return setLimitedU16Max999(f, int32_t(v)); }),
       999, "5=? > [0:999]\n"},
      {"u16 999 low bits 999", on<uint16_t>(5, 66535, [](uint16_t* f, int64_t v) { return setLimitedU16Max999(f, int32_t(v)); }),
       999, nullptr},
      {"s8 percent below", on<int8_t>(-3, -101, [](int8_t* f, int64_t v) { return setLimitedS8Percent(f, int32_t(v)); }),
       -100, "-3=-101 < [-100:100]\n"},
      {"s8 percent above", on<int8_t>(-3, 300, [](int8_t* f, int64_t v) { return setLimitedS8Percent(f, int32_t(v)); }),
       100, "-3=300 > [-100:100]\n"},
      {"s8 percent byte 356", on<int8_t>(0, 356, [](int8_t* f, int64_t v) { return setLimitedS8PercentByte(f, int32_t(v)); }),
       100, nullptr},
      {"s8 percent byte 155", on<int8_t>(0, 155, [](int8_t* f, int64_t v) { return setLimitedS8PercentByte(f, int32_t(v)); }),
       -100, "0=-101 < [-100:100]\n"},
      {"ability id", on<int16_t>(0, 50000, [](int16_t* f, int64_t v) { return setLimitedAbilityId(f, int32_t(v)); }),
       int16_t(49999), "0=? > [0:49999]\n"},
      {"ability id negative", on<int16_t>(0, -1, [](int16_t* f, int64_t v) { return setLimitedAbilityId(f, int32_t(v)); }),
       int16_t(49999), "0=? > [0:49999]\n"},
      {"byte99 cleared reports old 0", on<uint8_t>(50, 120, [](uint8_t* f, int64_t v) { return setLimitedByte99Cleared(f, int32_t(v)); }),
       99, "0=120 > [0:99]\n"},
      {"byte99 cleared in range", on<uint8_t>(50, 12, [](uint8_t* f, int64_t v) { return setLimitedByte99Cleared(f, int32_t(v)); }),
       12, nullptr},
  };
  for (const ClampCase& c : cases) {
    SCOPED_TRACE(c.name);
    lines().clear();
    EXPECT_EQ(c.run(), c.stored);
    if (c.report == nullptr) {
      EXPECT_TRUE(lines().empty());
    } else {
      ASSERT_EQ(lines().size(), 1u);
      EXPECT_EQ(body(lines()[0]), c.report);
    }
  }
}

TEST_F(LimitedValueTest, GivenBoundsAndSubstitutes) {
  uint16_t field = 7;
  // min -1 (0xFFFF taken as int16), max 500; substitutes 0xFFFF below, 600 above.
  EXPECT_EQ(setLimitedShort(&field, -1, 500, 0xFFFF, 600, 0xFFFF), 0xFFFF);
  EXPECT_TRUE(lines().empty());
  EXPECT_EQ(setLimitedShort(&field, -2, 500, 0xFFFF, 600, 0xFFFF), 0xFFFF);
  EXPECT_EQ(setLimitedShort(&field, 501, 500, 0xFFFF, 600, 0xFFFF), 600);
  EXPECT_EQ(setLimitedShort(&field, 500, 500, 0xFFFF, 600, 0xFFFF), 500);
  EXPECT_EQ(lines().size(), 2u);

  // A counter at its maximum takes the above-substitute; a wrap to 0 is below.
  uint32_t counter = 10;
  EXPECT_EQ(*incrementCounter(&counter, 10, 0, 77, 0), 77u);
  ASSERT_EQ(lines().size(), 3u);
  EXPECT_EQ(body(lines()[2]), "10+? > [0:10]\n");
  counter = 9;
  EXPECT_EQ(*incrementCounter(&counter, 10, 0, 77, 0), 10u);
  counter = 0xFFFFFFFFu;
  EXPECT_EQ(*incrementCounter(&counter, 0xFFFFFFFFu, 1, 0, 5), 5u);
  ASSERT_EQ(lines().size(), 4u);
  EXPECT_EQ(body(lines()[3]), "4294967295+? < [1:4294967295]\n");
}

TEST_F(LimitedValueTest, ReportNamesTheCallerAndFitsItsBuffer) {
  int16_t field = 0;
  setLimitedInt16(&field, 40000);
  ASSERT_EQ(lines().size(), 1u);
  const std::string& line0 = lines()[0];
  ASSERT_EQ(line0.size(), std::string("LimitValueOver(0x0123456789abcdef) ").size() + body(line0).size());
  EXPECT_EQ(line0.rfind("LimitValueOver(0x", 0), 0u);
  EXPECT_EQ(line0.find_first_not_of("0123456789abcdef", 17), 33u); // sixteen hex digits, then ")"
  EXPECT_EQ(body(line0), "0=40000 > [-32768:32767]\n");
  EXPECT_NE(lines()[0], "LimitValueOver(0x0000000000000000) 0=40000 > [-32768:32767]\n");
  // The widest values still end inside 128 bytes with their terminator.
  char line[128];
  const int32_t length = formatLimitReport(line, LimitReportKind::S32, reinterpret_cast<void*>(~uintptr_t{0}), INT64_MIN,
                                           INT64_MIN, INT64_MIN, INT64_MAX, '=', '<');
  EXPECT_LE(length, 127);
  EXPECT_EQ(std::string(line).size(), static_cast<size_t>(length));
  EXPECT_EQ(std::string(line).rfind("LimitValueOver(0xffffffffffffffff) -9223372036854775808=", 0), 0u);
}

TEST_F(LimitedValueTest, ReportFormsForSignedValuesFloatsAndNoSeparator) {
  char line[128];
  const void* caller = reinterpret_cast<void*>(uintptr_t{0x10});
  const std::string head = "LimitValueOver(0x0000000000000010) ";
  struct Case {
    const char* name;
    std::function<int32_t()> format;
    const char* text; // up to the terminator
    const char* rest; // behind the terminator, null when the line ends at its length
  } const cases[] = {
      {"byte field, signed value",
       [&] { return formatLimitReport(line, LimitReportKind::U8FromSigned, caller, 0x1FF, -5, 0, 255, '=', '<'); },
       "255=-5 < [0:255]\n", nullptr},
      {"u32 prints the new value",
       [&] { return formatLimitReport(line, LimitReportKind::U32, caller, -1, 7, 1, 5, '=', '>'); },
       "4294967295=7 > [1:5]\n", nullptr},
      {"float field", [&] { return formatLimitReportFloat(line, LimitReportKind::F32, caller, 1.0, 150.25, 0, 100, '=', '>'); },
       "1.000=150.250 > [0.000:100.000]\n", nullptr},
      {"int16 field from float",
       [&] { return formatLimitReportFloat(line, LimitReportKind::S16FromFloat, caller, -3, -40000.5, -32768, 32767, '=', '<'); },
       "-3=-40000.500 < [-32768:32767]\n", nullptr},
      {"no separator ends the line after the old value",
       [&] { return formatLimitReport(line, LimitReportKind::S32, caller, 4, 128, -1, 127, '\0', '>'); }, "4",
       "128 > [-1:127]\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int32_t length = c.format();
    EXPECT_EQ(std::string(line), head + c.text);
    if (c.rest == nullptr) {
      EXPECT_EQ(static_cast<size_t>(length), std::string(line).size());
    } else {
      const size_t after = std::string(line).size() + 1;
      EXPECT_EQ(std::string(line + after), c.rest);
      EXPECT_EQ(static_cast<size_t>(length), after + std::string(c.rest).size());
    }
  }
}

TEST_F(LimitedValueTest, WithoutASinkNothingIsReportedAndTheSubstituteIsStored) {
  setLimitReportSink(nullptr);
  int32_t count = 5;
  setLimitedCount(&count, -1);
  EXPECT_EQ(count, 0);
  EXPECT_TRUE(lines().empty());
}

} // namespace
