#include "engine/core/timer.h"

#include <gtest/gtest.h>

#include "platform/os/os.h"

namespace Radad {
namespace {

constexpr int64_t kTicksPerMs = Platform::Os::kCounterFrequency / 1000;

class PTimerTest : public ::testing::Test {
protected:
  PTimerTest() : m_scoped(&m_clock) {
    m_clock.setCounterTicks(1000 * Platform::Os::kCounterFrequency); // 1000 s of uptime
    m_clock.setMilliseconds(987654);
  }
  ~PTimerTest() override {
    PTimer::shutdownClock();
    Platform::Os::clearFaults();
  }
  void advanceCounterMs(int64_t ms) { m_clock.setCounterTicks(m_clock.counterTicks() + ms * kTicksPerMs); }
  void advanceMs(uint64_t ms) { m_clock.setMilliseconds(m_clock.milliseconds() + ms); }

  Platform::Os::ManualClock m_clock;
  Platform::Os::ScopedClock m_scoped;
};

TEST_F(PTimerTest, SetupFailsWith23OnlyWithoutBothTimerPeriodAndCounter) {
  struct Case {
    bool periodFails;
    bool counterFails;
    PResult expected;
  };
  const Case cases[] = {{false, false, kResultOk}, {true, false, kResultOk}, {false, true, kResultOk}, {true, true, kResultNotSupported}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.periodFails << c.counterFails);
    if (c.periodFails)
      Platform::Os::injectFault(Platform::Os::Fault::TimerPeriod, 1);
    if (c.counterFails)
      Platform::Os::injectFault(Platform::Os::Fault::CounterFrequency, 1);
    EXPECT_EQ(c.expected, PTimer::setupClock());
    Platform::Os::clearFaults();
  }
}

TEST_F(PTimerTest, StartsAtZeroAndFollowsTheCounter) {
  ASSERT_EQ(kResultOk, PTimer::setupClock());
  EXPECT_EQ(0.0, PTimer::startTime());
  m_clock.advanceMs(20);
  EXPECT_NEAR(0.020, PTimer::readClock(), 1e-9);
  m_clock.advanceMs(5);
  EXPECT_NEAR(0.025, PTimer::GetTime(), 1e-9);
}

TEST_F(PTimerTest, ReadWithinOneCounterTickTakesMillisecondTime) {
  ASSERT_EQ(kResultOk, PTimer::setupClock());
  m_clock.advanceMs(10);
  EXPECT_NEAR(0.010, PTimer::readClock(), 1e-9);
  advanceMs(3); // the counter stands still
  EXPECT_NEAR(0.013, PTimer::readClock(), 1e-9);
  // Counter moves on by less than the millisecond clock did: within 2 ms, taken as is,
  // but never below the previous result.
  advanceCounterMs(2);
  EXPECT_NEAR(0.013, PTimer::readClock(), 1e-9);
}

TEST_F(PTimerTest, CounterDriftBeyondTwoMsIsCorrectedOntoTheMillisecondClock) {
  ASSERT_EQ(kResultOk, PTimer::setupClock());
  advanceMs(10);
  advanceCounterMs(13); // 3 ms ahead
  EXPECT_NEAR(0.010, PTimer::readClock(), 1e-9);
  // Later reads are shifted back by the 3 ms.
  m_clock.advanceMs(10);
  EXPECT_NEAR(0.020, PTimer::readClock(), 1e-9);
  // A drift of 1 ms is accepted: the counter's time is the result.
  advanceMs(10);
  advanceCounterMs(11);
  EXPECT_NEAR(0.031, PTimer::readClock(), 1e-9);
}

TEST_F(PTimerTest, NeverDecreasesWhenTheCounterGoesBack) {
  Platform::Os::injectFault(Platform::Os::Fault::TimerPeriod, 1); // counter only
  ASSERT_EQ(kResultOk, PTimer::setupClock());
  m_clock.advanceMs(10);
  EXPECT_NEAR(0.010, PTimer::readClock(), 1e-9);
  advanceCounterMs(-5);
  EXPECT_NEAR(0.010, PTimer::readClock(), 1e-9);
}

TEST_F(PTimerTest, WrapOfThe32BitMillisecondCountIsCarried) {
  m_clock.setMilliseconds(0xFFFFFFFFull - 4); // wraps 5 ms from now
  ASSERT_EQ(kResultOk, PTimer::setupClock());
  advanceMs(10); // counter stands still: the millisecond time is the result
  EXPECT_NEAR(0.010, PTimer::readClock(), 1e-9);
  m_clock.advanceMs(10);
  EXPECT_NEAR(0.020, PTimer::readClock(), 1e-9);
}

TEST_F(PTimerTest, MillisecondClockAloneWhenNothingElseIsAvailable) {
  Platform::Os::injectFault(Platform::Os::Fault::TimerPeriod, 1);
  Platform::Os::injectFault(Platform::Os::Fault::CounterFrequency, 1);
  EXPECT_EQ(kResultNotSupported, PTimer::setupClock());
  advanceMs(42);
  EXPECT_NEAR(0.042, PTimer::readClock(), 1e-9);
}

} // namespace
} // namespace Radad
