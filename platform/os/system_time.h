// Wall-clock time: the current UTC time, calendar records with 16-bit fields,
// file times (100 ns ticks since 1601-01-01 UTC), local time through the TZ
// rules, and the 64-bit UTC calendar conversions, which accept 1970-01-01 00:00:00
// to 3000-12-31 23:59:59 as the Windows C run-time does. Tests fix the
// current time with ScopedSystemTime.
#pragma once

#include <cstdint>
#include <ctime>

namespace Platform::Os {

// Calendar time with 16-bit fields, laid out as the Windows SYSTEMTIME record.
struct SystemTime {
  uint16_t year;         // full year, 1601 to 30827
  uint16_t month;        // 1 to 12
  uint16_t dayOfWeek;    // 0 Sunday to 6 Saturday
  uint16_t day;          // 1 to 31
  uint16_t hour;         // 0 to 23
  uint16_t minute;       // 0 to 59
  uint16_t second;       // 0 to 59
  uint16_t milliseconds; // 0 to 999
};
static_assert(sizeof(SystemTime) == 16);

// File time of 1970-01-01 00:00:00 UTC.
constexpr uint64_t kUnixEpochFileTime = 116'444'736'000'000'000ull;
constexpr uint64_t kFileTimeTicksPerSecond = 10'000'000;

// The current UTC time as a file time: CLOCK_REALTIME, or the value a test installed.
uint64_t getSystemTimeAsFileTime();
// The current UTC time as calendar fields.
void getSystemTime(SystemTime* out);

// File time to calendar fields; false (out untouched) for file times of 2^63 and above.
bool fileTimeToSystemTime(uint64_t fileTime, SystemTime* out);
// Calendar fields to a file time; false for a field out of range (a day past the
// month's end included) or a year outside 1601 to 30827. The day of week is ignored.
bool systemTimeToFileTime(const SystemTime& time, uint64_t* out);
// UTC calendar fields to local ones (localtime_r, the offset in force at that
// moment); false when the input is invalid or the local time leaves the record's range.
bool systemTimeToLocalTime(const SystemTime& utc, SystemTime* local);
// UTC file time to local file time with the offset in force at that moment;
// false when the time cannot be converted or the result leaves the file-time range.
bool fileTimeToLocalFileTime(uint64_t utcFileTime, uint64_t* localFileTime);

// First and last second the 64-bit UTC calendar conversions accept.
constexpr int64_t kCalendarMinSeconds = 0;
constexpr int64_t kCalendarMaxSeconds = 32'535'215'999; // 3000-12-31 23:59:59
// Seconds since 1970 to UTC fields (gmtime_r); false outside the accepted range.
bool gmTime64(int64_t seconds, std::tm* out);
// UTC fields to seconds since 1970 (timegm); the fields are normalised in place
// (February 30 becomes March 1). -1 when the fields are missing or the result is
// outside the accepted range (the fields are then left as given).
int64_t mkGmTime64(std::tm* fields);

// Test hook: while alive, the current time reads a set file time instead of
// CLOCK_REALTIME (process-wide; guards nest).
class ScopedSystemTime {
public:
  explicit ScopedSystemTime(uint64_t fileTime);
  ~ScopedSystemTime();
  ScopedSystemTime(const ScopedSystemTime&) = delete;
  ScopedSystemTime& operator=(const ScopedSystemTime&) = delete;
  // Changes the time the guard reports.
  void set(uint64_t fileTime);
  // Moves the time the guard reports on by the given 100 ns ticks.
  void advance(uint64_t ticks);

private:
  bool m_previousActive;
  uint64_t m_previousTime;
};

} // namespace Platform::Os
