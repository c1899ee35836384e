// The performance counter and millisecond count, read from one source: the
// monotonic clock, or a source a test installs.
#include "platform/os/os_internal.h"
#include "platform/os/seed_counter.h"

#include <atomic>
#include <time.h>

#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#endif

namespace Platform::Os {
namespace {

// Null means the monotonic clock.
std::atomic<ClockSource*> g_source{nullptr};

int64_t monotonicNanoseconds() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

} // namespace

int64_t queryPerformanceCounter() {
  if (ClockSource* source = g_source.load(std::memory_order_acquire))
    return source->counterTicks();
  return monotonicNanoseconds() / 100;
}

int64_t querySeedCounter() {
  if (ClockSource* source = g_source.load(std::memory_order_acquire))
    return source->counterTicks();
#if defined(__x86_64__) || defined(__i386__)
  // The time-stamp counter runs at a constant rate (no system call, no clock
  // conversion); its low bits change every few cycles.
  return static_cast<int64_t>(__rdtsc());
#else
  return monotonicNanoseconds() / 100;
#endif
}

bool queryPerformanceFrequency(int64_t* frequency) {
  if (frequency == nullptr || Internal::takeFault(Fault::CounterFrequency))
    return false;
  *frequency = kCounterFrequency;
  return true;
}

uint32_t tickCount32() {
  if (ClockSource* source = g_source.load(std::memory_order_acquire))
    return static_cast<uint32_t>(source->milliseconds());
  return static_cast<uint32_t>(monotonicNanoseconds() / 1'000'000);
}

bool requestTimerPeriod(uint32_t) {
  return !Internal::takeFault(Fault::TimerPeriod);
}

void releaseTimerPeriod(uint32_t) {}

// Readings may come from other threads than the one driving the clock.
int64_t ManualClock::counterTicks() {
  return std::atomic_ref<int64_t>(m_ticks).load(std::memory_order_relaxed);
}

uint64_t ManualClock::milliseconds() {
  return std::atomic_ref<uint64_t>(m_ms).load(std::memory_order_relaxed);
}

void ManualClock::setCounterTicks(int64_t ticks) {
  std::atomic_ref<int64_t>(m_ticks).store(ticks, std::memory_order_relaxed);
}

void ManualClock::setMilliseconds(uint64_t ms) {
  std::atomic_ref<uint64_t>(m_ms).store(ms, std::memory_order_relaxed);
}

void ManualClock::advanceMs(uint64_t ms) {
  std::atomic_ref<int64_t>(m_ticks).fetch_add(static_cast<int64_t>(ms) * (kCounterFrequency / 1000),
                                              std::memory_order_relaxed);
  std::atomic_ref<uint64_t>(m_ms).fetch_add(ms, std::memory_order_relaxed);
}

ScopedClock::ScopedClock(ClockSource* source) : m_previous(g_source.exchange(source, std::memory_order_acq_rel)) {}

ScopedClock::~ScopedClock() {
  g_source.store(m_previous, std::memory_order_release);
}

} // namespace Platform::Os
