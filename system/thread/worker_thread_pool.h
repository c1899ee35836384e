// A fixed set of worker threads running batches of jobs. Producers add jobs
// from any thread while the previous batch may still run; one controlling
// thread kicks the filled batch and waits for it.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "system/thread/sys_semaphore.h"
#include "system/thread/sys_thread.h"

namespace Utility::Core {

class WorkerThreadPool;

// One unit of work of a batch.
class WorkerThreadJob {
public:
  WorkerThreadJob() = default;
  virtual ~WorkerThreadJob() = default;
  // Runs the job; index is its place in the batch, indexEnd = index + 1.
  virtual void execute(int index, int indexEnd) = 0;

  std::atomic<bool> done{true}; // true when idle or finished, false while queued
  uint64_t value = 0;
};

// Optional set-up and teardown around every batch a worker runs (the physics
// kit's per-thread memory); skipped while not installed.
using WorkerBatchSetup = void (*)(const char* workerName);
using WorkerBatchTeardown = void (*)();
void setWorkerBatchHooks(WorkerBatchSetup setup, WorkerBatchTeardown teardown);
// The installed pair (null while not installed); the engine's job pool runs it too.
WorkerBatchSetup workerBatchSetup();
WorkerBatchTeardown workerBatchTeardown();

class WorkerThread : public sysThread {
public:
  WorkerThread() = default;
  ~WorkerThread() override;
  // Stores p when -2 <= p <= 2; returns p + 2 either way.
  int setPriority(int p);
  int priority() const { return m_priority; }
  void run() override;

private:
  friend class WorkerThreadPool;
  WorkerThreadPool* m_pool = nullptr;
  int32_t m_priority = 0;
};

class WorkerThreadPool {
public:
  explicit WorkerThreadPool(int capacity);
  // Destroys the workers and closes the semaphores when still created.
  ~WorkerThreadPool();
  WorkerThreadPool(const WorkerThreadPool&) = delete;
  WorkerThreadPool& operator=(const WorkerThreadPool&) = delete;

  // Starts the workers ("<name>[<i>]", OS priority when -2..2) over the
  // semaphores "<name>_wait" and "<name>_processed" (two live pools of one
  // name would share them). False, with everything made freed, when an
  // allocation fails.
  bool create(const char* name, int priority);
  // Queues a job in the filling batch (any thread). A full batch is kicked first.
  void addJob(WorkerThreadJob* job);
  // Waits for the running batch, then starts the filled one on every worker.
  void kick();
  // Waits for the running batch to finish.
  void waitBatch();
  bool isInFlight() const { return m_inFlight.load(std::memory_order_acquire); }
  // Waits for a running batch, stops and joins the workers, frees the buffers.
  void destroy();
  void closeSemaphores();
  int workerCount() const { return m_workerCount; }
  int capacity() const { return m_capacity; }
  bool isCreated() const { return m_created; }

private:
  friend class WorkerThread;
  // Claims the next job of the running batch; null when none is left.
  WorkerThreadJob* takeJob(int32_t& index);
  void kickLocked();
  void waitBatchLocked();

  sysSemaphore m_waitSemaphore;
  sysSemaphore m_processedSemaphore;
  WorkerThread* m_workers = nullptr;
  int32_t m_workerCount = 4;
  int32_t m_capacity;
  std::atomic<WorkerThreadJob*>* m_jobs = nullptr; // two buffers of capacity slots
  int32_t m_runCount = 0;
  int32_t m_runIndex = 1;
  // The filling buffer's index (high half) and the slots reserved in it (low
  // half), changed together so a reservation always lands in the buffer it saw.
  std::atomic<uint64_t> m_fill{0};
  // Slots of each buffer whose job pointer has been stored.
  std::atomic<int32_t> m_published[2] = {0, 0};
  std::atomic<int32_t> m_runCursor{0};
  std::atomic<bool> m_inFlight{false};
  std::atomic<bool> m_quit{false};
  bool m_created = false;
  std::mutex m_kickLock; // kick and waitBatch may come from producers too
};

} // namespace Utility::Core
