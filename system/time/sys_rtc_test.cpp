#include "system/time/sys_rtc.h"

#include <cstdlib>
#include <string>
#include <time.h>

#include <gtest/gtest.h>

#include "platform/os/testsupport/scoped_time_zone.h"
namespace {

using Platform::Os::SystemTime;
namespace Os = Platform::Os;

constexpr uint64_t kTicksPerSecond = 10'000'000ull;
constexpr uint64_t kMicrosPerHour = 3'600'000'000ull;

using Platform::Os::ScopedTimeZone;

// File time of a UTC moment given in seconds since 1970.
constexpr uint64_t fileTimeOf(uint64_t unixSeconds) {
  return Os::kUnixEpochFileTime + unixSeconds * kTicksPerSecond;
}

bool isZero(const SystemTime& t) {
  return t.year == 0 && t.month == 0 && t.dayOfWeek == 0 && t.day == 0 && t.hour == 0 && t.minute == 0 &&
         t.second == 0 && t.milliseconds == 0;
}

TEST(CSysRtc, NowHoldsUtcAndLocalInBothForms) {
  ScopedTimeZone zone("JST-9");
  // 2021-12-31 20:00:00.123456 7 UTC: local time is already 2022.
  const uint64_t fileTime = fileTimeOf(1'640'980'800) + 1'234'567;
  Os::ScopedSystemTime clock(fileTime);
  CSysRtc rtc;
  rtc.now();
  EXPECT_EQ(rtc.getYear(), 2021);
  EXPECT_EQ(rtc.getMonth(), 12);
  EXPECT_EQ(rtc.getDay(), 31);
  EXPECT_EQ(rtc.getHour(), 20);
  EXPECT_EQ(rtc.getMinute(), 0);
  EXPECT_EQ(rtc.getSecond(), 0);
  EXPECT_EQ(rtc.utc().milliseconds, 123);
  EXPECT_EQ(rtc.local().year, 2022);
  EXPECT_EQ(rtc.local().day, 1);
  EXPECT_EQ(rtc.local().hour, 5);
  EXPECT_EQ(rtc.local().dayOfWeek, 6);
  // Both microsecond values come from the records, so they keep whole milliseconds.
  EXPECT_EQ(rtc.utcMicros(), (fileTime - 4'567) / 10);
  EXPECT_EQ(rtc.localMicros(), rtc.utcMicros() + 9 * kMicrosPerHour);
}

TEST(CSysRtc, BuildsFromMicrosecondsAndClearsLocalOnFailure) {
  {
    ScopedTimeZone zone("UTC0");
    const CSysRtc rtc(fileTimeOf(951'782'400) / 10 + 999); // 2000-02-29 plus 999 us
    EXPECT_EQ(rtc.getMonth(), 2);
    EXPECT_EQ(rtc.getDay(), 29);
    EXPECT_EQ(rtc.utcMicros(), fileTimeOf(951'782'400) / 10);
    EXPECT_EQ(rtc.localMicros(), rtc.utcMicros());
  }
  {
    // Five hours west of UTC, the very first moment has no local time.
    ScopedTimeZone zone("EST5");
    const CSysRtc first(0);
    EXPECT_EQ(first.getYear(), 1601);
    EXPECT_TRUE(isZero(first.local()));
    EXPECT_EQ(first.localMicros(), 0u);
    EXPECT_EQ(first.utcMicros(), 0u);
  }
  // Beyond the file-time range nothing converts.
  const CSysRtc huge(UINT64_MAX / 5);
  EXPECT_TRUE(isZero(huge.utc()));
  EXPECT_TRUE(isZero(huge.local()));
  EXPECT_EQ(huge.utcMicros(), 0u);
}

TEST(CSysRtc, AddingTimeMovesBothFormsAndFollowsSummerTime) {
  ScopedTimeZone zone("EST5EDT,M3.2.0,M11.1.0");
  // 2021-03-13 23:55:00 UTC, 18:55 local (standard time); summer time starts on the 14th.
  CSysRtc rtc(fileTimeOf(1'615'679'700) / 10);
  ASSERT_EQ(rtc.local().hour, 18);
  rtc.addTenMinutes();
  EXPECT_EQ(rtc.getDay(), 14);
  EXPECT_EQ(rtc.getHour(), 0);
  EXPECT_EQ(rtc.getMinute(), 5);
  EXPECT_EQ(rtc.utcMicros(), fileTimeOf(1'615'680'300) / 10);
  rtc.addOneDay();
  EXPECT_EQ(rtc.getDay(), 15);
  EXPECT_EQ(rtc.local().hour, 20); // now four hours behind
  EXPECT_EQ(rtc.localMicros(), rtc.utcMicros() - 4 * kMicrosPerHour);

  // Leap day and year end.
  CSysRtc leap(fileTimeOf(951'696'000) / 10); // 2000-02-28
  leap.addOneDay();
  EXPECT_EQ(leap.getDay(), 29);
  leap.addOneDay();
  EXPECT_EQ(leap.getMonth(), 3);
  EXPECT_EQ(leap.getDay(), 1);

  // A clock holding no time stays empty.
  CSysRtc empty;
  empty.addOneDay();
  EXPECT_TRUE(isZero(empty.utc()));
  EXPECT_EQ(empty.utcMicros(), 0u);
}

TEST(CSysRtc, ClearingFormsAndUtcOnlyRefresh) {
  ScopedTimeZone zone("JST-9");
  Os::ScopedSystemTime clock(fileTimeOf(1'600'000'000));
  CSysRtc rtc;
  rtc.now();
  const SystemTime localBefore = rtc.local();

  clock.set(fileTimeOf(1'600'000'000 + 86'400));
  rtc.setUtcNow();
  EXPECT_EQ(rtc.utcMicros(), fileTimeOf(1'600'000'000 + 86'400) / 10);
  EXPECT_EQ(rtc.local().day, localBefore.day); // local untouched

  rtc.clearLocal();
  EXPECT_TRUE(isZero(rtc.local()));
  EXPECT_NE(rtc.localMicros(), 0u); // only the record goes
  rtc.clearUtc();
  EXPECT_TRUE(isZero(rtc.utc()));
  EXPECT_EQ(rtc.utcMicros(), 0u);

  rtc.now();
  rtc.clear();
  EXPECT_TRUE(isZero(rtc.utc()));
  EXPECT_TRUE(isZero(rtc.local()));
  EXPECT_EQ(rtc.utcMicros(), 0u);
  EXPECT_EQ(rtc.localMicros(), 0u);
}

} // namespace
