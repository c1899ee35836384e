// Real-time clock over the platform's system time.
#include "system/time/sys_rtc.h"

namespace {

constexpr uint64_t kTenMinutesTicks = 6'000'000'000ull;
constexpr uint64_t kOneDayTicks = 864'000'000'000ull;

// Microseconds since 1601 of a record; 0 when it holds no valid time.
uint64_t recordMicros(const Platform::Os::SystemTime& time) {
  uint64_t fileTime = 0;
  return Platform::Os::systemTimeToFileTime(time, &fileTime) ? fileTime / 10 : 0;
}

} // namespace

CSysRtc::CSysRtc(uint64_t micros) : m_utcMicros(micros) {
  // Microseconds past the file-time range cannot be converted and leave the record empty.
  if (micros <= UINT64_MAX / 10)
    Platform::Os::fileTimeToSystemTime(micros * 10, &m_utc);
  convertLocal();
  recompute();
}

CSysRtc::~CSysRtc() = default;

void CSysRtc::now() {
  clear();
  Platform::Os::getSystemTime(&m_utc);
  convertLocal();
  recompute();
}

void CSysRtc::recompute() {
  m_utcMicros = recordMicros(m_utc);
  m_localMicros = recordMicros(m_local);
}

void CSysRtc::addTenMinutes() {
  addTicks(kTenMinutesTicks);
}

void CSysRtc::addOneDay() {
  addTicks(kOneDayTicks);
}

void CSysRtc::addTicks(uint64_t ticks) {
  uint64_t fileTime = 0;
  if (!Platform::Os::systemTimeToFileTime(m_utc, &fileTime))
    return;
  if (!Platform::Os::fileTimeToSystemTime(fileTime + ticks, &m_utc))
    return;
  convertLocal();
  recompute();
}

void CSysRtc::clear() {
  clearUtc();
  m_localMicros = 0;
  clearLocal();
}

void CSysRtc::clearLocal() {
  m_local = {};
}

void CSysRtc::clearUtc() {
  m_utcMicros = 0;
  m_utc = {};
}

void CSysRtc::setUtcNow() {
  Platform::Os::getSystemTime(&m_utc);
  m_utcMicros = recordMicros(m_utc);
}

void CSysRtc::convertLocal() {
  if (!Platform::Os::systemTimeToLocalTime(m_utc, &m_local))
    m_local = {};
}

CSysPerformanceCounter::~CSysPerformanceCounter() = default;
