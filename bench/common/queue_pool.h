// The reference pool the job benchmarks measure against: one shared ring of
// work pointers behind a std::mutex, std::threads woken by a condition
// variable. A kick wakes every worker; waitAll returns once every submitted
// work has run. The ring grows only when a batch outgrows it, so steady runs
// allocate nothing.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace BenchCommon {

template <class Work>
class QueuePool {
public:
  explicit QueuePool(uint32_t threads) {
    m_queue.resize(4096);
    for (uint32_t i = 0; i < threads; ++i)
      m_threads.emplace_back([this] { workerLoop(); });
  }
  ~QueuePool() {
    {
      std::lock_guard<std::mutex> guard(m_lock);
      m_quit = true;
    }
    m_wake.notify_all();
    for (std::thread& t : m_threads)
      t.join();
  }
  // Queues one work without waking anyone.
  void submit(Work* work) {
    std::lock_guard<std::mutex> guard(m_lock);
    push(work);
  }
  void kick() { m_wake.notify_all(); }
  // Queues count works from first under one lock and wakes every worker.
  void submitAll(Work* const* first, size_t count) {
    {
      std::lock_guard<std::mutex> guard(m_lock);
      for (size_t i = 0; i < count; ++i)
        push(first[i]);
    }
    m_wake.notify_all();
  }
  void waitAll() {
    std::unique_lock<std::mutex> guard(m_lock);
    m_idle.wait(guard, [this] { return m_pending == 0; });
  }

private:
  void push(Work* work) {
    if (m_size == m_queue.size()) {
      std::vector<Work*> grown(m_queue.size() * 2);
      for (size_t i = 0; i < m_size; ++i)
        grown[i] = m_queue[(m_head + i) % m_queue.size()];
      m_queue.swap(grown);
      m_head = 0;
    }
    m_queue[(m_head + m_size) % m_queue.size()] = work;
    ++m_size;
    ++m_pending;
  }

  void workerLoop() {
    std::unique_lock<std::mutex> guard(m_lock);
    for (;;) {
      m_wake.wait(guard, [this] { return m_quit || m_size != 0; });
      if (m_quit)
        return;
      Work* work = m_queue[m_head];
      m_head = (m_head + 1) % m_queue.size();
      --m_size;
      guard.unlock();
      work->run();
      guard.lock();
      if (--m_pending == 0)
        m_idle.notify_all();
    }
  }

  std::mutex m_lock;
  std::condition_variable m_wake;
  std::condition_variable m_idle;
  std::vector<Work*> m_queue;
  size_t m_head = 0;
  size_t m_size = 0;
  uint32_t m_pending = 0;
  bool m_quit = false;
  std::vector<std::thread> m_threads;
};

} // namespace BenchCommon
