// Worker pool batch throughput against a plain mutex + condition-variable queue
// on the same number of std::threads doing the same trivial jobs.
#include <benchmark/benchmark.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "system/thread/worker_thread_pool.h"

namespace {

constexpr int kWorkers = 4;

class TrivialJob : public Utility::Core::WorkerThreadJob {
public:
  void execute(int index, int) override { value += static_cast<uint64_t>(index); }
};

void BM_WorkerPoolBatch(benchmark::State& state) {
  const int jobCount = static_cast<int>(state.range(0));
  Utility::Core::WorkerThreadPool pool(4096);
  if (!pool.create("RenderMixing", 0)) {
    state.SkipWithError("pool not created");
    return;
  }
  std::vector<TrivialJob> jobs(static_cast<size_t>(jobCount));
  for (auto _ : state) {
    for (TrivialJob& job : jobs)
      pool.addJob(&job);
    pool.kick();
    pool.waitBatch();
  }
  state.SetItemsProcessed(state.iterations() * jobCount);
  pool.destroy();
  pool.closeSemaphores();
}
BENCHMARK(BM_WorkerPoolBatch)->Arg(4096)->UseRealTime();

// The reference: a queue under a mutex, a condition variable to wake workers and
// a counter with a condition variable to wait for the batch.
class ReferencePool {
public:
  ReferencePool() {
    for (int i = 0; i < kWorkers; ++i)
      m_threads.emplace_back([this] { work(); });
  }
  ~ReferencePool() {
    {
      std::lock_guard<std::mutex> guard(m_lock);
      m_quit = true;
    }
    m_wake.notify_all();
    for (std::thread& t : m_threads)
      t.join();
  }
  void add(TrivialJob* job, int index) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_queue.push_back({job, index});
    ++m_pending;
    m_wake.notify_one();
  }
  void wait() {
    std::unique_lock<std::mutex> guard(m_lock);
    m_finished.wait(guard, [this] { return m_pending == 0; });
  }

private:
  struct Item {
    TrivialJob* job;
    int index;
  };
  void work() {
    std::unique_lock<std::mutex> guard(m_lock);
    for (;;) {
      m_wake.wait(guard, [this] { return m_quit || !m_queue.empty(); });
      if (m_quit)
        return;
      const Item item = m_queue.front();
      m_queue.pop_front();
      guard.unlock();
      item.job->execute(item.index, item.index + 1);
      item.job->done.store(true, std::memory_order_release);
      guard.lock();
      if (--m_pending == 0)
        m_finished.notify_all();
    }
  }

  std::mutex m_lock;
  std::condition_variable m_wake;
  std::condition_variable m_finished;
  std::deque<Item> m_queue;
  int m_pending = 0;
  bool m_quit = false;
  std::vector<std::thread> m_threads;
};

void BM_WorkerPoolBatchReference(benchmark::State& state) {
  const int jobCount = static_cast<int>(state.range(0));
  ReferencePool pool;
  std::vector<TrivialJob> jobs(static_cast<size_t>(jobCount));
  for (auto _ : state) {
    for (int i = 0; i < jobCount; ++i)
      pool.add(&jobs[static_cast<size_t>(i)], i);
    pool.wait();
  }
  state.SetItemsProcessed(state.iterations() * jobCount);
}
BENCHMARK(BM_WorkerPoolBatchReference)->Arg(4096)->UseRealTime();

} // namespace
