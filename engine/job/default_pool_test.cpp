// The default pool is a process-wide choice, so each case runs in a child
// process of its own.
#include "engine/job/thread_pool.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/framework/worker_count.h"
#include "engine/job/job_test_fixtures.h"
#include "engine/job/thread_pool_immediate.h"
#include "engine/job/thread_pool_work_stealing.h"

namespace Radad {
namespace {

using JobTest::CountingJob;
using JobTest::PoolSettingsScope;

class DefaultPool : public ::testing::Test {
protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(DefaultPool, WorkerCountSettingStartsAtOne) {
  EXPECT_EXIT(
      {
        const bool ok = PFramework::getWorkerCountSetting() == 1;
        PFramework::setWorkerCountSetting(6);
        std::exit(ok && PFramework::getWorkerCountSetting() == 6 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(DefaultPool, SettingOfOneGivesTheImmediatePool) {
  EXPECT_EXIT(
      {
        PoolSettingsScope settings;
        PThreadPool* pool = PThreadPool::getDefaultThreadPool();
        bool ok = dynamic_cast<PThreadPoolImmediate*>(pool) != nullptr;
        ok = ok && pool == PThreadPool::getDefaultThreadPool();
        ok = ok && pool->initialize() == kResultOk;
        CountingJob job;
        pool->addJobLocked(&job);
        ok = ok && job.m_runs.load() == 1 && job.m_workerSeen.load() == 0;
        pool->waitForJob(&job);
        pool->terminate();
        std::exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(DefaultPool, SettingAboveOneGivesTheWorkStealingPool) {
  EXPECT_EXIT(
      {
        PoolSettingsScope settings;
        PFramework::setWorkerCountSetting(3);
        setThreadPoolBatchCapacitySetting(2048);
        PThreadPool* pool = PThreadPool::getDefaultThreadPool();
        bool ok = dynamic_cast<PThreadPoolWorkStealing*>(pool) != nullptr;
        ok = ok && pool == PThreadPool::getDefaultThreadPool();
        ok = ok && pool->workerCount() == 3 && pool->batchCapacity() == 2048;
        ok = ok && pool->initialize() == kResultOk;
        CountingJob jobs[5];
        for (CountingJob& job : jobs)
          pool->addJobLocked(&job);
        pool->waitForJob(&jobs[4]);
        for (CountingJob& job : jobs)
          ok = ok && job.m_runs.load() == 1 && job.m_workerSeen.load() < 3;
        pool->terminate();
        // Destroyed at exit with the other statics.
        std::exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(DefaultPool, SettingChangedAfterTheChoiceAsserts) {
#ifdef NDEBUG
  GTEST_SKIP() << "debug-build check";
#endif
  EXPECT_DEATH(
      {
        PThreadPool::getDefaultThreadPool(); // chosen while the setting is still 1
        PFramework::setWorkerCountSetting(8);
        PThreadPool::getDefaultThreadPool();
      },
      "changed after the default thread pool was chosen");
}

TEST_F(DefaultPool, LatchedChoiceStaysInReleaseBuilds) {
#ifndef NDEBUG
  GTEST_SKIP() << "the debug build asserts instead";
#endif
  EXPECT_EXIT(
      {
        PThreadPool* first = PThreadPool::getDefaultThreadPool();
        PFramework::setWorkerCountSetting(8);
        std::exit(PThreadPool::getDefaultThreadPool() == first ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace Radad
