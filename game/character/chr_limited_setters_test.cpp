#include "game/character/chr_limited_setters.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "game/character/chr_repop_cnt.h"

namespace {

std::vector<std::string>& lines() {
  static std::vector<std::string> l;
  return l;
}

// Collects the report lines while it lives.
class SinkScope {
public:
  SinkScope() {
    lines().clear();
    setLimitReportSink([](const char* line) { lines().emplace_back(line); });
  }
  ~SinkScope() { setLimitReportSink(nullptr); }
};

// The line after the calling site: "old=new op [min:max]\n".
std::string tail(const std::string& line) {
  const size_t at = line.find(") ");
  return at == std::string::npos ? line : line.substr(at + 2);
}

TEST(ChrLimitedSetters, SetLimitedS32StoresInsideAndReportsTheRejectedValue) {
  SinkScope sink;
  struct Case {
    int32_t old, value, max, min, above, below;
    int32_t stored;
    const char* report;  // null: none
  };
  const Case cases[] = {
      {5, 0, 10, 0, 10, 0, 0, nullptr},    // on the minimum
      {5, 10, 10, 0, 10, 0, 10, nullptr},  // on the maximum
      {5, -3, 10, 0, 10, 0, 0, "5=-3 < [0:10]\n"},
      {5, 11, 10, 0, 10, 0, 10, "5=11 > [0:10]\n"},
      {5, 11, 10, 0, 7, 1, 7, "5=11 > [0:10]\n"},  // the caller's fallbacks
      // A reversed range: below the minimum takes the below-fallback, anything else the above one.
      {1, 5, 0, 10, 100, 200, 200, "1=5 < [10:0]\n"},
      {1, 20, 0, 10, 100, 200, 100, "1=20 > [10:0]\n"},
      {1, INT32_MIN, INT32_MAX, INT32_MIN, 0, 0, INT32_MIN, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.value << " in [" << c.min << ":" << c.max << "]");
    lines().clear();
    int32_t field = c.old;
    EXPECT_EQ(setLimitedS32(&field, c.value, c.max, c.min, c.above, c.below), &field);
    EXPECT_EQ(field, c.stored);
    if (c.report == nullptr) {
      EXPECT_TRUE(lines().empty());
    } else {
      ASSERT_EQ(lines().size(), 1u);
      EXPECT_EQ(lines()[0].rfind("LimitValueOver(0x", 0), 0u);
      EXPECT_EQ(tail(lines()[0]), c.report);
    }
  }
}

// Every setter of the records as (setter, old value, input, stored, reported).
TEST(ChrLimitedSetters, EachSetterKeepsItsRangeAndFallbacks) {
  SinkScope sink;
  struct Row {
    const char* name;
    std::function<int64_t(int32_t value)> set;  // from a field holding 3; answers the stored value
    int32_t value;
    int64_t stored;
    bool reported;
  };
  const auto s16 = [](int16_t* (*f)(int16_t*, int32_t)) {
    return [f](int32_t v) -> int64_t {
      int16_t x = 3;
      f(&x, v);
      return x;
    };
  };
  const auto u16 = [](uint16_t* (*f)(uint16_t*, int32_t)) {
    return [f](int32_t v) -> int64_t {
      uint16_t x = 3;
      f(&x, v);
      return x;
    };
  };
  const auto s8 = [](int8_t* (*f)(int8_t*, int32_t)) {
    return [f](int32_t v) -> int64_t {
      int8_t x = 3;
      f(&x, v);
      return static_cast<uint8_t>(x);  // as the byte holds it
    };
  };
  const auto u8 = [](uint8_t* (*f)(uint8_t*, int32_t)) {
    return [f](int32_t v) -> int64_t {
      uint8_t x = 3;
      f(&x, v);
      return x;
    };
  };
  const auto s32 = [](int32_t* (*f)(int32_t*, int32_t)) {
    return [f](int32_t v) -> int64_t {
      int32_t x = 3;
      f(&x, v);
      return x;
    };
  };
  const auto indirect = [](int32_t v) -> int64_t {
    int8_t x = 3;
    int8_t* const holder = &x;
    setLimitedS8M1To100Indirect(&holder, v);
    return static_cast<uint8_t>(x);
  };
  const auto u28 = [](int32_t v) -> int64_t {
    uint32_t x = 3;
    setLimitedU28(&x, v);
    return x;
  };
  const Row rows[] = {
      {"S16M1To9999", s16(setLimitedS16M1To9999), -1, -1, false},
      {"S16M1To9999", s16(setLimitedS16M1To9999), -2, -1, true},
      {"S16M1To9999", s16(setLimitedS16M1To9999), 70000, 9999, true},  // compared as an int
      {"S16M3To9999", s16(setLimitedS16M3To9999), -4, -3, true},
      {"S16M3To9999", s16(setLimitedS16M3To9999), 9999, 9999, false},
      {"U16", u16(setLimitedU16), 65535, 65535, false},
      {"U16", u16(setLimitedU16), 65536, 65535, true},
      {"U16", u16(setLimitedU16), -1, 0, true},
      {"S16FloorM1", s16(setLimitedS16FloorM1), 0x1FFFF, -1, false},  // 16 bits: -1
      {"S16FloorM1", s16(setLimitedS16FloorM1), -2, -1, true},
      {"S16FloorM1", s16(setLimitedS16FloorM1), 0x10005, 5, false},
      {"S8M1To7", s8(setLimitedS8M1To7), -5, 255, true},
      {"S8M1To7", s8(setLimitedS8M1To7), 9, 7, true},
      {"S8M1To7", s8(setLimitedS8M1To7), -1, 255, false},
      {"U8Max7", u8(setLimitedU8Max7), 7, 7, false},
      {"U8Max7", u8(setLimitedU8Max7), 8, 7, true},
      {"U8Max7", u8(setLimitedU8Max7), -1, 0, true},
      {"CharaId", u16(setLimitedCharaId), 59999, 59999, false},
      {"CharaId", u16(setLimitedCharaId), 60000, 59999, true},
      {"CharaId", u16(setLimitedCharaId), 0x10000 + 5, 5, false},  // judged on 16 bits
      {"Level", s16(setLimitedLevel), 0, 1, true},
      {"Level", s16(setLimitedLevel), 0x8000, 32767, true},
      {"Level", s16(setLimitedLevel), 70000, 4464, false},
      {"Level", s16(setLimitedLevel), 1, 1, false},
      {"S16To9999", s16(setLimitedS16To9999), 10000, 9999, true},
      {"S16To9999", s16(setLimitedS16To9999), -1, 0, true},
      {"S8M1To100", s8(setLimitedS8M1To100), 101, 100, true},
      {"S8M1To100", s8(setLimitedS8M1To100), 0x164, 100, false},  // low byte 100
      {"S8M1To100", s8(setLimitedS8M1To100), 0xFE, 255, true},    // low byte -2
      {"CharaIdNonZero", u16(setLimitedCharaIdNonZero), 0, 1, true},
      {"CharaIdNonZero", u16(setLimitedCharaIdNonZero), 60000, 59999, true},
      {"CharaIdNonZero", u16(setLimitedCharaIdNonZero), 1, 1, false},
      {"S16Positive", s16(setLimitedS16Positive), 0, 1, true},
      {"S16Positive", s16(setLimitedS16Positive), 32768, 32767, true},
      {"S16Max10000", s16(setLimitedS16Max10000), 10000, 10000, false},
      {"S16Max10000", s16(setLimitedS16Max10000), 10001, 10000, true},
      {"S8M1To100Indirect", indirect, -2, 255, true},
      {"S8M1To100Indirect", indirect, 100, 100, false},
      {"S16Word0To9999", s16(setLimitedS16Word0To9999), 0x10000 + 9999, 9999, false},
      {"S16Word0To9999", s16(setLimitedS16Word0To9999), 0xFFFF, 0, true},
      {"U8Max7Byte", u8(setLimitedU8Max7Byte), 0x107, 7, false},
      {"U8Max7Byte", u8(setLimitedU8Max7Byte), 0x80, 0, true},  // -128 as a byte
      {"Minutes", s32(setLimitedMinutes), 172800, 172800, false},
      {"Minutes", s32(setLimitedMinutes), 172801, 172800, true},
      {"Minutes", s32(setLimitedMinutes), -1, 0, true},
      {"S16Max9999", s16(setLimitedS16Max9999), 10000, 9999, true},
      {"S8M1To24", s8(setLimitedS8M1To24), 25, 24, true},
      {"S8M1To24", s8(setLimitedS8M1To24), 0x118, 24, false},
      {"S8M1To24", s8(setLimitedS8M1To24), -2, 255, true},
      {"U16Max10000", u16(setLimitedU16Max10000), 10001, 10000, true},
      {"U28", u28, 0xFFFFFFF, 0xFFFFFFF, false},
      {"U28", u28, 0x10000000, 0xFFFFFFF, true},
      {"U28", u28, -1, 0, true},
      {"S32M1To99999", s32(setLimitedS32M1To99999), -2, -1, true},
      {"S32M1To99999", s32(setLimitedS32M1To99999), 100000, 99999, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.name << " " << r.value);
    lines().clear();
    EXPECT_EQ(r.set(r.value), r.stored);
    EXPECT_EQ(lines().size(), r.reported ? 1u : 0u);
  }

  // The generic ones.
  uint16_t u = 3;
  setLimitedU16Range(&u, 70, 50, 10, 49, 11);
  EXPECT_EQ(u, 49);
  setLimitedU16Range(&u, 5, 50, 10, 49, 11);
  EXPECT_EQ(u, 11);
  int8_t b = 3;
  setLimitedS8Range(&b, 0x105, 10, -10, 9, -9);  // low byte 5: inside
  EXPECT_EQ(b, 5);
  setLimitedS8Range(&b, 0xF0, 10, -10, 9, -9);  // low byte -16: below
  EXPECT_EQ(b, -9);
  uint32_t w = 3;
  setLimitedU32Range(&w, 0xFFFFFFFFu, 100, 1, 100, 1);
  EXPECT_EQ(w, 100u);
  float f = 10.0f;
  const float fallback = 3600.0f;
  uint32_t bits = 0;
  std::memcpy(&bits, &fallback, sizeof bits);
  subtractLimitedF32(&f, 4.0f, 3600.0f, 0.0f, bits, 0);
  EXPECT_EQ(f, 6.0f);
  subtractLimitedF32(&f, -5000.0f, 3600.0f, 0.0f, bits, 0);
  EXPECT_EQ(f, 3600.0f);
  subtractLimitedF32(&f, 4000.0f, 3600.0f, 0.0f, bits, 0);
  EXPECT_EQ(f, 0.0f);
}

TEST(ChrLimitedSetters, FormatterVariantsShareOneLine) {
  constexpr uint64_t kSite = 0x1234;
  const std::string head = "LimitValueOver(0x0000000000001234) ";
  char out[128];
  struct Case {
    std::function<int32_t(char*)> format;
    const char* line;
  };
  const Case cases[] = {
      {[](char* o) { return formatLimitValueOverInt(o, 5, -3, 10, 0, kSite, '+', '<'); }, "5=-3 < [0:10]\n"},
      {[](char* o) { return formatLimitValueOverShort(o, -5, -7, 10, -1, kSite, '=', '<'); }, "-5=-7 < [-1:10]\n"},
      {[](char* o) { return formatLimitValueOverS64U64(o, 1, static_cast<uint64_t>(-1), 10, 0, kSite, '=', '>'); },
       "1=18446744073709551615 > [0:10]\n"},
      {[](char* o) { return formatLimitValueOverIntNoValue(o, -7, 100, 0, kSite, '=', '<'); }, "-7=? < [0:100]\n"},
      {[](char* o) { return formatLimitValueOverF32(o, 1.5f, -2.25f, 3600.0f, 0.0f, kSite, '=', '<'); },
       "1.500=-2.250 < [0.000:3600.000]\n"},
      {[](char* o) { return formatLimitValueOverU32S32(o, 4000000000u, -5, 10, 0, kSite, '=', '<'); },
       "4000000000=-5 < [0:10]\n"},
      {[](char* o) { return formatLimitValueOverU32S32Alt(o, 1, 300, 200, 0, kSite, '=', '>'); }, "1=300 > [0:200]\n"},
      {[](char* o) { return formatLimitValueOverU8(o, 200, 250, 100, 0, kSite, '=', '>'); }, "200=250 > [0:100]\n"},
      {[](char* o) { return formatLimitValueOverS16U16(o, -2, 65535, 9999, -1, kSite, '=', '>'); },
       "-2=65535 > [-1:9999]\n"},
      {[](char* o) { return formatLimitValueOverU32Char(o, 7, 'x', 9, 0, kSite, '=', '>'); }, "7=x > [0:9]\n"},
      {[](char* o) { return formatLimitValueOverS16U32(o, -3, 4000000000u, 9999, -3, kSite, '=', '>'); },
       "-3=4000000000 > [-3:9999]\n"},
      {[](char* o) { return formatLimitValueOverU8U16(o, 255, 300, 7, 0, kSite, '=', '>'); }, "255=300 > [0:7]\n"},
      {[](char* o) { return formatLimitValueOverS8U16(o, -1, 300, 100, -1, kSite, '=', '>'); }, "-1=300 > [-1:100]\n"},
      {[](char* o) { return formatLimitValueOverU32NoValue(o, 4000000000u, 10, 1, kSite, '=', '<'); },
       "4000000000=? < [1:10]\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const int32_t n = c.format(out);
    EXPECT_EQ(std::string(out), head + c.line);
    EXPECT_EQ(n, static_cast<int32_t>(std::strlen(out)));
  }
  // Long float values cut the line at 127 characters.
  const int32_t n = formatLimitValueOverF32(out, 1.5f, FLT_MAX, FLT_MAX, -FLT_MAX, kSite, '=', '>');
  EXPECT_EQ(n, 127);
  EXPECT_EQ(std::strlen(out), 127u);
  EXPECT_EQ(std::string(out).rfind(head + "1.500=", 0), 0u);
}

TEST(ChrRepopCnt, CountsDownToZeroAndStaysOffWhenStopped) {
  CChrRepopCnt counter;
  EXPECT_EQ(counter.count, -1.0f);
  counter.restart();  // off: ignored
  EXPECT_EQ(counter.count, -1.0f);
  EXPECT_FALSE(counter.advance(0.5f));
  EXPECT_EQ(counter.count, -1.0f);

  counter.set(2.0f);
  const bool expected[] = {false, false, false, true, true};
  for (int32_t i = 0; i < 5; ++i)
    EXPECT_EQ(counter.advance(0.5f), expected[i]) << i;
  EXPECT_EQ(counter.count, 0.0f);

  counter.set(1.0f);
  EXPECT_TRUE(counter.advance(5.0f));  // a larger step leaves 0
  EXPECT_EQ(counter.count, 0.0f);
  counter.set(3.0f);
  counter.restart();
  EXPECT_EQ(counter.count, 0.0f);
  counter.stop();
  EXPECT_EQ(counter.count, -1.0f);

  // Expiry is strict within 2^-23 of 0.
  struct Case {
    float count;
    bool expired;
  };
  for (const Case c : {Case{0.0f, true}, Case{1.1920928e-7f, true}, Case{1.1920929e-7f, false},
                       Case{-1.1920928e-7f, true}, Case{-1.1920929e-7f, false}, Case{0.5f, false}}) {
    counter.count = c.count;
    EXPECT_EQ(counter.isExpired(), c.expired) << c.count;
  }
}

} // namespace
