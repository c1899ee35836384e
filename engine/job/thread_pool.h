// Jobs and the thread-pool interface every engine and game job goes through.
// Callers append jobs to the open batch, kick it (or let the first wait kick
// it) and wait for a job by waiting for the whole batch that holds it.
//
// Rule for job code: a job never waits on a batch that has not finished (its
// own batch or one kicked after it). A new batch needs every worker, the
// waiting one included, so such a wait would never return; debug builds
// assert when a worker's wait would block.
#pragma once

#include <cstdint>

#include "engine/core/result.h"

namespace Radad {

struct PThreadPoolWorker;

// Base of every job. A job object must stay alive, and must not be appended
// again, until the batch holding it has been waited for.
class PThreadPoolJob {
public:
  PThreadPoolJob() = default;
  virtual ~PThreadPoolJob();
  // Runs the job on a worker. scratch points at the worker's private scratch
  // memory of scratchSize bytes; workerIndex is 0 on the immediate pool.
  // The work-stealing pool ignores the result.
  virtual PResult execute(void* scratch, uint32_t scratchSize, uint32_t workerIndex) = 0;

  const char* m_name = "Job"; // for diagnostics only
  uint32_t m_batchSerial = 0; // serial of the batch the job joined last
};

// Abstract pool; PThreadPoolWorkStealing and PThreadPoolImmediate implement it.
class PThreadPool {
public:
  PThreadPool() = default;
  PThreadPool(const PThreadPool&) = delete;
  PThreadPool& operator=(const PThreadPool&) = delete;

  // Body of each worker thread; returns its exit code.
  virtual uint32_t workerMain(PThreadPoolWorker* worker) = 0;
  // Joins any worker threads and frees the worker records, jobs0 and the scratch block.
  virtual ~PThreadPool();
  // Makes the arrays, scratch memory and threads: 0, 7 (no workers or no batch
  // capacity), 9 (a thread cannot be created) or 13 (out of memory). On failure
  // what was made stays until terminate.
  virtual PResult initialize() = 0;
  // Stops and joins the workers and frees what initialize made; the pool can
  // be initialised again.
  virtual void terminate() = 0;
  // Appends without the lock, for a single submitting thread; never kicks.
  // 0, or 14 when the open batch is full.
  virtual PResult addJob(PThreadPoolJob* job) = 0;
  // Appends under the pool lock from any thread; kicks the batch it fills.
  virtual PResult addJobLocked(PThreadPoolJob* job) = 0;
  // Closes the open batch and starts it; nothing happens when it is empty.
  virtual void kick() = 0;
  // Returns when the batch holding the job has run completely; kicks it first
  // when it is still open.
  virtual void waitForJob(PThreadPoolJob* job) = 0;

  // The shared pool: work-stealing when the worker-count setting is above 1,
  // immediate otherwise. The choice is made on the first call and kept; debug
  // builds assert when a later call finds the setting pointing at the other
  // pool (the setting must be fixed before the first call). Usable once
  // engine start-up has called its initialize.
  static PThreadPool* getDefaultThreadPool();

  uint32_t workerCount() const { return m_workerCount; }
  uint32_t scratchSize() const { return m_scratchSize; }
  uint32_t batchCapacity() const { return m_batchCapacity; }

protected:
  // Frees the worker records (joining their threads), jobs0 and the scratch block.
  void releaseWorkers();

  PThreadPoolWorker* m_workers = nullptr;
  uint32_t m_workerCount = 0;
  uint8_t* m_scratch = nullptr; // workerCount x scratchSize bytes, 128-aligned
  uint32_t m_scratchSize = 0;
  uint32_t m_batchCapacity = 0;
  PThreadPoolJob** m_jobs0 = nullptr; // job array of batch slot 0
};

// Process-wide settings read when the default pool is built (batch capacity)
// and initialised (scratch per worker, worker stack size). Engine start-up
// sets them before it initialises the pool.
uint32_t getThreadPoolBatchCapacitySetting();  // 1024 until set
void setThreadPoolBatchCapacitySetting(uint32_t jobs);
uint32_t getThreadPoolScratchSizeSetting();    // 0x40000 bytes until set; 0 = no scratch
void setThreadPoolScratchSizeSetting(uint32_t bytes);
uint32_t getThreadPoolStackSizeSetting();      // 10,240 bytes until set
void setThreadPoolStackSizeSetting(uint32_t bytes);

} // namespace Radad
