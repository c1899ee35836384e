#include "platform/os/os.h"
#include "platform/os/seed_counter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace Os = Platform::Os;

namespace {

constexpr int64_t kTicksPerMs = Os::kCounterFrequency / 1000;

TEST(OsClock, ManualClockDrivesCounterAndTickCountIndependently) {
  Os::ManualClock clock;
  Os::ScopedClock scope(&clock);
  clock.setMilliseconds(1000);
  clock.setCounterTicks(1003 * kTicksPerMs); // the counter runs 3 ms ahead
  EXPECT_EQ(Os::tickCount32(), 1000u);
  EXPECT_EQ(Os::queryPerformanceCounter(), 1003 * kTicksPerMs);

  clock.advanceMs(250);
  EXPECT_EQ(Os::tickCount32(), 1250u);
  EXPECT_EQ(Os::queryPerformanceCounter(), 1253 * kTicksPerMs);
}

TEST(OsClock, TickCountWrapsAt32Bits) {
  Os::ManualClock clock;
  Os::ScopedClock scope(&clock);
  clock.setMilliseconds(0xFFFFFFFFull - 1);
  const uint32_t before = Os::tickCount32();
  EXPECT_EQ(before, 0xFFFFFFFEu);
  clock.advanceMs(3);
  EXPECT_EQ(Os::tickCount32(), 1u);
  EXPECT_EQ(Os::tickCount32() - before, 3u); // elapsed time survives the wrap
  EXPECT_EQ(clock.milliseconds(), 0x100000001ull);
}

TEST(OsClock, ScopedClocksNestAndRestoreTheMonotonicSource) {
  Os::ManualClock outer;
  Os::ManualClock inner;
  outer.setCounterTicks(-7);
  inner.setCounterTicks(-9);
  {
    Os::ScopedClock outerScope(&outer);
    {
      Os::ScopedClock innerScope(&inner);
      EXPECT_EQ(Os::queryPerformanceCounter(), -9);
    }
    EXPECT_EQ(Os::queryPerformanceCounter(), -7);
  }
  const int64_t first = Os::queryPerformanceCounter();
  EXPECT_GT(first, 0);
  EXPECT_GE(Os::queryPerformanceCounter(), first);
}

TEST(OsClock, SeedCounterReadsTheInstalledClockElseRunsForward) {
  {
    Os::ManualClock clock;
    Os::ScopedClock scope(&clock);
    const int64_t ticks[] = {0, -9, 0x2A00000001LL, 1003 * kTicksPerMs};
    for (int64_t t : ticks) {
      clock.setCounterTicks(t);
      EXPECT_EQ(Os::querySeedCounter(), t);
      EXPECT_EQ(Os::querySeedCounter(), Os::queryPerformanceCounter());
    }
  }
  // Without a test clock it runs forward: readings a little apart grow.
  int64_t last = Os::querySeedCounter();
  for (int32_t i = 0; i < 3; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    const int64_t now = Os::querySeedCounter();
    EXPECT_GT(now, last);
    last = now;
  }
}

TEST(OsClock, FrequencyAndTimerPeriodHonourInjectedFailures) {
  Os::clearFaults();
  int64_t frequency = 0;
  EXPECT_TRUE(Os::queryPerformanceFrequency(&frequency));
  EXPECT_EQ(frequency, 10'000'000);
  Os::injectFault(Os::Fault::CounterFrequency, 1);
  frequency = 5;
  EXPECT_FALSE(Os::queryPerformanceFrequency(&frequency));
  EXPECT_EQ(frequency, 5);

  EXPECT_TRUE(Os::requestTimerPeriod(1));
  Os::injectFault(Os::Fault::TimerPeriod, 1);
  EXPECT_FALSE(Os::requestTimerPeriod(1));
  EXPECT_TRUE(Os::requestTimerPeriod(1));
  Os::releaseTimerPeriod(1);
}

TEST(OsClock, ClearFaultsDropsEveryPendingFailure) {
  Os::injectFault(Os::Fault::TimerPeriod, 5);
  Os::injectFault(Os::Fault::CounterFrequency, 5);
  Os::clearFaults();
  int64_t frequency = 0;
  EXPECT_TRUE(Os::requestTimerPeriod(1));
  EXPECT_TRUE(Os::queryPerformanceFrequency(&frequency));
}

} // namespace
