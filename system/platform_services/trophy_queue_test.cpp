#include "system/platform_services/trophy_queue.h"

#include <gtest/gtest.h>

#include "platform/os/os.h"
#include "system/platform_services/achievement_client.h"

namespace {

class TrophyQueueTest : public ::testing::Test {
protected:
  void SetUp() override {
    CAchievementClient* client = CAchievementClient::create();
    client->setAchievementCount(60);
    for (int32_t n = 0; n < 60; ++n)
      client->setAchievementEntry(n, true, false);
  }
  void TearDown() override {
    CTrophyUnlockQueue::destroy();
    CAchievementClient::destroy();
    Platform::Os::clearFaults();
  }
};

TEST_F(TrophyQueueTest, SixtyFourSlotsThenRequestsDrop) {
  CTrophyUnlockQueue* queue = CTrophyUnlockQueue::create();
  ASSERT_NE(queue, nullptr);
  EXPECT_EQ(CTrophyUnlockQueue::create(), queue);
  for (int32_t i = 0; i < CTrophyUnlockQueue::kSlotCount; ++i)
    ASSERT_TRUE(queue->push(100 + i));
  EXPECT_FALSE(queue->push(7));
  EXPECT_EQ(queue->pendingCount(), 64);
  // Taken in slot order; a freed slot is the first one refilled.
  EXPECT_EQ(queue->take(), 100);
  EXPECT_EQ(queue->take(), 101);
  EXPECT_TRUE(queue->push(7));
  EXPECT_EQ(queue->take(), 7);
  EXPECT_EQ(queue->take(), 102);
}

TEST_F(TrophyQueueTest, NoMutexNoQueue) {
  Platform::Os::injectFault(Platform::Os::Fault::MutexCreate, 1);
  EXPECT_EQ(CTrophyUnlockQueue::create(), nullptr);
  EXPECT_EQ(CTrophyUnlockQueue::getInstance(), nullptr);
}

TEST_F(TrophyQueueTest, WithoutSemaphoreTheQueueHoldsButNoThreadStarts) {
  Platform::Os::injectFault(Platform::Os::Fault::SemaphoreCreate, 1);
  CTrophyUnlockQueue* queue = CTrophyUnlockQueue::create();
  ASSERT_NE(queue, nullptr);
  EXPECT_FALSE(queue->hasSemaphore());
  EXPECT_TRUE(queue->push(3));
  EXPECT_FALSE(queue->startThread());
  EXPECT_EQ(queue->pendingCount(), 1);
}

// The thread unlocks what is queued in the numbered table; a number the
// table lacks, or one already unlocked, is taken and changes nothing.
TEST_F(TrophyQueueTest, TheThreadUnlocksQueuedNumbers) {
  CAchievementClient* client = CAchievementClient::getInstance();
  client->setAchievementEntry(9, false, false);
  client->setAchievementEntry(10, true, true);
  CTrophyUnlockQueue* queue = CTrophyUnlockQueue::create();
  ASSERT_TRUE(queue->startThread());
  for (const int32_t n : {5, 9, 10, 59, 300})
    EXPECT_TRUE(queue->push(n));
  // Stopping lets the thread finish the pass it was woken for.
  queue->stopThread();
  EXPECT_EQ(queue->pendingCount(), 0);
  EXPECT_TRUE(client->achievementUnlocked(5));
  EXPECT_TRUE(client->achievementUnlocked(59));
  EXPECT_FALSE(client->achievementUnlocked(9));
  EXPECT_EQ(client->numberUnlockCount(), 2);
  // Restarts after a stop.
  ASSERT_TRUE(queue->startThread());
  EXPECT_TRUE(queue->push(6));
  CTrophyUnlockQueue::destroy();
  EXPECT_TRUE(client->achievementUnlocked(6));
}

TEST_F(TrophyQueueTest, NumberedTableBounds) {
  CAchievementClient* client = CAchievementClient::getInstance();
  client->setAchievementCount(1000);
  EXPECT_EQ(client->achievementCount(), CAchievementClient::kMaxAchievementNumbers);
  client->setAchievementCount(3);
  EXPECT_FALSE(client->achievementExists(3));
  EXPECT_FALSE(client->achievementExists(-1));
  EXPECT_TRUE(client->achievementExists(2));
  EXPECT_FALSE(client->unlockAchievementNumber(3));
  EXPECT_TRUE(client->unlockAchievementNumber(2));
  EXPECT_FALSE(client->unlockAchievementNumber(2));
  // Shrinking clears what falls outside; growing again finds it empty.
  client->setAchievementCount(2);
  client->setAchievementCount(3);
  EXPECT_FALSE(client->achievementExists(2));
}

} // namespace
