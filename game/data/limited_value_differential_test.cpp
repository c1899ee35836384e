// The setters against their plain form: the range tests first, then the sink,
// as the setters read before they tested the sink first. Stored values,
// returned fields and report lines (without the caller) must agree for every
// value, with and without a sink.
#include "game/data/limited_value.h"

#include <climits>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

std::vector<std::string> g_lines;
void collect(const char* line) {
  const std::string text = line;
  const size_t close = text.find(") ");
  g_lines.push_back(close == std::string::npos ? text : text.substr(close + 2));
}

template <class Field>
Field* plainApply(Field* field, int64_t value, bool below, bool above, Field belowValue, Field aboveValue,
                  LimitReportKind kind, int64_t minimum, int64_t maximum, char op = '=') {
  if ((below || above) && limitReportSink != nullptr)
    reportLimitValueOver(kind, static_cast<int64_t>(*field), value, minimum, maximum, op, below ? '<' : '>');
  *field = below ? belowValue : above ? aboveValue : static_cast<Field>(value);
  return field;
}

// One setter in both forms over a field of its type, as int64 in and out.
struct Pair {
  const char* name;
  std::function<int64_t(int64_t old, int32_t value, bool* sameField)> fast;
  std::function<int64_t(int64_t old, int32_t value, bool* sameField)> plain;
};

template <class Field, class F>
std::function<int64_t(int64_t, int32_t, bool*)> form(F setter) {
  return [setter](int64_t old, int32_t value, bool* sameField) {
    Field field = static_cast<Field>(old);
    *sameField = setter(&field, value) == &field;
    return static_cast<int64_t>(field);
  };
}

// The stored-value setters return the value; adapt them to the field form.
template <class Field, class F>
std::function<int64_t(int64_t, int32_t, bool*)> valueForm(F setter) {
  return [setter](int64_t old, int32_t value, bool* sameField) {
    Field field = static_cast<Field>(old);
    const Field returned = setter(&field, value);
    *sameField = returned == field;
    return static_cast<int64_t>(field);
  };
}

