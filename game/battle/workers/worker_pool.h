// The work-stealing default pool of the workers test program, set up once for
// all its tests (the default pool is chosen and initialised once per process).
#pragma once

#include <gtest/gtest.h>

#include "engine/framework/worker_count.h"
#include "engine/job/thread_pool.h"

inline Radad::PThreadPool* sharedWorkerPool() {
  static Radad::PThreadPool* pool = [] {
    Radad::PFramework::setWorkerCountSetting(4);
    Radad::setThreadPoolBatchCapacitySetting(1024);
    // Room for the sanitizers on the workers' stacks.
    Radad::setThreadPoolStackSizeSetting(0x60000);
    Radad::PThreadPool* p = Radad::PThreadPool::getDefaultThreadPool();
    const Radad::PResult r = p->initialize();
    if (r != Radad::kResultOk)
      ADD_FAILURE() << "pool initialise: " << r;
    return r == Radad::kResultOk ? p : nullptr;
  }();
  return pool;
}
