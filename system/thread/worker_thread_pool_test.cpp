#include "system/thread/worker_thread_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "platform/os/os.h"

namespace Utility::Core {
namespace {

// Records the index it ran at and how often it ran.
class CountingJob : public WorkerThreadJob {
public:
  void execute(int index, int indexEnd) override {
    value = static_cast<uint64_t>(index);
    m_indexEnd = indexEnd;
    m_runs.fetch_add(1);
  }
  int m_indexEnd = -1;
  std::atomic<int> m_runs{0};
};

std::atomic<int> g_setups{0};
std::atomic<int> g_teardowns{0};
void countSetup(const char*) {
  g_setups.fetch_add(1);
}
void countTeardown() {
  g_teardowns.fetch_add(1);
}

TEST(WorkerThreadTest, SetPriorityStoresOnlyMinusTwoToTwo) {
  WorkerThread worker;
  EXPECT_EQ(5, worker.setPriority(3));
  EXPECT_EQ(0, worker.priority());
  EXPECT_EQ(0, worker.setPriority(-2));
  EXPECT_EQ(-2, worker.priority());
  EXPECT_EQ(-1, worker.setPriority(-3));
  EXPECT_EQ(-2, worker.priority());
}

TEST(WorkerThreadPoolTest, RunsABatchAndClearsDoneWhileQueued) {
  WorkerThreadPool pool(16);
  ASSERT_TRUE(pool.create("RenderMixing", 0));
  EXPECT_EQ(4, pool.workerCount());
  CountingJob jobs[10];
  for (CountingJob& job : jobs) {
    EXPECT_TRUE(job.done);
    pool.addJob(&job);
    EXPECT_FALSE(job.done);
  }
  EXPECT_FALSE(pool.isInFlight());
  pool.kick();
  EXPECT_TRUE(pool.isInFlight());
  pool.waitBatch();
  EXPECT_FALSE(pool.isInFlight());
  for (int i = 0; i < 10; ++i) {
    EXPECT_TRUE(jobs[i].done);
    EXPECT_EQ(1, jobs[i].m_runs.load());
    EXPECT_EQ(static_cast<uint64_t>(i), jobs[i].value);
    EXPECT_EQ(i + 1, jobs[i].m_indexEnd);
  }
  pool.destroy();
  EXPECT_FALSE(pool.isCreated());
  pool.closeSemaphores();
}

// The batch semaphores are "<name>_wait" and "<name>_processed": waking the
// workers through the one name gets one report each through the other.
TEST(WorkerThreadPoolTest, SemaphoresAreNamedAfterThePool) {
  WorkerThreadPool pool(16);
  ASSERT_TRUE(pool.create("NamedPool", 0));
  Platform::Os::Semaphore* wait = Platform::Os::createSemaphore(0, 4, "NamedPool_wait");
  Platform::Os::Semaphore* processed = Platform::Os::createSemaphore(0, 4, "NamedPool_processed");
  ASSERT_NE(wait, nullptr);
  ASSERT_NE(processed, nullptr);
  ASSERT_TRUE(Platform::Os::releaseSemaphore(wait, 4));
  for (int i = 0; i < 4; ++i)
    ASSERT_EQ(Platform::Os::waitSemaphore(processed, 5000), Platform::Os::WaitResult::Signaled) << i;
  EXPECT_EQ(Platform::Os::waitSemaphore(processed, 0), Platform::Os::WaitResult::Timeout);
  Platform::Os::closeSemaphore(wait);
  Platform::Os::closeSemaphore(processed);
  pool.destroy();
  pool.closeSemaphores();
}

TEST(WorkerThreadPoolTest, JobPastCapacityKicksTheFullBatchAndLandsAtIndexZero) {
  WorkerThreadPool pool(4);
  ASSERT_TRUE(pool.create("RenderMixing", 0));
  CountingJob first[4];
  for (CountingJob& job : first)
    pool.addJob(&job);
  EXPECT_FALSE(pool.isInFlight());
  CountingJob extra;
  extra.value = 99;
  pool.addJob(&extra); // starts the full batch first
  EXPECT_TRUE(pool.isInFlight());
  pool.kick(); // waits for the first batch, starts the one holding the extra job
  pool.waitBatch();
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(1, first[i].m_runs.load());
    EXPECT_EQ(static_cast<uint64_t>(i), first[i].value);
  }
  EXPECT_EQ(1, extra.m_runs.load());
  EXPECT_EQ(0u, extra.value);
  EXPECT_TRUE(extra.done);
}

TEST(WorkerThreadPoolTest, EmptyKickWakesEveryWorkerOnceAroundTheBatchHooks) {
  g_setups = 0;
  g_teardowns = 0;
  setWorkerBatchHooks(&countSetup, &countTeardown);
  {
    WorkerThreadPool pool(8);
    ASSERT_TRUE(pool.create("PhysicsCreate", 0));
    pool.kick();
    pool.waitBatch();
    EXPECT_EQ(4, g_setups.load());
    EXPECT_EQ(4, g_teardowns.load());
    pool.kick();
    pool.waitBatch();
    EXPECT_EQ(8, g_setups.load());
  } // the destructor stops and joins the workers
  setWorkerBatchHooks(nullptr, nullptr);
}

// Producers add from several threads while the controller kicks: every job
// runs exactly once, none is lost or run from a stale slot.
TEST(WorkerThreadPoolTest, ConcurrentProducersAndKicksRunEveryJobOnce) {
  constexpr int kProducers = 4;
  constexpr int kJobsPerProducer = 3000;
  WorkerThreadPool pool(64); // small: producers also kick full batches
  ASSERT_TRUE(pool.create("RenderMixing", 0));
  std::vector<std::unique_ptr<CountingJob>> jobs;
  for (int i = 0; i < kProducers * kJobsPerProducer; ++i)
    jobs.push_back(std::make_unique<CountingJob>());

  std::atomic<int> producersDone{0};
  std::vector<std::thread> producers;
  for (int p = 0; p < kProducers; ++p) {
    producers.emplace_back([&, p] {
      for (int i = 0; i < kJobsPerProducer; ++i)
        pool.addJob(jobs[static_cast<size_t>(p * kJobsPerProducer + i)].get());
      producersDone.fetch_add(1);
    });
  }
  while (producersDone.load() < kProducers) {
    pool.kick();
    Platform::Os::yieldThread();
  }
  for (std::thread& t : producers)
    t.join();
  pool.kick();
  pool.waitBatch();
  for (const auto& job : jobs) {
    ASSERT_EQ(1, job->m_runs.load());
    ASSERT_TRUE(job->done);
  }
  pool.destroy();
  pool.closeSemaphores();
}

TEST(WorkerThreadPoolTest, DestroyWaitsForTheBatchAndJoinsTheWorkers) {
  WorkerThreadPool pool(32);
  ASSERT_TRUE(pool.create("RenderMixing", 0));
  CountingJob jobs[32];
  for (CountingJob& job : jobs)
    pool.addJob(&job);
  pool.kick();
  pool.destroy(); // no waitBatch: destroy waits for it
  EXPECT_FALSE(pool.isInFlight());
  for (CountingJob& job : jobs)
    EXPECT_EQ(1, job.m_runs.load());
  pool.closeSemaphores();
  // Created again after destroy, it works as new.
  ASSERT_TRUE(pool.create("RenderMixing", 0));
  CountingJob again;
  pool.addJob(&again);
  pool.kick();
  pool.waitBatch();
  EXPECT_EQ(1, again.m_runs.load());
}

TEST(WorkerThreadPoolTest, CreateFailsWhenAWorkerCannotStart) {
  WorkerThreadPool pool(8);
  Platform::Os::injectFault(Platform::Os::Fault::ThreadCreate, 1);
  EXPECT_FALSE(pool.create("RenderMixing", 0));
  Platform::Os::clearFaults();
  EXPECT_FALSE(pool.isCreated());
  EXPECT_TRUE(pool.create("RenderMixing", 0));
}

} // namespace
} // namespace Utility::Core
