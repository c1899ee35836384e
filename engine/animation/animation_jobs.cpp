#include "engine/animation/animation_jobs.h"

#include "engine/reflection/class_templates.h"

namespace Radad::PAnimation {

namespace {

constinit double g_animationClock = 0.0;

} // namespace

PResult PAnimationJob::execute(void*, uint32_t, uint32_t) {
  ++m_evaluations;
  return kResultOk;
}

PResult PAnimationJobRing::submit(PAnimationJob* job) {
  if (m_count == kCapacity) {
    return kResultOutOfMemory;
  }
  m_jobs[m_count++] = job;
  return kResultOk;
}

void PAnimationJobRing::flush() {
  ++m_flushes;
  if (m_count == 0) {
    return;
  }
  PThreadPool* pool = PThreadPool::getDefaultThreadPool();
  PThreadPoolJob* last = nullptr;
  for (uint32_t i = 0; i < m_count; ++i) {
    if (pool != nullptr && pool->workerCount() != 0) {
      if (pool->addJob(m_jobs[i]) != kResultOk) {
        // The open batch is full: finish it and post again.
        if (last != nullptr) {
          pool->waitForJob(last);
        }
        if (pool->addJob(m_jobs[i]) != kResultOk) {
          m_jobs[i]->execute(nullptr, 0, 0);
          continue;
        }
      }
      last = m_jobs[i];
    } else {
      m_jobs[i]->execute(nullptr, 0, 0);
    }
  }
  if (last != nullptr) {
    pool->waitForJob(last);
  }
  m_count = 0;
}

PResult PAnimationNetworkInstance::submit(PAnimationJobRing& ring) {
  if (m_refusal != kResultOk) {
    return m_refusal;
  }
  const PResult queued = ring.submit(&m_job);
  if (queued == kResultOk) {
    ++m_submissions;
  }
  return queued;
}

PClassDescriptor& PAnimationNetworkInstance::staticClassDescriptor() {
  static PClassDescriptorConcrete<PAnimationNetworkInstance> descriptor("PAnimationNetworkInstance", nullptr);
  return descriptor;
}

double globalAnimationClock() { return g_animationClock; }

void advanceGlobalAnimationClock(double seconds) { g_animationClock += seconds; }

} // namespace Radad::PAnimation
