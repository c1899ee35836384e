#include "system/time/frame_timer.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace {

// Sets the frame values for a test and resets them after.
class FrameTimerTest : public ::testing::Test {
protected:
  void SetUp() override { sysFrameStep() = SysFrameStep{}; }
  void TearDown() override { sysFrameStep() = SysFrameStep{}; }
};

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

TEST_F(FrameTimerTest, CountdownStepReloadsOrStopsAtZero) {
  struct Case {
    float t, step, reload, expectedT;
    bool fired;
  };
  const Case cases[] = {
      {0.5f, 1.0f, 3.0f, 2.5f, true},  {0.5f, 1.0f, 0.0f, 0.0f, true},
      {5.0f, 1.0f, 3.0f, 4.0f, false}, {1.00005f, 1.0f, 0.0f, 0.0f, true}, // inside the margin
      {1.001f, 1.0f, 0.0f, 0.001f, false}, {0.0f, 0.0f, 2.0f, 2.0f, true},
      {1.0f, 1.0f, 0.00005f, 0.0f, true}, // a reload below the margin counts as none
      {1.0f, -1.0f, 3.0f, 1.0f, false},    {1.0f, kNaN, 3.0f, 1.0f, false}, // refused step
  };
  for (const Case& c : cases) {
    sysFrameStep().frameScaleAverage = c.step;
    float t = c.t;
    EXPECT_EQ(countdownStep(&t, c.reload), c.fired) << c.t << " by " << c.step;
    EXPECT_NEAR(t, c.expectedT, 1e-6) << c.t << " by " << c.step;
    float u = c.t;
    EXPECT_EQ(countdownBy(&u, c.step, c.reload), c.fired);
    EXPECT_NEAR(u, c.expectedT, 1e-6);
  }
  float t = 1.0f;
  sysFrameStep().frameScaleAverage = 0.25f;
  int frames = 0;
  while (!countdownStep(&t, 0.0f))
    ++frames;
  EXPECT_EQ(frames, 3);
}

TEST_F(FrameTimerTest, CountdownToStopsAtTheFloor) {
  float t = 3.0f;
  EXPECT_FALSE(countdownTo(&t, 2.0f, 0.5f, 0.0f));
  EXPECT_FLOAT_EQ(t, 2.5f);
  EXPECT_TRUE(countdownTo(&t, 2.0f, 0.75f, 0.0f));
  EXPECT_FLOAT_EQ(t, 2.0f);
  t = 2.5f;
  EXPECT_TRUE(countdownTo(&t, 2.0f, 0.75f, 4.0f));
  EXPECT_FLOAT_EQ(t, 5.75f); // remainder + reload
  t = -1.0f;
  EXPECT_TRUE(countdownTo(&t, -1.5f, 0.49995f, 0.0f)); // within the margin of the floor
  EXPECT_FLOAT_EQ(t, -1.5f);
}

TEST_F(FrameTimerTest, ScaledFormsChooseTheStep) {
  sysFrameStep().frameScaleAverage = 2.0f;
  sysFrameStep().frameTime = 0.05f; // 3 frames at 60 Hz
  struct Case {
    bool raw;
    bool useAverage;
    float expectedStep;
  };
  const Case cases[] = {{false, false, 2.0f}, {false, true, 2.0f}, {true, false, 3.0f}, {true, true, 2.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "raw " << c.raw << " average " << c.useAverage);
    sysFrameStep().rawStep = c.raw;
    float t = 10.0f;
    EXPECT_FALSE(countdownStepScaledOpt(&t, -1.0f, c.useAverage, 0.0f));
    EXPECT_FLOAT_EQ(t, 10.0f - c.expectedStep);
    t = 10.0f;
    EXPECT_FALSE(countupStepScaled(&t, 20.0f, -1.0f, c.useAverage));
    EXPECT_FLOAT_EQ(t, 10.0f + c.expectedStep);
    // An explicit step is used as given.
    t = 10.0f;
    EXPECT_FALSE(countdownStepScaledOpt(&t, 0.5f, c.useAverage, 0.0f));
    EXPECT_FLOAT_EQ(t, 9.5f);
    if (!c.useAverage) {
      t = 10.0f;
      EXPECT_FALSE(countdownStepScaled(&t, 1.0f, -1.0f, 0.0f));
      EXPECT_FLOAT_EQ(t, 10.0f - c.expectedStep);
    }
  }
  // The plain forms always take the average.
  sysFrameStep().rawStep = true;
  float t = 10.0f;
  countdownStep(&t, 0.0f);
  EXPECT_FLOAT_EQ(t, 8.0f);
  countupStep(&t, 20.0f);
  EXPECT_FLOAT_EQ(t, 10.0f);
  // A negative frame step refuses the countdown even through the scaled form.
  sysFrameStep().rawStep = false;
  sysFrameStep().frameScaleAverage = -1.0f;
  t = 10.0f;
  EXPECT_FALSE(countdownStepScaledOpt(&t, -1.0f, false, 0.0f));
  EXPECT_FLOAT_EQ(t, 10.0f);
}

TEST_F(FrameTimerTest, CountupStopsAtTheLimit) {
  sysFrameStep().frameScaleAverage = 0.5f;
  float t = 0.0f;
  EXPECT_FALSE(countupStep(&t, 1.0f));
  EXPECT_FLOAT_EQ(t, 0.5f);
  EXPECT_TRUE(countupStep(&t, 1.0f));
  EXPECT_FLOAT_EQ(t, 1.0f);
  t = 0.0f;
  EXPECT_TRUE(countupBy(&t, 1.0f, 0.99995f)); // within the margin
  EXPECT_FLOAT_EQ(t, 1.0f);
  t = 0.0f;
  EXPECT_TRUE(countupBy(&t, 1.0f, 5.0f)); // overshoot is clamped
  EXPECT_FLOAT_EQ(t, 1.0f);
}

TEST(FrameTimerCompare, MarginsOfTheComparisons) {
  struct Case {
    float a, b;
    bool le, ge;
  };
  const Case cases[] = {
      {1.0f, 1.0f, true, true}, {1.00005f, 1.0f, true, true}, {0.99995f, 1.0f, true, true},
      {1.001f, 1.0f, false, true}, {0.999f, 1.0f, true, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(lessEqualMargin(c.a, c.b), c.le) << c.a;
    EXPECT_EQ(greaterEqualMargin(c.a, c.b), c.ge) << c.a;
  }
  EXPECT_TRUE(atOrBelowZero(0.00005f));
  EXPECT_FALSE(atOrBelowZero(0.0002f));
  EXPECT_TRUE(atOrBelowZero(-5.0f));
  EXPECT_TRUE(isNegativeMargin(-0.0002f));
  EXPECT_FALSE(isNegativeMargin(-0.00005f));
  EXPECT_FALSE(isNegativeMargin(0.0f));
}

TEST(WrapCounter, WrapsAtThePeriod) {
  SysWrapCounter c{0, 3};
  EXPECT_EQ(wrapCounterStep(&c), 1);
  EXPECT_EQ(wrapCounterStep(&c), 2);
  EXPECT_EQ(wrapCounterStep(&c), 0);
  EXPECT_EQ(c.value, 0);
  SysWrapCounter top{INT32_MAX - 1, INT32_MAX};
  EXPECT_EQ(wrapCounterStep(&top), 0);
}

} // namespace
