// Animation work of the world update. Components hand their evaluation to a
// Radad::PAnimation::PAnimationJobRing of 16 entries; flushing the ring posts
// the queued jobs to the default thread pool and waits for them. Draining is
// flushing twice (what the first flush's jobs queued runs too).
// Radad::PAnimation::PAnimationNetworkInstance is an evaluated animation
// network: its submission queues its evaluation job.
// The engine's global animation clock is the time animation evaluates at.
// The ring and the submissions belong to the main thread; jobs run on workers.
#pragma once

#include <cstdint>

#include "engine/core/result.h"
#include "engine/job/thread_pool.h"
#include "engine/reflection/type.h"

namespace Radad {
class PClassDescriptor;
}

namespace Radad::PAnimation {

// The evaluation job of one animation network or component.
class PAnimationJob final : public PThreadPoolJob {
public:
  PAnimationJob() { m_name = "PAnimationJob"; }
  PResult execute(void* scratch, uint32_t scratchSize, uint32_t workerIndex) override;
  uint32_t m_evaluations = 0;  // written by the worker; read after the ring is flushed
};

class PAnimationJobRing {
public:
  static constexpr uint32_t kCapacity = 16;
  // Jobs queued and not yet flushed.
  uint32_t pending() const { return m_count; }
  // Queues the job: 0, or 13 when the ring is full.
  PResult submit(PAnimationJob* job);
  // Runs the queued jobs on the default thread pool (inline without one) and
  // waits for them; the ring is empty afterwards.
  void flush();
  // Flushes twice.
  void drain() {
    flush();
    flush();
  }
  uint32_t flushCount() const { return m_flushes; }

private:
  PAnimationJob* m_jobs[kCapacity] = {};
  uint32_t m_count = 0;
  uint32_t m_flushes = 0;
};

class PAnimationNetworkInstance : public PBase {
public:
  // Queues the network's evaluation: 0, 13 when the ring is full, or the
  // code in m_refusal (a network that cannot be evaluated).
  PResult submit(PAnimationJobRing& ring);

  static PClassDescriptor& staticClassDescriptor();

  PAnimationJob m_job;
  uint32_t m_submissions = 0;  // submissions accepted
  PResult m_refusal = kResultOk;
};

// The global animation clock in seconds.
double globalAnimationClock();
void advanceGlobalAnimationClock(double seconds);

} // namespace Radad::PAnimation
