#include "engine/core/semaphore.h"

#include <gtest/gtest.h>

#include "platform/os/os.h"

namespace Radad {
namespace {

class PSemaphoreTest : public ::testing::Test {
protected:
  void TearDown() override { Platform::Os::clearFaults(); }
};

TEST_F(PSemaphoreTest, CountsUpToTheMaximum) {
  PSemaphore semaphore;
  ASSERT_EQ(kResultOk, semaphore.create(1, 2));
  EXPECT_TRUE(semaphore.m_created);
  EXPECT_EQ(kResultOk, semaphore.signal(1));
  EXPECT_EQ(kResultFailed, semaphore.signal(1)); // would pass the maximum of 2
  semaphore.wait();
  semaphore.wait();
  EXPECT_EQ(kResultOk, semaphore.signal(2));
  semaphore.close();
  EXPECT_FALSE(semaphore.m_created);
  EXPECT_EQ(nullptr, semaphore.m_handle);
}

TEST_F(PSemaphoreTest, MaximumAboveInt32IsClamped) {
  PSemaphore semaphore;
  ASSERT_EQ(kResultOk, semaphore.create(0, 0xFFFFFFFFu));
  EXPECT_EQ(kResultOk, semaphore.signal(0x7FFFFFFF));
  EXPECT_EQ(kResultFailed, semaphore.signal(1));
  semaphore.close();
}

TEST_F(PSemaphoreTest, FailedCreationKeepsCreatedFlagButEveryOperationChecksTheHandle) {
  Platform::Os::injectFault(Platform::Os::Fault::SemaphoreCreate, 1);
  PSemaphore semaphore;
  EXPECT_EQ(kResultFailed, semaphore.create(0, 4));
  EXPECT_TRUE(semaphore.m_created);
  EXPECT_EQ(nullptr, semaphore.m_handle);
  semaphore.wait(); // returns at once instead of blocking
  EXPECT_EQ(kResultFailed, semaphore.signal(1));
  semaphore.close();
  EXPECT_FALSE(semaphore.m_created);
}

TEST_F(PSemaphoreTest, FailedReleaseGives9) {
  PSemaphore semaphore;
  ASSERT_EQ(kResultOk, semaphore.create(0, 4));
  Platform::Os::injectFault(Platform::Os::Fault::Release, 1);
  EXPECT_EQ(kResultFailed, semaphore.signal(1));
  EXPECT_EQ(kResultOk, semaphore.signal(1));
  semaphore.wait();
  semaphore.close();
}

} // namespace
} // namespace Radad
