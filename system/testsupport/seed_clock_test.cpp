#include "system/testsupport/seed_clock.h"

#include <gtest/gtest.h>

#include "system/time/sys_rand.h"

namespace {

TEST(SeedClockTest, CounterSeededSourcesTakeTheLowWordOfTheClock) {
  const uint32_t seeds[] = {0u, 1u, 0x89ABCDEFu, 0xFFFFFFFFu};
  for (uint32_t seed : seeds) {
    sysTestSeedClock clock(seed);
    EXPECT_EQ(sysCounterSeed(), seed);
    sysRand rand;
    rand.seedFromCounter();
    EXPECT_EQ(rand.counter, seed);
    // Two sources seeded from the same reading draw the same sequence.
    sysRand twin(seed);
    EXPECT_EQ(rand.next(), twin.next());
  }
  // The guard's end gives the real clock back.
  sysTestSeedClock outer(7);
  {
    sysTestSeedClock inner(9);
    EXPECT_EQ(sysCounterSeed(), 9u);
  }
  EXPECT_EQ(sysCounterSeed(), 7u);
}

} // namespace
