#include "engine/job/thread_pool_immediate.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <thread>

#include "engine/job/job_test_fixtures.h"

namespace Radad {
namespace {

using JobTest::CountingJob;
using JobTest::PoolSettingsScope;

TEST(ImmediatePool, JobsRunInsideTheAppendOnTheCallersThread) {
  PoolSettingsScope settings(0x1000);
  PThreadPoolImmediate pool;
  ASSERT_EQ(pool.initialize(), kResultOk);
  struct ThreadJob : CountingJob {
    std::thread::id m_thread;
    PResult execute(void* scratch, uint32_t size, uint32_t worker) override {
      m_thread = std::this_thread::get_id();
      return CountingJob::execute(scratch, size, worker);
    }
  };
  ThreadJob locked;
  locked.m_result = kResultNotFound;
  // The locked append hands the job's own result back; the unlocked one gives 0.
  EXPECT_EQ(pool.addJobLocked(&locked), kResultNotFound);
  EXPECT_EQ(locked.m_runs.load(), 1u);
  EXPECT_EQ(locked.m_thread, std::this_thread::get_id());
  EXPECT_EQ(locked.m_workerSeen.load(), 0u);

  ThreadJob unlocked;
  unlocked.m_result = kResultFailed;
  EXPECT_EQ(pool.addJob(&unlocked), kResultOk);
  EXPECT_EQ(unlocked.m_runs.load(), 1u);
  EXPECT_EQ(unlocked.m_thread, std::this_thread::get_id());

  // Kicks and waits have nothing left to do.
  pool.kick();
  pool.waitForJob(&locked);
  EXPECT_EQ(locked.m_runs.load(), 1u);
  EXPECT_EQ(pool.workerCount(), 0u);
  EXPECT_EQ(pool.workerMain(nullptr), 0u);
  pool.terminate();
}

TEST(ImmediatePool, ScratchFollowsTheSetting) {
  struct Case {
    uint32_t setting;
    bool hasScratch;
  };
  for (const Case c : {Case{0x40000, true}, Case{0x80, true}, Case{0, false}}) {
    PoolSettingsScope settings(c.setting);
    PThreadPoolImmediate pool;
    ASSERT_EQ(pool.initialize(), kResultOk);
    CountingJob job;
    pool.addJobLocked(&job);
    EXPECT_EQ(job.m_scratchSizeSeen, c.setting);
    EXPECT_EQ(job.m_scratchSeen != nullptr, c.hasScratch) << c.setting;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(job.m_scratchSeen) % 128, 0u);
    pool.terminate();
  }
}

TEST(ImmediatePool, ScratchThatDoesNotFitIsOutOfMemory) {
  PoolSettingsScope settings(0xFFFFFFF0u);
  PThreadPoolImmediate pool;
  EXPECT_EQ(pool.initialize(), kResultOutOfMemory);
}

} // namespace
} // namespace Radad
