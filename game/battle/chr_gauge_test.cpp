#include "game/battle/chr_gauge.h"

#include <gtest/gtest.h>

namespace {

TEST(ChrGauge, FillsAtWholeIntervalsAndStaysAtTheMaximum) {
  CChrGauge g;
  g.mode = 0;
  g.rates[0].factor = 0.5f;
  for (int frame = 1; frame <= 200; ++frame) {
    g.update(1.0f);
    if (frame == 59) {
      EXPECT_EQ(0.0f, g.value);
    }
    if (frame == 60) {
      EXPECT_EQ(0.5f, g.value);
    }
    if (frame == 120) {
      EXPECT_EQ(1.0f, g.value);
    }
  }
  EXPECT_EQ(1.0f, g.value);
  EXPECT_EQ(20.0f, g.accumulator);
}

TEST(ChrGauge, ModesAndClamps) {
  struct Case {
    int32_t mode;
    int32_t interval;
    float maximum, start, frames, expected;
  } cases[] = {
      {1, 10, 1.0f, 1.0f, 25.0f, 0.6f},   // draining: two steps of 0.2
      {3, 10, 1.0f, 0.3f, 100.0f, 0.3f},  // stopped
      {0, 0, 1.0f, 0.3f, 100.0f, 0.3f},   // no interval
      {0, 10, -2.0f, 0.0f, 10.0f, -0.4f}, // a negative maximum clamps into [maximum, 0]
      {1, 10, 1.0f, 0.1f, 100.0f, 0.0f},
  };
  for (const Case& c : cases) {
    CChrGauge g;
    g.mode = c.mode;
    for (CChrGauge::Rate& r : g.rates) {
      r.interval = c.interval;
      r.factor = 0.2f;
    }
    g.maximum = c.maximum;
    g.value = c.start;
    g.update(c.frames);
    EXPECT_NEAR(c.expected, g.value, 1e-6f) << c.mode << " " << c.maximum;
  }
  CChrGauge g;
  g.add(5.0f);
  EXPECT_EQ(1.0f, g.value);
  g.add(-0.25f);
  EXPECT_EQ(0.75f, g.value);
  g.rates[2].addend = 0.1f;
  g.rates[2].interval = 1;
  g.mode = 2;
  g.update(2.0f);
  EXPECT_NEAR(0.95f, g.value, 1e-6f);
}

TEST(EmergencyAvoidGauge, RefillsByItsRateWithinZeroAndTheMaximum) {
  CEmergencyAvoidGauge g;
  g.maximum = 10.0f;
  g.rate = 2.0f;
  g.update(1.5f);
  EXPECT_EQ(g.value, 3.0f);
  for (int32_t i = 0; i < 10; ++i)
    g.update(1.0f);
  EXPECT_EQ(g.value, 10.0f);
  g.rate = -4.0f;
  g.update(3.0f);
  EXPECT_EQ(g.value, 0.0f);
  EXPECT_EQ(g.updates, 12u);
}

TEST(HitDamageRate, AnOverrideHoldsForItsTimeThenTheBaseReturns) {
  CHitDamageRate rate;
  rate.base[0] = 1.0f;
  rate.base[1] = 0.8f;
  const float doubled[2] = {2.0f, 1.6f};
  rate.setOverride(doubled, 3.0f);
  rate.update(2.0f);
  EXPECT_EQ(rate.current[0], 2.0f);
  EXPECT_EQ(rate.overrideTimer, 1.0f);
  rate.update(2.0f);
  EXPECT_EQ(rate.overrideTimer, 0.0f);
  EXPECT_EQ(rate.current[0], 1.0f);
  EXPECT_EQ(rate.current[1], 0.8f);
  // Without a running time an override stays until replaced.
  rate.setOverride(doubled, 0.0f);
  rate.update(5.0f);
  EXPECT_EQ(rate.current[1], 1.6f);
}

} // namespace
