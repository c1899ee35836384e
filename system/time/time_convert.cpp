// Unix, file-time and calendar conversions over the platform's wall-clock services.
#include "system/time/time_convert.h"

#include "platform/os/system_time.h"

namespace {
constexpr uint64_t kSecondsFrom1601To1970 = 11'644'473'600ull;
} // namespace

bool fileTimeToUnix(uint64_t fileTime, uint64_t* out) {
  if (fileTime < Platform::Os::kUnixEpochFileTime)
    return false;
  if (out != nullptr)
    *out = (fileTime - Platform::Os::kUnixEpochFileTime) / Platform::Os::kFileTimeTicksPerSecond;
  return true;
}

uint64_t unixToFileTime(int64_t seconds) {
  // Unsigned arithmetic: the wrap a signed product would have is defined here.
  return (static_cast<uint64_t>(seconds) + kSecondsFrom1601To1970) * Platform::Os::kFileTimeTicksPerSecond;
}

int64_t utcToLocalTime(int64_t seconds) {
  // Seconds whose file time would wrap have no local time.
  constexpr int64_t kMaxSeconds =
      static_cast<int64_t>(UINT64_MAX / Platform::Os::kFileTimeTicksPerSecond - kSecondsFrom1601To1970);
  if (seconds < -static_cast<int64_t>(kSecondsFrom1601To1970) || seconds > kMaxSeconds)
    return 0;
  uint64_t localFileTime = 0;
  if (!Platform::Os::fileTimeToLocalFileTime(unixToFileTime(seconds), &localFileTime))
    return 0;
  uint64_t local = 0;
  if (!fileTimeToUnix(localFileTime, &local))
    return 0;
  return static_cast<int64_t>(local);
}

bool splitUtcTime(int64_t seconds, uint16_t* year, uint8_t* month, uint8_t* day, uint8_t* hour, uint8_t* minute,
                  uint8_t* second) {
  std::tm tm{};
  if (!sysGmTime64(seconds, &tm))
    return false;
  if (year != nullptr)
    *year = static_cast<uint16_t>(tm.tm_year + 1900);
  if (month != nullptr)
    *month = static_cast<uint8_t>(tm.tm_mon + 1);
  if (day != nullptr)
    *day = static_cast<uint8_t>(tm.tm_mday);
  if (hour != nullptr)
    *hour = static_cast<uint8_t>(tm.tm_hour);
  if (minute != nullptr)
    *minute = static_cast<uint8_t>(tm.tm_min);
  if (second != nullptr)
    *second = static_cast<uint8_t>(tm.tm_sec);
  return true;
}

int64_t makeUtcTime(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second) {
  const auto m = static_cast<uint8_t>(month);
  const auto d = static_cast<uint8_t>(day);
  const auto h = static_cast<uint8_t>(hour);
  const auto mi = static_cast<uint8_t>(minute);
  const auto s = static_cast<uint8_t>(second);
  if (m < 1 || m > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 59)
    return -1;
  // Equivalent to the range check of the conversion (no field can carry the date
  // across a year end), and keeps year - 1900 from overflowing.
  if (year < 1970 || year > 3000)
    return -1;
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = m - 1;
  tm.tm_mday = d;
  tm.tm_hour = h;
  tm.tm_min = mi;
  tm.tm_sec = s;
  return sysMkGmTime64(&tm);
}

bool sysGmTime64(int64_t seconds, std::tm* out) {
  return Platform::Os::gmTime64(seconds, out);
}

int64_t sysMkGmTime64(std::tm* fields) {
  return Platform::Os::mkGmTime64(fields);
}
