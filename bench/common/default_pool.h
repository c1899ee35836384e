// The engine's default pool as the driver and engine start-up set it up: one
// worker per usable processor (at least two, so the work-stealing pool is the
// one measured), shared by the benchmarks of one program.
#pragma once

#include <algorithm>
#include <cstdint>

#include "engine/framework/worker_count.h"
#include "engine/job/thread_pool.h"
#include "platform/os/os.h"

namespace BenchCommon {

inline uint32_t workerCount() {
  static const uint32_t count = std::max<uint32_t>(2, Platform::Os::processorCount());
  return count;
}

// The initialised default pool, or null when it cannot start.
inline Radad::PThreadPool* defaultPool() {
  static Radad::PThreadPool* pool = [] {
    Radad::PFramework::setWorkerCountSetting(workerCount());
    Radad::setThreadPoolBatchCapacitySetting(2048);
    Radad::setThreadPoolScratchSizeSetting(0x40000);
    Radad::setThreadPoolStackSizeSetting(0x60000);
    Radad::PThreadPool* p = Radad::PThreadPool::getDefaultThreadPool();
    return p->initialize() == Radad::kResultOk ? p : nullptr;
  }();
  return pool;
}

} // namespace BenchCommon
