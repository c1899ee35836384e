#include "engine/job/thread_pool_work_stealing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "engine/job/job_test_fixtures.h"
#include "platform/os/os.h"
#include "system/thread/worker_thread_pool.h"

namespace Radad {
namespace {

using JobTest::CountingJob;
using JobTest::GateOpener;
using JobTest::PoolSettingsScope;

constexpr uint32_t kWorkers = 4;
constexpr uint32_t kCapacity = 8;

// A pool of 4 workers and 8 jobs per batch: small enough to reach the batch
// edges (full batches, slot reuse) with a handful of jobs.
class WorkStealingPool : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_EQ(m_pool.initialize(), kResultOk); }
  void TearDown() override { m_pool.terminate(); }

  PoolSettingsScope m_settings;
  PThreadPoolWorkStealing m_pool{kWorkers, kCapacity};
};

TEST(WorkStealingSignal, CountsAreTakenOnceAndAWaitSleepsUntilASignal) {
  PThreadPoolSignal signal;
  // Signals given before the waits are taken without sleeping.
  signal.signal(3);
  for (int32_t i = 0; i < 3; ++i)
    signal.wait();
  // The count is spent: the next wait returns only after another signal.
  std::atomic<bool> woke{false};
  std::thread waiter([&] {
    signal.wait();
    woke.store(true);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(woke.load()) << "a wait on a spent count returned";
  signal.signal(1);
  waiter.join();
  EXPECT_TRUE(woke.load());
  // A reset drops what was not taken.
  signal.signal(2);
  signal.reset();
  std::thread late([&] { signal.wait(); });
  signal.signal(1);
  late.join();
}

TEST(WorkStealingSignal, EverySignalReleasesExactlyOneWaitAcrossThreads) {
  constexpr int32_t kWaiters = 4, kEach = 2000;
  PThreadPoolSignal signal;
  std::atomic<int32_t> taken{0};
  std::vector<std::thread> waiters;
  for (int32_t w = 0; w < kWaiters; ++w)
    waiters.emplace_back([&] {
      for (int32_t i = 0; i < kEach; ++i) {
        signal.wait();
        taken.fetch_add(1);
      }
    });
  // Given in uneven handfuls, as batch starts and ends give them.
  int32_t given = 0;
  for (int32_t n = 1; given < kWaiters * kEach; n = n % 5 + 1) {
    const int32_t now = std::min(n, kWaiters * kEach - given);
    signal.signal(now);
    given += now;
  }
  for (std::thread& t : waiters)
    t.join();
  EXPECT_EQ(taken.load(), kWaiters * kEach);
}

TEST(WorkStealingRanges, EqualContiguousSplit) {
  struct Case {
    uint32_t count;
    uint32_t workers;
    std::vector<uint32_t> bounds; // workers + 1 boundaries
  };
  const Case cases[] = {
      {3, 4, {0, 0, 1, 2, 3}},
      {8, 4, {0, 2, 4, 6, 8}},
      {5, 4, {0, 1, 2, 3, 5}},
      {0, 4, {0, 0, 0, 0, 0}},
      {1, 3, {0, 0, 0, 1}},
      {2048, 3, {0, 682, 1365, 2048}},
      // 32-bit count x index would overflow; the split must not.
      {0xFFFFFFFFu, 2, {0, 0x7FFFFFFFu, 0xFFFFFFFFu}},
  };
  for (const Case& c : cases) {
    for (uint32_t i = 0; i <= c.workers; ++i)
      EXPECT_EQ(PThreadPoolWorkStealing::rangeBegin(c.count, i, c.workers), c.bounds[i])
          << "count " << c.count << " workers " << c.workers << " boundary " << i;
  }
}

TEST(WorkStealingInit, RefusesEmptyPools) {
  PoolSettingsScope settings;
  PThreadPoolWorkStealing noWorkers(0, 8);
  EXPECT_EQ(noWorkers.initialize(), kResultBadFormat);
  noWorkers.terminate();
  PThreadPoolWorkStealing noCapacity(4, 0);
  EXPECT_EQ(noCapacity.initialize(), kResultBadFormat);
  noCapacity.terminate();
}

TEST(WorkStealingInit, ScratchThatDoesNotFitIsOutOfMemory) {
  // 4 x 1 GiB cannot come from the test heaps.
  PoolSettingsScope settings(0x40000000u);
  PThreadPoolWorkStealing pool(4, 8);
  EXPECT_EQ(pool.initialize(), kResultOutOfMemory);
  pool.terminate();
  // Everything made before the failure is released; the pool starts cleanly again.
  setThreadPoolScratchSizeSetting(0x1000);
  ASSERT_EQ(pool.initialize(), kResultOk);
  CountingJob job;
  pool.addJobLocked(&job);
  pool.waitForJob(&job);
  EXPECT_EQ(job.m_runs.load(), 1u);
  pool.terminate();
}

TEST(WorkStealingInit, ThreadFailureIsReportedAndPoolRecovers) {
  PoolSettingsScope settings;
  PThreadPoolWorkStealing pool(4, 8);
  Platform::Os::injectFault(Platform::Os::Fault::ThreadCreate, 1);
  EXPECT_EQ(pool.initialize(), kResultFailed);
  Platform::Os::clearFaults();
  pool.terminate(); // must not wait for workers that never started
  ASSERT_EQ(pool.initialize(), kResultOk);
  CountingJob job;
  pool.addJobLocked(&job);
  pool.waitForJob(&job);
  EXPECT_EQ(job.m_runs.load(), 1u);
  pool.terminate();
}

TEST_F(WorkStealingPool, EveryJobRunsOnceWithItsWorkersScratch) {
  std::atomic<uint32_t> counter{0};
  CountingJob jobs[kCapacity - 1];
  for (CountingJob& job : jobs) {
    job.m_counter = &counter;
    job.m_spin = 2000;
    ASSERT_EQ(m_pool.addJobLocked(&job), kResultOk);
  }
  m_pool.kick();
  m_pool.waitForJob(&jobs[0]);
  EXPECT_EQ(counter.load(), kCapacity - 1);
  for (CountingJob& job : jobs) {
    EXPECT_EQ(job.m_runs.load(), 1u);
    const uint32_t worker = job.m_workerSeen.load();
    ASSERT_LT(worker, kWorkers);
    EXPECT_EQ(job.m_scratchSizeSeen, 0x40000u);
    // Each worker has its own 128-aligned part of one block.
    const uintptr_t scratch = reinterpret_cast<uintptr_t>(job.m_scratchSeen);
    EXPECT_EQ(scratch % 128, 0u);
    EXPECT_EQ(scratch - reinterpret_cast<uintptr_t>(jobs[0].m_scratchSeen),
              (static_cast<uintptr_t>(worker) - jobs[0].m_workerSeen.load()) * 0x40000u);
  }
}

TEST_F(WorkStealingPool, FewerJobsThanWorkersStillRunOnce) {
  std::atomic<uint32_t> counter{0};
  CountingJob jobs[3];
  for (CountingJob& job : jobs) {
    job.m_counter = &counter;
    m_pool.addJobLocked(&job);
  }
  m_pool.waitForJob(&jobs[2]);
  EXPECT_EQ(counter.load(), 3u);
  for (CountingJob& job : jobs)
    EXPECT_EQ(job.m_runs.load(), 1u);
}

TEST_F(WorkStealingPool, KickOfEmptyBatchChangesNothing) {
  const uint32_t open = m_pool.openSerial();
  const uint32_t kicked = m_pool.kickedSerial();
  m_pool.kick();
  m_pool.kick();
  EXPECT_EQ(m_pool.openSerial(), open);
  EXPECT_EQ(m_pool.kickedSerial(), kicked);
  // The workers did not wake for it: a real batch afterwards still runs normally.
  CountingJob job;
  m_pool.addJobLocked(&job);
  m_pool.waitForJob(&job);
  EXPECT_EQ(job.m_runs.load(), 1u);
  EXPECT_EQ(m_pool.openSerial(), open + 1);
}

TEST_F(WorkStealingPool, WaitOnOpenBatchKicksItAndLaterWaitsReturn) {
  CountingJob jobs[3];
  for (CountingJob& job : jobs)
    m_pool.addJobLocked(&job);
  EXPECT_EQ(m_pool.openCount(), 3u);
  const uint32_t serial = jobs[0].m_batchSerial;
  EXPECT_EQ(serial, m_pool.openSerial());
  m_pool.waitForJob(&jobs[1]);
  EXPECT_EQ(m_pool.kickedSerial(), serial);
  EXPECT_EQ(m_pool.openSerial(), serial + 1);
  // The whole batch ran before the first wait returned.
  for (CountingJob& job : jobs)
    EXPECT_EQ(job.m_runs.load(), 1u);
  m_pool.waitForJob(&jobs[0]);
  m_pool.waitForJob(&jobs[2]);
  EXPECT_EQ(m_pool.openSerial(), serial + 1);
}

TEST_F(WorkStealingPool, FillingBatchKicksItAndNextJobGoesToOtherSlot) {
  std::atomic<bool> gate{false};
  GateOpener opener(gate);
  CountingJob jobs[kCapacity + 1];
  for (uint32_t i = 0; i < kCapacity; ++i) {
    jobs[i].m_gate = &gate;
    m_pool.addJobLocked(&jobs[i]);
  }
  const uint32_t first = jobs[0].m_batchSerial;
  EXPECT_EQ(m_pool.kickedSerial(), first);
  EXPECT_EQ(m_pool.openSerial(), first + 1);
  EXPECT_EQ(m_pool.openCount(), 0u);
  // The first batch is still held by its gate; the next slot fills meanwhile.
  m_pool.addJobLocked(&jobs[kCapacity]);
  EXPECT_EQ(jobs[kCapacity].m_batchSerial, first + 1);
  EXPECT_EQ(m_pool.openCount(), 1u);
  opener.open();
  m_pool.waitForJob(&jobs[kCapacity]);
  m_pool.waitForJob(&jobs[0]);
  for (CountingJob& job : jobs)
    EXPECT_EQ(job.m_runs.load(), 1u);
}

TEST_F(WorkStealingPool, UnlockedAppendToFullBatchIsRefused) {
  CountingJob jobs[kCapacity + 1];
  for (uint32_t i = 0; i < kCapacity; ++i)
    ASSERT_EQ(m_pool.addJob(&jobs[i]), kResultOk);
  // addJob never kicks, so the batch stays open and full.
  EXPECT_EQ(m_pool.openCount(), kCapacity);
  EXPECT_EQ(m_pool.addJob(&jobs[kCapacity]), kResultBatchFull);
  EXPECT_EQ(m_pool.openCount(), kCapacity);
  m_pool.kick();
  m_pool.waitForJob(&jobs[0]);
  for (uint32_t i = 0; i < kCapacity; ++i)
    EXPECT_EQ(jobs[i].m_runs.load(), 1u);
  EXPECT_EQ(jobs[kCapacity].m_runs.load(), 0u);
}

TEST_F(WorkStealingPool, WaitOnBatchOlderThanTwoSerialsReturnsAtOnce) {
  CountingJob old;
  m_pool.addJobLocked(&old);
  m_pool.waitForJob(&old);
  // Two later batches are held running; the old job's slot now holds one of them.
  std::atomic<bool> gate{false};
  GateOpener opener(gate);
  CountingJob held[2];
  for (CountingJob& job : held) {
    job.m_gate = &gate;
    m_pool.addJobLocked(&job);
    m_pool.kick();
  }
  ASSERT_GT(m_pool.openSerial() - old.m_batchSerial, 2u);
  // Would block on the held batch in the same slot if the serial were not checked.
  m_pool.waitForJob(&old);
  EXPECT_EQ(held[0].m_runs.load() + held[1].m_runs.load(), 0u);
  opener.open();
  m_pool.waitForJob(&held[0]);
  m_pool.waitForJob(&held[1]);
  EXPECT_EQ(held[0].m_runs.load() + held[1].m_runs.load(), 2u);
}

TEST_F(WorkStealingPool, BlockedJobsRangeIsStolenByOtherWorkers) {
  // Worker 0's range is jobs 0 and 1. Job 0 does not finish until job 1 has
  // run, so whoever holds job 0 can only get past it when another worker
  // takes job 1 from that range.
  std::atomic<uint32_t> secondRuns{0};
  struct WaitForOther : CountingJob {
    const std::atomic<uint32_t>* m_other = nullptr;
    PResult execute(void* scratch, uint32_t size, uint32_t worker) override {
      while (m_other->load(std::memory_order_acquire) == 0)
        std::this_thread::yield();
      return CountingJob::execute(scratch, size, worker);
    }
  };
  WaitForOther first;
  first.m_other = &secondRuns;
  CountingJob rest[kCapacity - 1];
  rest[0].m_counter = &secondRuns;
  m_pool.addJobLocked(&first);
  for (CountingJob& job : rest)
    m_pool.addJobLocked(&job);
  m_pool.waitForJob(&first);
  EXPECT_EQ(first.m_runs.load(), 1u);
  EXPECT_NE(rest[0].m_workerSeen.load(), first.m_workerSeen.load());
  for (CountingJob& job : rest)
    EXPECT_EQ(job.m_runs.load(), 1u);
}

TEST_F(WorkStealingPool, SeveralWaitersOnOneBatchAllReturn) {
  constexpr uint32_t kWaiters = 4;
  for (uint32_t round = 0; round < 20; ++round) {
    std::atomic<bool> gate{false};
    GateOpener opener(gate);
    CountingJob jobs[kWaiters];
    for (CountingJob& job : jobs) {
      job.m_gate = &gate;
      m_pool.addJobLocked(&job);
    }
    m_pool.kick();
    std::atomic<uint32_t> waiting{0};
    std::atomic<uint32_t> returned{0};
    std::vector<std::thread> waiters;
    for (uint32_t i = 0; i < kWaiters; ++i)
      waiters.emplace_back([&, i] {
        waiting.fetch_add(1);
        m_pool.waitForJob(&jobs[i]);
        // Every job of the batch has run by the time any wait returns.
        for (const CountingJob& job : jobs)
          EXPECT_EQ(job.m_runs.load(), 1u);
        returned.fetch_add(1);
      });
    while (waiting.load() < kWaiters)
      std::this_thread::yield();
    opener.open();
    for (std::thread& t : waiters)
      t.join();
    EXPECT_EQ(returned.load(), kWaiters);
  }
}

TEST_F(WorkStealingPool, ManySubmittersAndBatchesRunEveryJobOnce) {
  constexpr uint32_t kThreads = 3;
  constexpr uint32_t kPerThread = 200;
  std::atomic<uint32_t> counter{0};
  std::vector<CountingJob> jobs(kThreads * kPerThread);
  std::vector<std::thread> threads;
  for (uint32_t t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      // Each thread waits for its jobs in groups, as phase code does.
      for (uint32_t base = 0; base < kPerThread; base += 10) {
        for (uint32_t i = base; i < base + 10; ++i) {
          CountingJob& job = jobs[t * kPerThread + i];
          job.m_counter = &counter;
          m_pool.addJobLocked(&job);
        }
        for (uint32_t i = base; i < base + 10; ++i)
          m_pool.waitForJob(&jobs[t * kPerThread + i]);
      }
    });
  for (std::thread& t : threads)
    t.join();
  EXPECT_EQ(counter.load(), kThreads * kPerThread);
  for (const CountingJob& job : jobs)
    EXPECT_EQ(job.m_runs.load(), 1u);
}

TEST_F(WorkStealingPool, WorkersAreNamedPerIndex) {
  struct NameJob : PThreadPoolJob {
    std::string m_name;
    PResult execute(void*, uint32_t, uint32_t worker) override {
      m_name = Platform::Os::threadName(Platform::Os::currentThreadId());
      m_worker = worker;
      return kResultOk;
    }
    uint32_t m_worker = 0;
  };
  NameJob job;
  m_pool.addJobLocked(&job);
  m_pool.waitForJob(&job);
  EXPECT_EQ(job.m_name, "RadadEngineWorkerThread" + std::to_string(job.m_worker));
}

TEST_F(WorkStealingPool, TerminateJoinsIdleWorkersAndPoolRestartsOnEitherSlot) {
  // One batch leaves the serial odd: the restarted workers must wait on slot 1.
  for (uint32_t restart = 0; restart < 3; ++restart) {
    CountingJob job;
    m_pool.addJobLocked(&job);
    m_pool.waitForJob(&job);
    ASSERT_EQ(job.m_runs.load(), 1u);
    m_pool.terminate();
    ASSERT_EQ(m_pool.initialize(), kResultOk);
  }
}

TEST_F(WorkStealingPool, TerminateFinishesKickedBatches) {
  std::atomic<uint32_t> counter{0};
  CountingJob jobs[kCapacity];
  for (CountingJob& job : jobs) {
    job.m_counter = &counter;
    job.m_spin = 10000;
    m_pool.addJobLocked(&job); // the last append fills and kicks the batch
  }
  m_pool.terminate();
  EXPECT_EQ(counter.load(), kCapacity);
  ASSERT_EQ(m_pool.initialize(), kResultOk);
}

// The physics kit's per-thread memory hooks run around every batch on every
// worker, under the worker's kit name.
std::atomic<uint32_t> g_setups{0};
std::atomic<uint32_t> g_teardowns{0};
std::atomic<uint32_t> g_badNames{0};
void countSetup(const char* name) {
  if (std::strncmp(name, "WorkerThread:", 13) != 0)
    g_badNames.fetch_add(1);
  g_setups.fetch_add(1);
}
void countTeardown() { g_teardowns.fetch_add(1); }

TEST_F(WorkStealingPool, KitHooksRunAroundEveryBatchWhenInstalled) {
  CountingJob job;
  m_pool.addJobLocked(&job);
  m_pool.waitForJob(&job); // no hooks installed: nothing to count
  g_setups = 0;
  g_teardowns = 0;
  Utility::Core::setWorkerBatchHooks(&countSetup, &countTeardown);
  for (uint32_t batch = 0; batch < 3; ++batch) {
    CountingJob next;
    m_pool.addJobLocked(&next);
    m_pool.waitForJob(&next);
  }
  Utility::Core::setWorkerBatchHooks(nullptr, nullptr);
  EXPECT_EQ(g_setups.load(), 3 * kWorkers);
  EXPECT_EQ(g_teardowns.load(), 3 * kWorkers);
  EXPECT_EQ(g_badNames.load(), 0u);
}

// ---------------------------------------------------------------- debug checks

class WorkStealingDeathTest : public ::testing::Test {
protected:
  void SetUp() override {
#ifdef NDEBUG
    GTEST_SKIP() << "debug-build checks";
#endif
    GTEST_FLAG_SET(death_test_style, "threadsafe");
  }
};

// A job that waits for a job of a batch from inside the pool.
struct WaitingJob : PThreadPoolJob {
  PThreadPool* m_pool = nullptr;
  PThreadPoolJob* m_target = nullptr;
  std::atomic<bool> m_returned{false};
  PResult execute(void*, uint32_t, uint32_t) override {
    m_pool->waitForJob(m_target);
    m_returned.store(true);
    return kResultOk;
  }
};

TEST_F(WorkStealingDeathTest, WorkerWaitingOnItsOwnBatchAsserts) {
  EXPECT_DEATH(
      {
        PoolSettingsScope settings;
        PThreadPoolWorkStealing pool(kWorkers, kCapacity);
        pool.initialize();
        WaitingJob job;
        job.m_pool = &pool;
        job.m_target = &job; // its own batch cannot finish while it waits
        pool.addJobLocked(&job);
        pool.waitForJob(&job);
      },
      "unfinished batch of its own pool");
}

TEST_F(WorkStealingPool, WorkerWaitOnFinishedBatchReturnsAtOnce) {
  CountingJob earlier;
  m_pool.addJobLocked(&earlier);
  m_pool.waitForJob(&earlier);
  WaitingJob job;
  job.m_pool = &m_pool;
  job.m_target = &earlier;
  m_pool.addJobLocked(&job);
  m_pool.waitForJob(&job);
  EXPECT_TRUE(job.m_returned.load());
}

TEST_F(WorkStealingDeathTest, UnlockedAppendBesideAnotherSubmitterAsserts) {
  EXPECT_DEATH(
      {
        PoolSettingsScope settings;
        PThreadPoolWorkStealing pool(kWorkers, kCapacity);
        pool.initialize();
        // Batch 0 is held by a gate that never opens; batch 1 is kicked after
        // it, so the next append waits for batch 0 inside addJob and stays
        // there. Whichever of the two appends comes second must assert.
        std::atomic<bool> gate{false};
        CountingJob held;
        held.m_gate = &gate;
        pool.addJob(&held);
        pool.kick();
        CountingJob second;
        pool.addJob(&second);
        pool.kick();
        CountingJob a;
        CountingJob b;
        std::thread other([&] { pool.addJob(&a); });
        pool.addJob(&b);
        other.join();
      },
      "concurrently with another submitter");
}

} // namespace
} // namespace Radad
