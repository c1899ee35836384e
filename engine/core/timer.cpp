#include "engine/core/timer.h"

#include <atomic>
#include <cmath>
#include <cstdint>

#include "platform/os/os.h"

namespace Radad {

namespace {

constexpr uint32_t kTimerPeriodMs = 5;
// The largest drift between the counter and the millisecond clock that is
// accepted: the single-precision 0.002 widened to double.
constexpr double kMaxDrift = 0.0020000000949949026;
constexpr int64_t kLowHalf = 0xFFFFFFFFll;
constexpr int64_t kCarry = 0x100000000ll;

// Written only by setupClock and readClock.
struct ClockState {
  bool crossCheck = false;
  bool counterAvailable = false;
  double secondsPerTick = 1.0;
  double counterStart = 0.0;
  std::atomic<int64_t> lastTicks{0};
  std::atomic<int64_t> msCounter{0};
  int64_t msBase = 0;
  std::atomic<double> correction{0.0};
  std::atomic<double> lastCounterTime{0.0};
  std::atomic<double> lastResult{0.0};
  double startTime = 0.0;
};

ClockState g_clock;

} // namespace

PResult PTimer::setupClock() {
  ClockState& c = g_clock;
  c.crossCheck = Platform::Os::requestTimerPeriod(kTimerPeriodMs);

  Platform::Os::sleepMs(0);
  const uint32_t ms = Platform::Os::tickCount32();

  c.lastTicks.store(1);
  int64_t frequency = 1;
  c.counterAvailable = Platform::Os::queryPerformanceFrequency(&frequency);
  c.secondsPerTick = 1.0 / static_cast<double>(frequency);

  const int64_t ticks = Platform::Os::queryPerformanceCounter();
  c.lastTicks.store(ticks);
  c.counterStart = static_cast<double>(ticks) * c.secondsPerTick;

  // The millisecond count's high half continues from the counter's time, so a
  // wrap of the 32-bit count can be carried.
  const uint32_t high = static_cast<uint32_t>(static_cast<uint64_t>(std::floor(c.counterStart * 1000.0 / 4294967296.0)));
  const int64_t msCounter = static_cast<int64_t>((static_cast<uint64_t>(high) << 32) | ms);
  c.msCounter.store(msCounter);
  c.msBase = msCounter;

  c.lastCounterTime.store(0.0);
  c.lastResult.store(0.0);
  c.correction.store(0.0);

  if (!c.crossCheck && !c.counterAvailable)
    return kResultNotSupported;
  c.startTime = readClock();
  return kResultOk;
}

double PTimer::readClock() {
  ClockState& c = g_clock;
  int64_t newMs = 0;
  int64_t ticks = 0;
  for (;;) {
    int64_t oldMs = c.msCounter.load();
    int64_t oldTicks = c.lastTicks.load();
    const uint32_t m = Platform::Os::tickCount32();
    ticks = Platform::Os::queryPerformanceCounter();
    newMs = (oldMs & ~kLowHalf) | static_cast<int64_t>(m);
    if (newMs < oldMs)
      newMs += kCarry; // the 32-bit count wrapped
    if (c.msCounter.compare_exchange_strong(oldMs, newMs) && c.lastTicks.compare_exchange_strong(oldTicks, ticks))
      break;
  }

  const double counterTime = static_cast<double>(ticks) * c.secondsPerTick - c.counterStart - c.correction.load();
  const double msTime = static_cast<double>(newMs - c.msBase) / 1000.0;
  const double step = counterTime - c.lastCounterTime.exchange(counterTime);

  double result;
  if (c.crossCheck) {
    if (step <= 0.0) {
      result = msTime; // the counter did not advance since the previous read
    } else if (std::fabs(counterTime - msTime) > kMaxDrift) {
      // The counter drifted from the millisecond clock: shift it back onto it.
      const double drift = counterTime - msTime;
      double expected = c.correction.load();
      while (!c.correction.compare_exchange_weak(expected, expected + drift)) {
      }
      result = msTime;
    } else {
      result = counterTime;
    }
  } else if (c.counterAvailable) {
    result = counterTime;
  } else {
    result = msTime;
  }

  const double last = c.lastResult.load();
  if (!(result > last))
    result = last;
  c.lastResult.exchange(result);
  return result;
}

double PTimer::startTime() {
  return g_clock.startTime;
}

void PTimer::shutdownClock() {
  if (g_clock.crossCheck)
    Platform::Os::releaseTimerPeriod(kTimerPeriodMs);
}

double PTimer::GetTime() {
  return readClock() - g_clock.startTime;
}

} // namespace Radad
