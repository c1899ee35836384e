#include "engine/job/thread_pool_immediate.h"

#include "engine/memory/allocation.h"

namespace Radad {

uint32_t PThreadPoolImmediate::workerMain(PThreadPoolWorker*) { return 0; }

PResult PThreadPoolImmediate::initialize() {
  const uint32_t setting = getThreadPoolScratchSizeSetting();
  terminate(); // a second initialize replaces the block instead of leaking it
  if (setting != 0) {
    m_scratch = static_cast<uint8_t*>(engineAllocate(setting, 128, -1));
    if (!m_scratch)
      return kResultOutOfMemory;
  }
  m_scratchSize = setting;
  return kResultOk;
}

void PThreadPoolImmediate::terminate() {
  engineFree(m_scratch);
  m_scratch = nullptr;
}

PResult PThreadPoolImmediate::addJob(PThreadPoolJob* job) {
  job->execute(m_scratch, m_scratchSize, 0);
  return kResultOk;
}

PResult PThreadPoolImmediate::addJobLocked(PThreadPoolJob* job) {
  return job->execute(m_scratch, m_scratchSize, 0);
}

} // namespace Radad
