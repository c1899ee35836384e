#include "platform/os/system_time.h"

#include <cstdlib>
#include <string>
#include <time.h>

#include <gtest/gtest.h>

#include "platform/os/testsupport/scoped_time_zone.h"
namespace {

using Platform::Os::SystemTime;
namespace Os = Platform::Os;

using Platform::Os::ScopedTimeZone;

constexpr uint64_t kTicksPerHour = 3600 * Os::kFileTimeTicksPerSecond;

bool sameFields(const SystemTime& a, const SystemTime& b) {
  return a.year == b.year && a.month == b.month && a.dayOfWeek == b.dayOfWeek && a.day == b.day &&
         a.hour == b.hour && a.minute == b.minute && a.second == b.second && a.milliseconds == b.milliseconds;
}

TEST(SystemTime, FileTimeAndCalendarFieldsConvertBothWays) {
  struct Case {
    uint64_t fileTime;
    SystemTime fields;
  };
  const Case cases[] = {
      {0, {1601, 1, 1, 1, 0, 0, 0, 0}},                                          // Monday
      {Os::kUnixEpochFileTime, {1970, 1, 4, 1, 0, 0, 0, 0}},                    // Thursday
      {Os::kUnixEpochFileTime + 951825600ull * 10'000'000 + 1'230'000, {2000, 2, 2, 29, 12, 0, 0, 123}},
      {Os::kUnixEpochFileTime + 2147483648ull * 10'000'000, {2038, 1, 2, 19, 3, 14, 8, 0}},
      {Os::kUnixEpochFileTime - 10'000'000, {1969, 12, 3, 31, 23, 59, 59, 0}},
  };
  for (const Case& c : cases) {
    SystemTime fields{};
    ASSERT_TRUE(Os::fileTimeToSystemTime(c.fileTime, &fields)) << c.fileTime;
    EXPECT_TRUE(sameFields(fields, c.fields)) << c.fileTime << " gave " << fields.year << "-" << fields.month << "-"
                                              << fields.day << " " << fields.hour << ":" << fields.minute;
    uint64_t back = 1;
    ASSERT_TRUE(Os::systemTimeToFileTime(c.fields, &back));
    EXPECT_EQ(back, c.fileTime);
  }
}

TEST(SystemTime, FileTimeRangeEndsBelowTwoToThe63) {
  SystemTime fields{};
  EXPECT_TRUE(Os::fileTimeToSystemTime(0x7FFF'FFFF'FFFF'FFFFull, &fields));
  EXPECT_EQ(fields.year, 30828);
  SystemTime untouched{7, 7, 7, 7, 7, 7, 7, 7};
  EXPECT_FALSE(Os::fileTimeToSystemTime(0x8000'0000'0000'0000ull, &untouched));
  EXPECT_EQ(untouched.year, 7);
  EXPECT_FALSE(Os::fileTimeToSystemTime(0, nullptr));
}

TEST(SystemTime, InvalidFieldsAreRefused) {
  const SystemTime good{2001, 2, 0, 28, 23, 59, 59, 999};
  uint64_t out = 0;
  ASSERT_TRUE(Os::systemTimeToFileTime(good, &out));
  struct Case {
    const char* what;
    SystemTime fields;
  };
  const Case cases[] = {
      {"month 0", {2001, 0, 0, 1, 0, 0, 0, 0}},       {"month 13", {2001, 13, 0, 1, 0, 0, 0, 0}},
      {"day 0", {2001, 1, 0, 0, 0, 0, 0, 0}},         {"Feb 29 of a common year", {2001, 2, 0, 29, 0, 0, 0, 0}},
      {"April 31", {2001, 4, 0, 31, 0, 0, 0, 0}},     {"Feb 29 1900", {1900, 2, 0, 29, 0, 0, 0, 0}},
      {"hour 24", {2001, 1, 0, 1, 24, 0, 0, 0}},      {"minute 60", {2001, 1, 0, 1, 0, 60, 0, 0}},
      {"second 60", {2001, 1, 0, 1, 0, 0, 60, 0}},    {"ms 1000", {2001, 1, 0, 1, 0, 0, 0, 1000}},
      {"year 1600", {1600, 12, 0, 31, 0, 0, 0, 0}},   {"year 30828", {30828, 1, 0, 1, 0, 0, 0, 0}},
  };
  for (const Case& c : cases)
    EXPECT_FALSE(Os::systemTimeToFileTime(c.fields, &out)) << c.what;
  // Leap days that exist, and a day of week that is simply ignored.
  EXPECT_TRUE(Os::systemTimeToFileTime({2000, 2, 6, 29, 0, 0, 0, 0}, &out));
  EXPECT_TRUE(Os::systemTimeToFileTime({2400, 2, 0, 29, 0, 0, 0, 0}, &out));
}

TEST(SystemTime, InstalledTimeIsReadAndGuardsNest) {
  {
    Os::ScopedSystemTime outer(Os::kUnixEpochFileTime);
    EXPECT_EQ(Os::getSystemTimeAsFileTime(), Os::kUnixEpochFileTime);
    {
      Os::ScopedSystemTime inner(0);
      inner.advance(kTicksPerHour + 5'000'000);
      SystemTime now{};
      Os::getSystemTime(&now);
      EXPECT_TRUE(sameFields(now, {1601, 1, 1, 1, 1, 0, 0, 500}));
    }
    EXPECT_EQ(Os::getSystemTimeAsFileTime(), Os::kUnixEpochFileTime);
    // A time the record cannot hold reads as all zero.
    outer.set(0xFFFF'FFFF'FFFF'FFFFull);
    SystemTime now{1, 1, 1, 1, 1, 1, 1, 1};
    Os::getSystemTime(&now);
    EXPECT_TRUE(sameFields(now, SystemTime{}));
  }
  // Back on the real clock: some time after 2020.
  EXPECT_GT(Os::getSystemTimeAsFileTime(), Os::kUnixEpochFileTime + 1'577'836'800ull * Os::kFileTimeTicksPerSecond);
}

TEST(SystemTime, LocalTimeFollowsTheZoneRules) {
  const SystemTime winter{2021, 1, 5, 15, 12, 30, 0, 250};
  const SystemTime summer{2021, 7, 4, 15, 12, 30, 0, 250};
  SystemTime local{};
  {
    ScopedTimeZone zone("UTC0");
    ASSERT_TRUE(Os::systemTimeToLocalTime(winter, &local));
    EXPECT_TRUE(sameFields(local, winter));
  }
  {
    ScopedTimeZone zone("JST-9");
    ASSERT_TRUE(Os::systemTimeToLocalTime({2021, 12, 5, 31, 20, 0, 0, 7}, &local));
    EXPECT_TRUE(sameFields(local, {2022, 1, 6, 1, 5, 0, 0, 7})); // across the year end
  }
  {
    ScopedTimeZone zone("EST5EDT,M3.2.0,M11.1.0");
    ASSERT_TRUE(Os::systemTimeToLocalTime(winter, &local));
    EXPECT_EQ(local.hour, 7);
    ASSERT_TRUE(Os::systemTimeToLocalTime(summer, &local));
    EXPECT_EQ(local.hour, 8);
    EXPECT_EQ(local.milliseconds, 250);
  }
}

TEST(SystemTime, LocalTimeFailsOutsideTheRecordRange) {
  ScopedTimeZone zone("EST5");
  SystemTime local{9, 9, 9, 9, 9, 9, 9, 9};
  // Five hours before 1601 cannot be held.
  EXPECT_FALSE(Os::systemTimeToLocalTime({1601, 1, 1, 1, 0, 0, 0, 0}, &local));
  EXPECT_EQ(local.year, 9);
  EXPECT_FALSE(Os::systemTimeToLocalTime({2021, 13, 0, 1, 0, 0, 0, 0}, &local));
  uint64_t localFileTime = 0;
  EXPECT_FALSE(Os::fileTimeToLocalFileTime(0, &localFileTime));
  EXPECT_FALSE(Os::fileTimeToLocalFileTime(0x8000'0000'0000'0000ull, &localFileTime));
  ASSERT_TRUE(Os::fileTimeToLocalFileTime(Os::kUnixEpochFileTime, &localFileTime));
  EXPECT_EQ(localFileTime, Os::kUnixEpochFileTime - 5 * kTicksPerHour);
}

TEST(SystemTime, CalendarSecondsKeepTheRangeFrom1970To3000) {
  std::tm tm{};
  EXPECT_FALSE(Os::gmTime64(-1, &tm));
  ASSERT_TRUE(Os::gmTime64(0, &tm));
  EXPECT_EQ(tm.tm_year, 70);
  ASSERT_TRUE(Os::gmTime64(Os::kCalendarMaxSeconds, &tm));
  EXPECT_EQ(tm.tm_year + 1900, 3000);
  EXPECT_EQ(tm.tm_mon, 11);
  EXPECT_EQ(tm.tm_mday, 31);
  EXPECT_FALSE(Os::gmTime64(Os::kCalendarMaxSeconds + 1, &tm));

  std::tm feb30{};
  feb30.tm_year = 120;
  feb30.tm_mon = 1;
  feb30.tm_mday = 30;
  EXPECT_EQ(Os::mkGmTime64(&feb30), 1583020800);
  EXPECT_EQ(feb30.tm_mon, 2); // normalised to March 1
  EXPECT_EQ(feb30.tm_mday, 1);

  std::tm before{};
  before.tm_year = 69;
  before.tm_mon = 11;
  before.tm_mday = 31;
  before.tm_hour = 23;
  before.tm_min = 59;
  before.tm_sec = 59;
  EXPECT_EQ(Os::mkGmTime64(&before), -1);
  EXPECT_EQ(before.tm_year, 69);
  std::tm after{};
  after.tm_year = 1101;
  after.tm_mday = 1;
  EXPECT_EQ(Os::mkGmTime64(&after), -1);
  EXPECT_EQ(Os::mkGmTime64(nullptr), -1);
}

} // namespace
