// Wall-clock time over CLOCK_REALTIME and the C library's calendar functions.
#include "platform/os/system_time.h"

#include <atomic>
#include <time.h>

namespace Platform::Os {
namespace {

constexpr uint64_t kFirstInvalidFileTime = 0x8000'0000'0000'0000ull;
constexpr int64_t kSecondsFrom1601To1970 = 11'644'473'600;
constexpr uint16_t kMinYear = 1601;
constexpr uint16_t kMaxYear = 30827;

std::atomic<bool> g_overrideActive{false};
std::atomic<uint64_t> g_overrideTime{0};

bool isLeapYear(uint32_t year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

uint32_t daysInMonth(uint32_t year, uint32_t month) {
  static constexpr uint8_t kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && isLeapYear(year) ? 29u : kDays[month - 1];
}

bool fieldsValid(const SystemTime& t) {
  return t.year >= kMinYear && t.year <= kMaxYear && t.month >= 1 && t.month <= 12 && t.day >= 1 &&
         t.day <= daysInMonth(t.year, t.month) && t.hour <= 23 && t.minute <= 59 && t.second <= 59 &&
         t.milliseconds <= 999;
}

// Fills a record from broken-down fields; false when the year does not fit.
bool fromTm(const std::tm& tm, uint16_t milliseconds, SystemTime* out) {
  const int64_t year = static_cast<int64_t>(tm.tm_year) + 1900;
  if (year < kMinYear || year > kMaxYear + 1)
    return false;
  out->year = static_cast<uint16_t>(year);
  out->month = static_cast<uint16_t>(tm.tm_mon + 1);
  out->dayOfWeek = static_cast<uint16_t>(tm.tm_wday);
  out->day = static_cast<uint16_t>(tm.tm_mday);
  out->hour = static_cast<uint16_t>(tm.tm_hour);
  out->minute = static_cast<uint16_t>(tm.tm_min);
  // A leap second of the "right/" zones folds into the last ordinary second.
  out->second = static_cast<uint16_t>(tm.tm_sec > 59 ? 59 : tm.tm_sec);
  out->milliseconds = milliseconds;
  return true;
}

// Seconds since 1970 of a file time below 2^63 (no overflow: at most about 9.2e11).
int64_t fileTimeToSeconds(uint64_t fileTime) {
  return static_cast<int64_t>(fileTime / kFileTimeTicksPerSecond) - kSecondsFrom1601To1970;
}

} // namespace

uint64_t getSystemTimeAsFileTime() {
  if (g_overrideActive.load(std::memory_order_acquire))
    return g_overrideTime.load(std::memory_order_relaxed);
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<uint64_t>(now.tv_sec + kSecondsFrom1601To1970) * kFileTimeTicksPerSecond +
         static_cast<uint64_t>(now.tv_nsec) / 100;
}

void getSystemTime(SystemTime* out) {
  if (out == nullptr)
    return;
  if (!fileTimeToSystemTime(getSystemTimeAsFileTime(), out))
    *out = SystemTime{};
}

bool fileTimeToSystemTime(uint64_t fileTime, SystemTime* out) {
  if (out == nullptr || fileTime >= kFirstInvalidFileTime)
    return false;
  const time_t seconds = static_cast<time_t>(fileTimeToSeconds(fileTime));
  std::tm tm{};
  if (::gmtime_r(&seconds, &tm) == nullptr)
    return false;
  const auto ms = static_cast<uint16_t>(fileTime % kFileTimeTicksPerSecond / 10'000);
  return fromTm(tm, ms, out);
}

bool systemTimeToFileTime(const SystemTime& time, uint64_t* out) {
  if (out == nullptr || !fieldsValid(time))
    return false;
  std::tm tm{};
  tm.tm_year = time.year - 1900;
  tm.tm_mon = time.month - 1;
  tm.tm_mday = time.day;
  tm.tm_hour = time.hour;
  tm.tm_min = time.minute;
  tm.tm_sec = time.second;
  const int64_t seconds = static_cast<int64_t>(::timegm(&tm));
  // The fields were checked, so every valid date from 1601 on lands at or after 1601.
  const int64_t since1601 = seconds + kSecondsFrom1601To1970;
  if (since1601 < 0)
    return false;
  *out = static_cast<uint64_t>(since1601) * kFileTimeTicksPerSecond + uint64_t{time.milliseconds} * 10'000;
  return true;
}

bool systemTimeToLocalTime(const SystemTime& utc, SystemTime* local) {
  uint64_t fileTime = 0;
  if (local == nullptr || !systemTimeToFileTime(utc, &fileTime))
    return false;
  const time_t seconds = static_cast<time_t>(fileTimeToSeconds(fileTime));
  std::tm tm{};
  if (::localtime_r(&seconds, &tm) == nullptr)
    return false;
  SystemTime result{};
  if (!fromTm(tm, utc.milliseconds, &result) || result.year > kMaxYear)
    return false;
  *local = result;
  return true;
}

bool fileTimeToLocalFileTime(uint64_t utcFileTime, uint64_t* localFileTime) {
  if (localFileTime == nullptr || utcFileTime >= kFirstInvalidFileTime)
    return false;
  const time_t seconds = static_cast<time_t>(fileTimeToSeconds(utcFileTime));
  std::tm tm{};
  if (::localtime_r(&seconds, &tm) == nullptr)
    return false;
  const int64_t offset = static_cast<int64_t>(tm.tm_gmtoff) * static_cast<int64_t>(kFileTimeTicksPerSecond);
  const int64_t local = static_cast<int64_t>(utcFileTime) + offset; // both well inside int64
  if (local < 0 || static_cast<uint64_t>(local) >= kFirstInvalidFileTime)
    return false;
  *localFileTime = static_cast<uint64_t>(local);
  return true;
}

bool gmTime64(int64_t seconds, std::tm* out) {
  if (out == nullptr || seconds < kCalendarMinSeconds || seconds > kCalendarMaxSeconds)
    return false;
  const time_t t = static_cast<time_t>(seconds);
  return ::gmtime_r(&t, out) != nullptr;
}

int64_t mkGmTime64(std::tm* fields) {
  if (fields == nullptr)
    return -1;
  std::tm normalised = *fields;
  const int64_t seconds = static_cast<int64_t>(::timegm(&normalised));
  if (seconds < kCalendarMinSeconds || seconds > kCalendarMaxSeconds)
    return -1;
  *fields = normalised;
  return seconds;
}

ScopedSystemTime::ScopedSystemTime(uint64_t fileTime)
    : m_previousActive(g_overrideActive.load(std::memory_order_acquire)),
      m_previousTime(g_overrideTime.load(std::memory_order_relaxed)) {
  g_overrideTime.store(fileTime, std::memory_order_relaxed);
  g_overrideActive.store(true, std::memory_order_release);
}

ScopedSystemTime::~ScopedSystemTime() {
  g_overrideTime.store(m_previousTime, std::memory_order_relaxed);
  g_overrideActive.store(m_previousActive, std::memory_order_release);
}

void ScopedSystemTime::set(uint64_t fileTime) {
  g_overrideTime.store(fileTime, std::memory_order_relaxed);
}

void ScopedSystemTime::advance(uint64_t ticks) {
  g_overrideTime.fetch_add(ticks, std::memory_order_relaxed);
}

} // namespace Platform::Os