std::vector<Pair> pairs() {
  using K = LimitReportKind;
  return {
      {"Int16", form<int16_t>([](int16_t* f, int32_t v) { return setLimitedInt16(f, v); }),
       form<int16_t>([](int16_t* f, int32_t v) {
         return plainApply<int16_t>(f, v, v < -32768, v > 32767, -32768, 32767, K::S16, -32768, 32767);
       })},
      {"Short", valueForm<uint16_t>([](uint16_t* f, int32_t v) { return setLimitedShort(f, v, 500, -3, 7, 9); }),
       valueForm<uint16_t>([](uint16_t* f, int32_t v) {
         return *plainApply<uint16_t>(f, v, v < -3, v > 500, 9, 7, K::U16, -3, 500);
       })},
      {"NonNegative", form<int32_t>([](int32_t* f, int32_t v) { return setLimitedNonNegative(f, v); }),
       form<int32_t>([](int32_t* f, int32_t v) { return plainApply<int32_t>(f, v, v < 0, false, 0, 0, K::S32, 0, INT32_MAX); })},
      {"Count", form<int32_t>([](int32_t* f, int32_t v) { return setLimitedCount(f, v); }),
       form<int32_t>([](int32_t* f, int32_t v) {
         return plainApply<int32_t>(f, v, v < 0, v > 99999999, 0, 99999999, K::S32, 0, 99999999);
       })},
      {"PercentByte", form<uint8_t>([](uint8_t* f, int32_t v) { return setLimitedPercentByte(f, v); }),
       form<uint8_t>([](uint8_t* f, int32_t v) {
         const int8_t low = static_cast<int8_t>(v);
         return plainApply<uint8_t>(f, static_cast<uint8_t>(low), low < 0, low > 100, 0, 100, K::U8, 0, 100);
       })},
      {"Byte255", form<uint8_t>([](uint8_t* f, int32_t v) { return setLimitedByte255(f, static_cast<uint32_t>(v)); }),
       form<uint8_t>([](uint8_t* f, int32_t v) {
         const uint32_t u = static_cast<uint32_t>(v);
         return plainApply<uint8_t>(f, u, false, u > 255, 0, 255, K::U8Unknown, 0, 255);
       })},
      {"ItemCount", form<int16_t>([](int16_t* f, int32_t v) { return setLimitedItemCount(f, v); }),
       form<int16_t>([](int16_t* f, int32_t v) {
         return plainApply<int16_t>(f, v, false, static_cast<uint32_t>(v) > 10000, 0, 10000, K::U16Unknown, 0, 10000);
       })},
      {"U16Max59999", form<uint16_t>([](uint16_t* f, int32_t v) { return setLimitedU16Max59999(f, v); }),
       form<uint16_t>([](uint16_t* f, int32_t v) {
         return plainApply<uint16_t>(f, v, v < 0, v > 59999, 0, 59999, K::U16, 0, 59999);
       })},
      {"Byte99", form<uint8_t>([](uint8_t* f, int32_t v) { return setLimitedByte99(f, v); }),
       form<uint8_t>([](uint8_t* f, int32_t v) { return plainApply<uint8_t>(f, v, v < 0, v > 99, 0, 99, K::U8, 0, 99); })},
      {"Byte2", form<uint8_t>([](uint8_t* f, int32_t v) { return setLimitedByte2(f, v); }),
       form<uint8_t>([](uint8_t* f, int32_t v) { return plainApply<uint8_t>(f, v, v < 0, v > 2, 0, 2, K::U8, 0, 2); })},
      {"Flag", form<uint8_t>([](uint8_t* f, int32_t v) { return setLimitedFlag(f, v); }),
       form<uint8_t>([](uint8_t* f, int32_t v) {
         const uint8_t low = static_cast<uint8_t>(v);
         return plainApply<uint8_t>(f, low, false, low > 1, 0, 1, K::U8Unknown, 0, 1);
       })},
      {"U16Max999", form<uint16_t>([](uint16_t* f, int32_t v) { return setLimitedU16Max999(f, v); }),
       form<uint16_t>([](uint16_t* f, int32_t v) {
         const uint16_t low = static_cast<uint16_t>(v);
         return plainApply<uint16_t>(f, low, false, low > 999, 0, 999, K::U16Unknown, 0, 999);
       })},
      {"Counter", form<uint32_t>([](uint32_t* f, int32_t) { return incrementCounter(f, 60000, 5, 60000, 5); }),
       form<uint32_t>([](uint32_t* f, int32_t) {
         const uint32_t next = *f + 1u;
         if ((next < 5 || next > 60000) && limitReportSink != nullptr)
           reportLimitValueOver(K::U32Unknown, *f, 1, 5, 60000, '+', next < 5 ? '<' : '>');
         *f = next < 5 ? 5 : next > 60000 ? 60000 : next;
         return f;
       })},
      {"S8Percent", form<int8_t>([](int8_t* f, int32_t v) { return setLimitedS8Percent(f, v); }),
       form<int8_t>([](int8_t* f, int32_t v) {
         return plainApply<int8_t>(f, v, v < -100, v > 100, -100, 100, K::S32, -100, 100);
       })},
      {"S8PercentByte", form<int8_t>([](int8_t* f, int32_t v) { return setLimitedS8PercentByte(f, v); }),
       form<int8_t>([](int8_t* f, int32_t v) {
         const int8_t low = static_cast<int8_t>(v);
         return plainApply<int8_t>(f, low, low < -100, low > 100, -100, 100, K::S32, -100, 100);
       })},
      {"AbilityId", form<int16_t>([](int16_t* f, int32_t v) { return setLimitedAbilityId(f, v); }),
       form<int16_t>([](int16_t* f, int32_t v) {
         return plainApply<int16_t>(f, v, false, static_cast<uint32_t>(v) > 49999, 0, static_cast<int16_t>(49999),
                                    K::U16Unknown, 0, 49999);
       })},
      {"Byte99Cleared", form<uint8_t>([](uint8_t* f, int32_t v) { return setLimitedByte99Cleared(f, v); }),
       form<uint8_t>([](uint8_t* f, int32_t v) {
         *f = 0;
         return plainApply<uint8_t>(f, v, v < 0, v > 99, 0, 99, K::U8, 0, 99);
       })},
  };
}

const int32_t kValues[] = {INT32_MIN, -100000000, -65536, -32769, -32768, -1000, -129, -128, -101, -100, -4, -3,
                           -1,        0,          1,      2,      3,      99,    100,  101,  127,  128,  200,  255,
                           256,       257,        500,    501,    999,    1000,  9999, 10000, 10001, 32767, 32768,
                           49999,     50000,      59999,  60000,  65535,  65536, 66535, 99999999, 100000000, INT32_MAX};
const int64_t kOlds[] = {0, 1, 7, 4, 59999, 60000, 0xFFFFFFFF};

TEST(LimitedValueDifferentialTest, SettersMatchTheirPlainFormWithAndWithoutASink) {
  size_t reported = 0;
  for (const bool listening : {false, true}) {
    setLimitReportSink(listening ? collect : nullptr);
    for (const Pair& pair : pairs()) {
      for (const int64_t old : kOlds) {
        for (const int32_t value : kValues) {
          g_lines.clear();
          bool fastSame = false;
          bool plainSame = false;
          const int64_t fast = pair.fast(old, value, &fastSame);
          const std::vector<std::string> fastLines = g_lines;
          g_lines.clear();
          const int64_t plain = pair.plain(old, value, &plainSame);
          ASSERT_EQ(fast, plain) << pair.name << " old " << old << " value " << value;
          ASSERT_TRUE(fastSame) << pair.name;
          ASSERT_TRUE(plainSame) << pair.name;
          ASSERT_EQ(fastLines, g_lines) << pair.name << " old " << old << " value " << value;
          if (!listening) {
            ASSERT_TRUE(fastLines.empty());
          }
          reported += fastLines.size();
        }
      }
    }
  }
  setLimitReportSink(nullptr);
  // The sweep reaches both sides of every setter's range.
  EXPECT_GT(reported, 1000u);
}

} // namespace
