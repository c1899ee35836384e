#include "engine/animation/animation_record_pool.h"

#include <gtest/gtest.h>

namespace Radad::PAnimation {
namespace {

TEST(AnimationRecordPoolTest, AllocatesFreeRecordsOnceAndReleases) {
  ASSERT_TRUE(allocateAnimationRecordPool(kAnimationRecordPoolSize));
  PAnimationRecordPool& pool = animationRecordPool();
  ASSERT_NE(pool.records, nullptr);
  EXPECT_EQ(pool.capacity, 10240);
  EXPECT_EQ(pool.used, 0);
  EXPECT_STREQ(pool.rootName, "root");
  EXPECT_STREQ(pool.transformName, "transform");
  EXPECT_EQ(reinterpret_cast<uintptr_t>(pool.records) % 16, 0u);
  for (int32_t i : {0, 5000, 10239}) {
    EXPECT_EQ(pool.records[i].link, 0);
    EXPECT_EQ(pool.records[i].mode, 3);
    EXPECT_EQ(pool.records[i].next, 0);
  }

  // Asking again for the same size keeps the storage and what is in it.
  PAnimationUtilityRecord* storage = pool.records;
  pool.used = 7;
  ASSERT_TRUE(allocateAnimationRecordPool(kAnimationRecordPoolSize));
  EXPECT_EQ(pool.records, storage);
  EXPECT_EQ(pool.used, 7);

  // Another size replaces it.
  ASSERT_TRUE(allocateAnimationRecordPool(16));
  EXPECT_EQ(pool.capacity, 16);
  EXPECT_EQ(pool.used, 0);
  EXPECT_FALSE(allocateAnimationRecordPool(0));
  EXPECT_EQ(pool.capacity, 16);

  releaseAnimationRecordPool();
  EXPECT_EQ(pool.records, nullptr);
  EXPECT_EQ(pool.capacity, 0);
}

} // namespace
} // namespace Radad::PAnimation
