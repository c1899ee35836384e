// A two-stage ring of jobs driven through kick and waitForJob: each advance
// waits for (and recycles) the jobs of the stage kicked last and kicks the
// next stage; the end of a frame advances twice so every job of the frame has run.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <cstdint>
#include <vector>

#include "engine/job/job_test_fixtures.h"
#include "engine/job/thread_pool_immediate.h"
#include "engine/job/thread_pool_work_stealing.h"

namespace Radad {
namespace {

using JobTest::CountingJob;
using JobTest::PoolSettingsScope;

class JobRing {
public:
  explicit JobRing(PThreadPool& pool) : m_pool(pool) {}

  // Appends a job to the stage that fills now; the job comes from the free list.
  CountingJob* append(std::atomic<uint32_t>* counter) {
    CountingJob* job;
    if (m_free.empty()) {
      m_owned.push_back(std::make_unique<CountingJob>());
      job = m_owned.back().get();
    } else {
      job = m_free.back();
      m_free.pop_back();
    }
    job->m_counter = counter;
    m_pool.addJobLocked(job);
    m_stages[m_filling].push_back(job);
    return job;
  }

  // Waits for the stage kicked last and recycles its jobs, then kicks the
  // filling stage when it holds jobs and makes it the pending one.
  void advance() {
    const uint32_t pending = m_filling ^ 1u;
    for (CountingJob* job : m_stages[pending]) {
      m_pool.waitForJob(job);
      m_completed += job->m_runs.exchange(0);
      m_free.push_back(job);
    }
    m_stages[pending].clear();
    if (!m_stages[m_filling].empty()) {
      m_pool.kick();
      m_filling = pending;
    }
  }

  uint32_t completed() const { return m_completed; }
  size_t jobObjects() const { return m_owned.size(); }
  bool empty() const { return m_stages[0].empty() && m_stages[1].empty(); }

private:
  PThreadPool& m_pool;
  std::vector<CountingJob*> m_stages[2];
  uint32_t m_filling = 0;
  std::vector<CountingJob*> m_free;
  std::vector<std::unique_ptr<CountingJob>> m_owned;
  uint32_t m_completed = 0;
};

// Runs frames of the ring: jobs appended in two bursts with an advance
// between, then the two closing advances.
void runFrames(PThreadPool& pool, uint32_t frames) {
  JobRing ring(pool);
  std::atomic<uint32_t> counter{0};
  uint32_t appended = 0;
  for (uint32_t frame = 0; frame < frames; ++frame) {
    const uint32_t burst = 1 + frame % 7; // uneven stage sizes, some beyond a batch
    for (uint32_t i = 0; i < burst; ++i, ++appended)
      ring.append(&counter);
    ring.advance();
    for (uint32_t i = 0; i < burst + 3; ++i, ++appended)
      ring.append(&counter);
    ring.advance();
    ring.advance();
    // Everything appended this frame has run, exactly once.
    ASSERT_TRUE(ring.empty()) << "frame " << frame;
    ASSERT_EQ(counter.load(), appended) << "frame " << frame;
    ASSERT_EQ(ring.completed(), appended) << "frame " << frame;
  }
  // Recycled job objects are reused instead of growing without bound.
  EXPECT_LE(ring.jobObjects(), 2u * (7 + 3));
}

TEST(JobRing, WorkStealingPoolRunsEveryStageOfEveryFrame) {
  PoolSettingsScope settings(0x1000);
  PThreadPoolWorkStealing pool(4, 8);
  ASSERT_EQ(pool.initialize(), kResultOk);
  runFrames(pool, 50);
  pool.terminate();
}

TEST(JobRing, ImmediatePoolRunsEveryStageOfEveryFrame) {
  PoolSettingsScope settings(0x1000);
  PThreadPoolImmediate pool;
  ASSERT_EQ(pool.initialize(), kResultOk);
  runFrames(pool, 20);
  pool.terminate();
}

} // namespace
} // namespace Radad
