#include "engine/job/thread_pool.h"

#include <atomic>
#include <cassert>

#include "engine/framework/worker_count.h"
#include "engine/job/thread_pool_immediate.h"
#include "engine/job/thread_pool_work_stealing.h"
#include "engine/memory/allocation.h"

namespace Radad {

namespace {
std::atomic<uint32_t> g_batchCapacity{1024};
std::atomic<uint32_t> g_scratchSize{0x40000};
std::atomic<uint32_t> g_stackSize{10240};

// The choice of the default pool, made once.
struct DefaultPoolChoice {
  bool workStealing;
  uint32_t workerCount;
};
} // namespace

PThreadPoolJob::~PThreadPoolJob() = default;

PThreadPool::~PThreadPool() { releaseWorkers(); }

void PThreadPool::releaseWorkers() {
  if (m_workers) {
    for (uint32_t i = 0; i < m_workerCount; ++i) {
      PThreadPoolWorker& worker = m_workers[i];
      if (worker.m_thread.m_handle) {
        worker.m_thread.wait();
        (void)worker.m_thread.exitCode();
        worker.m_thread.close();
      }
      worker.m_started = false;
      worker.~PThreadPoolWorker();
    }
    engineFree(m_workers);
    m_workers = nullptr;
  }
  engineFree(m_jobs0);
  m_jobs0 = nullptr;
  engineFree(m_scratch);
  m_scratch = nullptr;
}

PThreadPool* PThreadPool::getDefaultThreadPool() {
  const uint32_t setting = PFramework::getWorkerCountSetting();
  // Latched on the first call: a pool picked from a setting that changes later
  // would hand different callers different pools, and a wait on the wrong one
  // returns at once.
  static const DefaultPoolChoice choice{setting > 1, setting};
  assert((setting > 1) == choice.workStealing &&
         "worker-count setting changed after the default thread pool was chosen");
  if (choice.workStealing) {
    static PThreadPoolWorkStealing pool(choice.workerCount, getThreadPoolBatchCapacitySetting());
    return &pool;
  }
  static PThreadPoolImmediate immediate;
  return &immediate;
}

uint32_t getThreadPoolBatchCapacitySetting() { return g_batchCapacity.load(std::memory_order_acquire); }
void setThreadPoolBatchCapacitySetting(uint32_t jobs) { g_batchCapacity.store(jobs, std::memory_order_release); }
uint32_t getThreadPoolScratchSizeSetting() { return g_scratchSize.load(std::memory_order_acquire); }
void setThreadPoolScratchSizeSetting(uint32_t bytes) { g_scratchSize.store(bytes, std::memory_order_release); }
uint32_t getThreadPoolStackSizeSetting() { return g_stackSize.load(std::memory_order_acquire); }
void setThreadPoolStackSizeSetting(uint32_t bytes) { g_stackSize.store(bytes, std::memory_order_release); }

} // namespace Radad
