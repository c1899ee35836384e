#include "engine/framework/worker_count.h"

#include <atomic>

namespace Radad::PFramework {

namespace {
// Constant-initialised, so it holds 1 before any static initialiser runs.
std::atomic<uint32_t> g_workerCount{1};
} // namespace

uint32_t getWorkerCountSetting() { return g_workerCount.load(std::memory_order_acquire); }

void setWorkerCountSetting(uint32_t count) { g_workerCount.store(count, std::memory_order_release); }

} // namespace Radad::PFramework
