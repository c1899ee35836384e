#include "tools/boid_demo/boid_demo.h"

#include <gtest/gtest.h>

namespace {

TEST(BoidDemo, TheTeamKeepsUpWithItsLeader) {
  const auto reports = runBoidDemo(30, 600, true);
  ASSERT_EQ(reports.size(), 10u);
  for (const BoidDemoReport& r : reports) {
    SCOPED_TRACE(r.frame);
    EXPECT_LT(r.meanToLeader, 12.0f);
    EXPECT_GT(r.minSpacing, 0.0f);
    EXPECT_EQ(r.skips, 0);  // joined every frame: no entry is busy at the refill
    EXPECT_EQ(r.withoutSlot, 0);
  }
  EXPECT_EQ(reports.back().reads, 60 * 30);
  // Joined every frame the run repeats exactly.
  const auto again = runBoidDemo(30, 600, true);
  ASSERT_EQ(again.size(), reports.size());
  for (size_t i = 0; i < reports.size(); ++i) {
    EXPECT_EQ(again[i].meanToLeader, reports[i].meanToLeader);
    EXPECT_EQ(again[i].minSpacing, reports[i].minSpacing);
  }
}

TEST(BoidDemo, FollowersBeyondTheSlotsSteerStraight) {
  const auto reports = runBoidDemo(101, 1, true);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].withoutSlot, 1);
}

}  // namespace
