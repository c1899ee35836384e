#include "system/time/time_convert.h"

#include <cstdlib>
#include <string>
#include <time.h>

#include <gtest/gtest.h>

#include "platform/os/testsupport/scoped_time_zone.h"
#include "platform/os/system_time.h"

namespace {

constexpr uint64_t kEpoch = 116'444'736'000'000'000ull;
constexpr uint64_t kTicks = 10'000'000ull;

using Platform::Os::ScopedTimeZone;

TEST(FileTimeToUnix, KeepsTheCutOffAt1970) {
  struct Case {
    uint64_t fileTime;
    bool ok;
    uint64_t seconds;
  };
  const Case cases[] = {
      {kEpoch, true, 0},
      {kEpoch - 1, false, 0},
      {0, false, 0},
      {kEpoch + kTicks - 1, true, 0}, // whole seconds only
      {kEpoch + 2147483648ull * kTicks, true, 2147483648ull},
      {UINT64_MAX, true, (UINT64_MAX - kEpoch) / kTicks},
  };
  for (const Case& c : cases) {
    uint64_t out = 99;
    EXPECT_EQ(fileTimeToUnix(c.fileTime, &out), c.ok) << c.fileTime;
    EXPECT_EQ(out, c.ok ? c.seconds : 99u) << c.fileTime;
  }
}

TEST(UnixToFileTime, OffsetsBy1601AndRoundTrips) {
  EXPECT_EQ(unixToFileTime(0), kEpoch);
  EXPECT_EQ(unixToFileTime(-11'644'473'600), 0u);
  EXPECT_EQ(unixToFileTime(4'102'444'800), kEpoch + 4'102'444'800ull * kTicks);
  for (int64_t s : {int64_t{0}, int64_t{1}, int64_t{951'782'400}, int64_t{2'147'483'648}, int64_t{32'535'215'999}}) {
    uint64_t back = 0;
    ASSERT_TRUE(fileTimeToUnix(unixToFileTime(s), &back));
    EXPECT_EQ(static_cast<int64_t>(back), s);
  }
}

TEST(SplitUtcTime, BreaksDownTimesFrom1970To3000) {
  struct Case {
    int64_t seconds;
    bool ok;
    uint16_t year;
    uint8_t month, day, hour, minute, second;
  };
  const Case cases[] = {
      {0, true, 1970, 1, 1, 0, 0, 0},
      {951'782'400 + 3661, true, 2000, 2, 29, 1, 1, 1}, // leap day
      {2'147'483'647, true, 2038, 1, 19, 3, 14, 7},
      {2'147'483'648, true, 2038, 1, 19, 3, 14, 8},     // past 32 bits
      {4'102'444'800 - 1, true, 2099, 12, 31, 23, 59, 59},
      {32'535'215'999, true, 3000, 12, 31, 23, 59, 59},
      {-1, false, 0, 0, 0, 0, 0, 0},                    // 1969
      {32'535'216'000, false, 0, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    uint16_t year = 0;
    uint8_t month = 0, day = 0, hour = 0, minute = 0, second = 0;
    ASSERT_EQ(splitUtcTime(c.seconds, &year, &month, &day, &hour, &minute, &second), c.ok) << c.seconds;
    EXPECT_EQ(year, c.year) << c.seconds;
    EXPECT_EQ(month, c.month) << c.seconds;
    EXPECT_EQ(day, c.day) << c.seconds;
    EXPECT_EQ(hour, c.hour) << c.seconds;
    EXPECT_EQ(minute, c.minute) << c.seconds;
    EXPECT_EQ(second, c.second) << c.seconds;
    if (c.ok) {
      EXPECT_EQ(makeUtcTime(year, month, day, hour, minute, second), c.seconds);
    }
  }
}

TEST(MakeUtcTime, ChecksFieldsAsUnsignedBytesThenConverts) {
  struct Case {
    const char* what;
    int32_t year, month, day, hour, minute, second;
    int64_t expected;
  };
  const Case cases[] = {
      {"epoch", 1970, 1, 1, 0, 0, 0, 0},
      {"leap day", 2020, 2, 29, 0, 0, 0, 1'582'934'400},
      {"February 30 rolls to March 1", 2020, 2, 30, 0, 0, 0, 1'583'020'800},
      {"past 32 bits", 2038, 1, 19, 3, 14, 8, 2'147'483'648},
      {"last second of 3000", 3000, 12, 31, 23, 59, 59, 32'535'215'999},
      {"1969", 1969, 12, 31, 23, 59, 59, -1},
      {"3001", 3001, 1, 1, 0, 0, 0, -1},
      {"year far below", INT32_MIN, 1, 1, 0, 0, 0, -1},
      {"month 13", 2020, 13, 1, 0, 0, 0, -1},
      {"month 0", 2020, 0, 1, 0, 0, 0, -1},
      {"month -1 is byte 255", 2020, -1, 1, 0, 0, 0, -1},
      {"month 257 is byte 1", 2020, 257, 1, 0, 0, 0, 1'577'836'800},
      {"day 0", 2020, 1, 0, 0, 0, 0, -1},
      {"day 32", 2020, 1, 32, 0, 0, 0, -1},
      {"day 271 is byte 15", 2020, 1, 271, 0, 0, 0, 1'577'836'800 + 14 * 86'400},
      {"hour 24", 2020, 1, 1, 24, 0, 0, -1},
      {"hour -1 is byte 255", 2020, 1, 1, -1, 0, 0, -1},
      {"minute 60", 2020, 1, 1, 0, 60, 0, -1},
      {"second 60", 2020, 1, 1, 0, 0, 60, -1},
      {"second 256 is byte 0", 2020, 1, 1, 0, 0, 256, 1'577'836'800},
  };
  for (const Case& c : cases)
    EXPECT_EQ(makeUtcTime(c.year, c.month, c.day, c.hour, c.minute, c.second), c.expected) << c.what;
}

TEST(UtcToLocalTime, AppliesTheZoneAndKeepsTheCutOffAt1970) {
  {
    ScopedTimeZone zone("JST-9");
    EXPECT_EQ(utcToLocalTime(0), 9 * 3600);
    EXPECT_EQ(utcToLocalTime(1'600'000'000), 1'600'000'000 + 9 * 3600);
    // Before 1970 in UTC but after it in local time.
    EXPECT_EQ(utcToLocalTime(-3600), 8 * 3600);
  }
  {
    ScopedTimeZone zone("EST5EDT,M3.2.0,M11.1.0");
    EXPECT_EQ(utcToLocalTime(0), 0);           // local time falls in 1969
    EXPECT_EQ(utcToLocalTime(5 * 3600 - 1), 0);
    EXPECT_EQ(utcToLocalTime(5 * 3600), 0);
    EXPECT_EQ(utcToLocalTime(5 * 3600 + 1), 1);
    EXPECT_EQ(utcToLocalTime(1'610'712'000), 1'610'712'000 - 5 * 3600); // January
    EXPECT_EQ(utcToLocalTime(1'626'350'400), 1'626'350'400 - 4 * 3600); // July, summer time
    EXPECT_EQ(utcToLocalTime(-20'000'000'000), 0);                      // before 1601
    EXPECT_EQ(utcToLocalTime(INT64_MAX), 0);
  }
}

TEST(CalendarWrappers, RejectTimesBefore1970) {
  std::tm tm{};
  EXPECT_FALSE(sysGmTime64(-86'400, &tm));
  ASSERT_TRUE(sysGmTime64(86'400, &tm));
  EXPECT_EQ(tm.tm_mday, 2);
  std::tm fields{};
  fields.tm_year = 70;
  fields.tm_mday = 2;
  EXPECT_EQ(sysMkGmTime64(&fields), 86'400);
  fields.tm_year = 60;
  EXPECT_EQ(sysMkGmTime64(&fields), -1);
}

} // namespace
