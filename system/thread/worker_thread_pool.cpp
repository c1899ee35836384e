#include "system/thread/worker_thread_pool.h"

#include <cstdio>
#include <new>

#include "platform/os/os.h"

namespace Utility::Core {

namespace {

constexpr int kWorkerStackSize = 0x20000;
constexpr int kWorkerPriorityClass = 1;
constexpr uint64_t kCountMask = 0xFFFFFFFFull;

std::atomic<WorkerBatchSetup> g_batchSetup{nullptr};
std::atomic<WorkerBatchTeardown> g_batchTeardown{nullptr};

uint64_t fillWord(int32_t bufferIndex, int32_t count) {
  return (static_cast<uint64_t>(bufferIndex) << 32) | static_cast<uint32_t>(count);
}

} // namespace

void setWorkerBatchHooks(WorkerBatchSetup setup, WorkerBatchTeardown teardown) {
  g_batchSetup.store(setup, std::memory_order_release);
  g_batchTeardown.store(teardown, std::memory_order_release);
}

WorkerBatchSetup workerBatchSetup() { return g_batchSetup.load(std::memory_order_acquire); }
WorkerBatchTeardown workerBatchTeardown() { return g_batchTeardown.load(std::memory_order_acquire); }

// ---------------------------------------------------------------- WorkerThread

WorkerThread::~WorkerThread() {
  // Ends the thread while this object is still whole (the pool posts its quit first).
  join(true);
}

int WorkerThread::setPriority(int p) {
  if (p >= -2 && p <= 2)
    m_priority = p;
  return p + 2;
}

void WorkerThread::run() {
  Platform::Os::setCurrentThreadPriority(m_priority);
  WorkerThreadPool* pool = m_pool;
  for (;;) {
    pool->m_waitSemaphore.wait();
    if (pool->m_quit.load(std::memory_order_acquire))
      break;
    const WorkerBatchSetup setup = g_batchSetup.load(std::memory_order_acquire);
    if (setup)
      setup(name());
    int32_t index = 0;
    while (WorkerThreadJob* job = pool->takeJob(index)) {
      job->execute(index, index + 1);
      job->done.store(true, std::memory_order_release);
    }
    const WorkerBatchTeardown teardown = g_batchTeardown.load(std::memory_order_acquire);
    if (teardown)
      teardown();
    pool->m_processedSemaphore.post();
  }
}

// ---------------------------------------------------------------- WorkerThreadPool

WorkerThreadPool::WorkerThreadPool(int capacity) : m_capacity(capacity) {}

WorkerThreadPool::~WorkerThreadPool() {
  if (m_created) {
    destroy();
    closeSemaphores();
  }
}

bool WorkerThreadPool::create(const char* name, int priority) {
  if (m_created || m_capacity <= 0)
    return false;
  m_workers = new (std::nothrow) WorkerThread[m_workerCount];
  if (!m_workers)
    return false;
  m_jobs = new (std::nothrow) std::atomic<WorkerThreadJob*>[2 * static_cast<size_t>(m_capacity)];
  if (!m_jobs) {
    delete[] m_workers;
    m_workers = nullptr;
    return false;
  }
  for (int32_t i = 0; i < 2 * m_capacity; ++i)
    m_jobs[i].store(nullptr, std::memory_order_relaxed);
  m_fill.store(fillWord(0, 0));
  m_published[0].store(0);
  m_published[1].store(0);
  m_runIndex = 1;
  m_runCount = 0;
  m_runCursor.store(0);
  m_inFlight.store(false);
  m_quit.store(false);

  char semaphoreName[48];
  std::snprintf(semaphoreName, sizeof(semaphoreName), "%s_wait", name ? name : "");
  m_waitSemaphore.create(0, m_workerCount, semaphoreName);
  std::snprintf(semaphoreName, sizeof(semaphoreName), "%s_processed", name ? name : "");
  m_processedSemaphore.create(0, m_workerCount, semaphoreName);
  m_created = true;
  for (int32_t i = 0; i < m_workerCount; ++i) {
    WorkerThread& worker = m_workers[i];
    worker.m_pool = this;
    worker.setPriority(priority);
    char workerName[32];
    std::snprintf(workerName, sizeof(workerName), "%s[%d]", name ? name : "", i);
    if (!worker.start(workerName, kWorkerPriorityClass, kWorkerStackSize, 0, 0, kSysThreadWakeMax)) {
      // A missing worker would leave batches unfinished: undo everything.
      destroy();
      closeSemaphores();
      return false;
    }
  }
  return true;
}

void WorkerThreadPool::addJob(WorkerThreadJob* job) {
  for (;;) {
    uint64_t word = m_fill.load(std::memory_order_acquire);
    const int32_t bufferIndex = static_cast<int32_t>(word >> 32);
    const int32_t count = static_cast<int32_t>(word & kCountMask);
    if (count >= m_capacity) {
      std::lock_guard<std::mutex> guard(m_kickLock);
      if (m_fill.load(std::memory_order_acquire) == word) // nobody kicked it meanwhile
        kickLocked();
      continue;
    }
    if (!m_fill.compare_exchange_weak(word, word + 1, std::memory_order_acq_rel))
      continue;
    // The slot is ours: clear done before the job can be seen, then publish it.
    job->done.store(false, std::memory_order_relaxed);
    m_jobs[static_cast<size_t>(bufferIndex) * m_capacity + count].store(job, std::memory_order_release);
    m_published[bufferIndex].fetch_add(1, std::memory_order_release);
    return;
  }
}

void WorkerThreadPool::kick() {
  std::lock_guard<std::mutex> guard(m_kickLock);
  kickLocked();
}

void WorkerThreadPool::kickLocked() {
  if (m_inFlight.load(std::memory_order_acquire))
    waitBatchLocked();
  const int32_t fillIndex = static_cast<int32_t>(m_fill.load(std::memory_order_acquire) >> 32);
  const int32_t nextIndex = 1 - fillIndex;
  // The other buffer's batch is finished: it becomes the filling one.
  m_published[nextIndex].store(0, std::memory_order_relaxed);
  const uint64_t closed = m_fill.exchange(fillWord(nextIndex, 0), std::memory_order_acq_rel);
  const int32_t count = static_cast<int32_t>(closed & kCountMask);
  // Producers that reserved a slot before the swap may not have stored the job
  // yet: wait for every reserved slot to be published.
  while (m_published[fillIndex].load(std::memory_order_acquire) < count)
    Platform::Os::yieldThread();
  m_runIndex = fillIndex;
  m_runCount = count;
  m_runCursor.store(0, std::memory_order_relaxed);
  m_inFlight.store(true, std::memory_order_release);
  m_waitSemaphore.post(m_workerCount);
}

void WorkerThreadPool::waitBatch() {
  std::lock_guard<std::mutex> guard(m_kickLock);
  waitBatchLocked();
}

void WorkerThreadPool::waitBatchLocked() {
  if (!m_inFlight.load(std::memory_order_acquire))
    return;
  m_processedSemaphore.wait(m_workerCount);
  m_inFlight.store(false, std::memory_order_release);
}

WorkerThreadJob* WorkerThreadPool::takeJob(int32_t& index) {
  int32_t cursor = m_runCursor.load(std::memory_order_relaxed);
  while (cursor < m_runCount) {
    if (m_runCursor.compare_exchange_weak(cursor, cursor + 1, std::memory_order_relaxed)) {
      index = cursor;
      return m_jobs[static_cast<size_t>(m_runIndex) * m_capacity + cursor].load(std::memory_order_acquire);
    }
  }
  return nullptr;
}

void WorkerThreadPool::destroy() {
  if (!m_created)
    return;
  {
    std::lock_guard<std::mutex> guard(m_kickLock);
    waitBatchLocked();
  }
  // Every worker takes one wake-up, sees the quit flag and ends.
  m_quit.store(true, std::memory_order_release);
  int32_t running = 0;
  for (int32_t i = 0; i < m_workerCount; ++i)
    running += m_workers[i].isStarted() ? 1 : 0;
  m_waitSemaphore.post(running);
  delete[] m_workers; // each destructor joins its thread
  m_workers = nullptr;
  delete[] m_jobs;
  m_jobs = nullptr;
  m_created = false;
}

void WorkerThreadPool::closeSemaphores() {
  m_waitSemaphore.close();
  m_processedSemaphore.close();
}

} // namespace Utility::Core
