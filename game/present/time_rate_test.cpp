#include "game/present/time_rate.h"

#include <gtest/gtest.h>

namespace {

TEST(TimeRate, ProductOfTheFactorsWhoseMasksMeetTheMask) {
  TimeRateSet set;
  set.factors[0] = {0x1, 0.5f};
  set.factors[1] = {0x10 | 0x2, 0.25f};
  set.factors[2] = {0x10, 2.0f};
  set.count = 3;
  EXPECT_FLOAT_EQ(getTimeRate(set, 0x10), 0.5f);
  EXPECT_FLOAT_EQ(getTimeRate(set, 0x1), 0.5f);
  EXPECT_FLOAT_EQ(getTimeRate(set, 0x11), 0.25f);
  EXPECT_FLOAT_EQ(getTimeRate(set, 0x100), 1.0f);
  set.count = 99; // a damaged count reads no further than the table
  EXPECT_FLOAT_EQ(getTimeRate(set, 0x10), 0.5f);
  EXPECT_FLOAT_EQ(getTimeRate(TimeRateSet{}, 0xFFFFFFFFu), 1.0f);
}

} // namespace
