// The pool for a single processor: every job runs at once on the thread that
// appends it, so kicks and waits have nothing to do.
#pragma once

#include "engine/job/thread_pool.h"

namespace Radad {

class PThreadPoolImmediate final : public PThreadPool {
public:
  PThreadPoolImmediate() = default;

  uint32_t workerMain(PThreadPoolWorker* worker) override;
  // Allocates the one scratch block when the scratch setting is not 0: 0 or 13.
  PResult initialize() override;
  // Frees the scratch block.
  void terminate() override;
  // Runs the job now with worker index 0; always 0.
  PResult addJob(PThreadPoolJob* job) override;
  // Runs the job now with worker index 0 and returns its result.
  PResult addJobLocked(PThreadPoolJob* job) override;
  void kick() override {}
  void waitForJob(PThreadPoolJob*) override {}
};

} // namespace Radad
