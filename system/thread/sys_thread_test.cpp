#include "system/thread/sys_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "platform/os/os.h"
#include "system/thread/sys_semaphore.h"

namespace {

TEST(SysSemaphoreTest, WaitsAndPostsOnlyWhenValid) {
  sysSemaphore semaphore;
  EXPECT_FALSE(semaphore.wait());
  EXPECT_FALSE(semaphore.post());
  ASSERT_TRUE(semaphore.create(0, 32));
  EXPECT_TRUE(semaphore.post(3));
  EXPECT_TRUE(semaphore.wait(3));
  semaphore.close();
  EXPECT_FALSE(semaphore.isValid());
  EXPECT_FALSE(semaphore.post());
}

TEST(SysSemaphoreTest, FailedCreationStaysValidAndWaitsReturnAtOnce) {
  Platform::Os::injectFault(Platform::Os::Fault::SemaphoreCreate, 1);
  sysSemaphore semaphore;
  EXPECT_FALSE(semaphore.create(0, 32));
  EXPECT_TRUE(semaphore.isValid());
  EXPECT_TRUE(semaphore.wait(2)); // no semaphore: nothing to block on
  semaphore.close();
  Platform::Os::clearFaults();
}

// Takes one wake-up, then polls for the stop request as the reader threads do.
class CountingThread : public sysThread {
public:
  ~CountingThread() override { join(true); }
  void run() override {
    m_threadName = Platform::Os::threadName(Platform::Os::currentThreadId());
    waitWake();
    m_wakes.fetch_add(1);
    m_woken.post();
    while (!isStopRequested())
      Platform::Os::sleepMs(1);
  }
  std::atomic<int> m_wakes{0};
  std::string m_threadName;
  sysSemaphore m_woken;
};

TEST(SysThreadTest, RunsNamedBodyWakesAndStops) {
  CountingThread thread;
  thread.m_woken.create(0, 32);
  ASSERT_TRUE(thread.start("AThreadNameLongerThanThirtyOneCharacters", 1, 0, 0, 0, 32));
  EXPECT_TRUE(thread.isStarted());
  EXPECT_STREQ("AThreadNameLongerThanThirtyOneC", thread.name());
  thread.signalWake();
  thread.m_woken.wait();
  EXPECT_EQ(1, thread.m_wakes.load());
  EXPECT_FALSE(thread.isFinished());
  thread.join(true);
  EXPECT_TRUE(thread.isStopRequested());
  EXPECT_TRUE(thread.isFinished());
  EXPECT_FALSE(thread.isStarted());
  EXPECT_EQ("AThreadNameLongerThanThirtyOneC", thread.m_threadName);
  thread.m_woken.close();
}

TEST(SysThreadTest, JoinOnANeverStartedThreadDoesNothing) {
  CountingThread thread;
  thread.join(true);
  thread.join(false);
  thread.stopAndWait();
  EXPECT_FALSE(thread.isStarted());
  EXPECT_FALSE(thread.isStopRequested());
}

TEST(SysThreadTest, StartFailureIsReportedAndLeavesItUnstarted) {
  CountingThread thread;
  Platform::Os::injectFault(Platform::Os::Fault::ThreadCreate, 1);
  EXPECT_FALSE(thread.start("Refused", 1, 0, 0, 0, 32));
  Platform::Os::clearFaults();
  EXPECT_FALSE(thread.isStarted());
  thread.join(true); // nothing to wait for
}

} // namespace
