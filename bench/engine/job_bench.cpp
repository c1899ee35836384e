// Engine job batches on the default work-stealing pool against a plain mutex +
// condition-variable queue on the same number of std::threads, plus the load
// balance of a batch with one long job against its critical-path bound.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "bench/common/default_pool.h"
#include "bench/common/queue_pool.h"
#include "engine/framework/worker_count.h"
#include "engine/job/thread_pool.h"
#include "platform/os/os.h"

namespace {

using BenchCommon::defaultPool;
using BenchCommon::workerCount;

// Dependent arithmetic the compiler cannot fold: `iterations` steps of an LCG.
uint64_t spin(uint64_t seed, uint32_t iterations) {
  for (uint32_t i = 0; i < iterations; ++i)
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
  return seed;
}

struct Work {
  uint32_t iterations = 0;
  uint64_t value = 1;
  void run() { value = spin(value, iterations); }
};

class WorkJob final : public Radad::PThreadPoolJob {
public:
  Radad::PResult execute(void*, uint32_t, uint32_t) override {
    m_work.run();
    return Radad::kResultOk;
  }
  Work m_work;
};

// The reference: one shared queue behind a mutex; workers take one job at a time.
using QueuePool = BenchCommon::QueuePool<Work>;

QueuePool& referencePool() {
  static QueuePool pool(workerCount());
  return pool;
}

// Work of the load-balance batch: the first job is long, the rest short.
constexpr uint32_t kShortIterations = 2000;
constexpr uint32_t kLongIterations = 400 * kShortIterations;

void makeBatch(std::vector<WorkJob>& jobs, bool uneven) {
  for (WorkJob& job : jobs)
    job.m_work.iterations = uneven ? kShortIterations : 0;
  if (uneven)
    jobs[0].m_work.iterations = kLongIterations;
}

// Seconds of one run of `iterations` steps on this thread (best of a few).
double secondsFor(uint32_t iterations) {
  double best = 1e9;
  for (int i = 0; i < 5; ++i) {
    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(spin(static_cast<uint64_t>(i) + 1, iterations));
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  return best;
}

// Critical-path bound of the uneven batch: the long job alone, or all the
// work spread evenly over the workers, whichever is longer.
double criticalPathSeconds(uint32_t jobCount) {
  const double longJob = secondsFor(kLongIterations);
  const double shortJob = secondsFor(kShortIterations);
  const double total = longJob + shortJob * (jobCount - 1);
  return std::max(longJob, total / workerCount());
}

void runDefaultPool(benchmark::State& state, bool uneven) {
  Radad::PThreadPool* pool = defaultPool();
  if (!pool) {
    state.SkipWithError("default pool not initialised");
    return;
  }
  const uint32_t jobCount = static_cast<uint32_t>(state.range(0));
  std::vector<WorkJob> jobs(jobCount);
  makeBatch(jobs, uneven);
  for (auto _ : state) {
    for (WorkJob& job : jobs)
      pool->addJobLocked(&job);
    pool->kick();
    pool->waitForJob(&jobs[0]);
  }
  state.SetItemsProcessed(state.iterations() * jobCount);
  state.counters["workers"] = workerCount();
  if (uneven)
    state.counters["bound_us"] = criticalPathSeconds(jobCount) * 1e6;
}

void runReference(benchmark::State& state, bool uneven) {
  QueuePool& pool = referencePool();
  const uint32_t jobCount = static_cast<uint32_t>(state.range(0));
  std::vector<WorkJob> jobs(jobCount);
  makeBatch(jobs, uneven);
  std::vector<Work*> works;
  for (WorkJob& job : jobs)
    works.push_back(&job.m_work);
  for (auto _ : state) {
    pool.submitAll(works.data(), works.size());
    pool.waitAll();
  }
  state.SetItemsProcessed(state.iterations() * jobCount);
  state.counters["workers"] = workerCount();
  if (uneven)
    state.counters["bound_us"] = criticalPathSeconds(jobCount) * 1e6;
}

void BM_JobBatch(benchmark::State& state) { runDefaultPool(state, false); }
void BM_JobBatchReference(benchmark::State& state) { runReference(state, false); }
void BM_JobBatchLoadBalance(benchmark::State& state) { runDefaultPool(state, true); }
void BM_JobBatchLoadBalanceReference(benchmark::State& state) { runReference(state, true); }

BENCHMARK(BM_JobBatch)->Arg(2048)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_JobBatchReference)->Arg(2048)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_JobBatchLoadBalance)->Arg(2048)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_JobBatchLoadBalanceReference)->Arg(2048)->UseRealTime()->Unit(benchmark::kMicrosecond);

} // namespace
