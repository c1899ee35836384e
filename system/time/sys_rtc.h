// Real-time clock: one moment held as UTC and local time, each both as a
// calendar record and as microseconds since 1601-01-01.
#pragma once

#include <cstdint>

#include "platform/os/system_time.h"

class CSysRtc {
public:
  // All fields zero.
  CSysRtc() = default;
  // The UTC moment given in microseconds since 1601 (kept to the millisecond),
  // with its local time.
  explicit CSysRtc(uint64_t micros);
  virtual ~CSysRtc();

  // Takes the current time: UTC and local (local all zero when it cannot be converted).
  void now();
  // Recomputes both microsecond values from the records (0 for a record that is not a valid time).
  void recompute();
  // Move the held moment on by ten minutes / one day; local and both microsecond
  // values follow. A clock holding no valid time stays as it is.
  void addTenMinutes();
  void addOneDay();

  // UTC calendar fields.
  uint16_t getYear() const { return m_utc.year; }
  uint16_t getMonth() const { return m_utc.month; }
  uint16_t getDay() const { return m_utc.day; }
  uint16_t getHour() const { return m_utc.hour; }
  uint16_t getMinute() const { return m_utc.minute; }
  uint16_t getSecond() const { return m_utc.second; }

  // Clears everything.
  void clear();
  // Clears the local record only.
  void clearLocal();
  // Clears utcMicros and the UTC record.
  void clearUtc();
  // Sets the UTC record (and utcMicros) to the current time, leaving local as it is.
  void setUtcNow();

  uint64_t utcMicros() const { return m_utcMicros; }
  uint64_t localMicros() const { return m_localMicros; }
  const Platform::Os::SystemTime& utc() const { return m_utc; }
  const Platform::Os::SystemTime& local() const { return m_local; }

private:
  void addTicks(uint64_t ticks);
  // local = utc converted, all zero on failure.
  void convertLocal();

  uint64_t m_utcMicros = 0;
  uint64_t m_localMicros = 0;
  Platform::Os::SystemTime m_utc{};
  Platform::Os::SystemTime m_local{};
};

// Performance counter object; it holds nothing, the counter is read through Platform::Os.
class CSysPerformanceCounter {
public:
  virtual ~CSysPerformanceCounter();
};
