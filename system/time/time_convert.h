// Conversions between Unix seconds, file times (100 ns ticks since 1601) and UTC
// calendar fields. As on Windows, times before 1970 are refused.
#pragma once

#include <cstdint>
#include <ctime>

// false for file times before 1970-01-01 (out untouched); else the whole seconds since 1970.
bool fileTimeToUnix(uint64_t fileTime, uint64_t* out);
// (seconds + 11644473600) * 10^7, wrapping as unsigned for seconds outside the file-time range.
uint64_t unixToFileTime(int64_t seconds);
// Local seconds since 1970 of a UTC time, through the local file time; 0 when the
// result lies before 1970 or the time cannot be converted.
int64_t utcToLocalTime(int64_t seconds);
// UTC calendar fields of seconds since 1970 (full year, month 1 to 12); false when
// the time cannot be broken down (before 1970 or after the year 3000).
bool splitUtcTime(int64_t seconds, uint16_t* year, uint8_t* month, uint8_t* day, uint8_t* hour, uint8_t* minute,
                  uint8_t* second);
// Seconds since 1970 of UTC calendar fields; -1 when month is not 1 to 12, day
// not 1 to 31, hour above 23, minute or second above 59 (each field taken as an
// unsigned byte), or the time lies outside 1970 to 3000. Days past the month's end
// roll over (February 30 is March 1).
int64_t makeUtcTime(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second);
// The C run-time's 64-bit gmtime and mkgmtime, range 1970 to 3000: false / -1 outside it.
bool sysGmTime64(int64_t seconds, std::tm* out);
int64_t sysMkGmTime64(std::tm* fields);
