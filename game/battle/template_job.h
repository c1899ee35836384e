// A manager that runs as one engine job per frame and picks its work by a loop
// phase: start() records the phase and hands the job to the default pool,
// execute() runs the handler of that phase, stop() joins the job.
#pragma once

#include <cstdint>

#include "engine/job/thread_pool.h"

class CTemplateJobBase : public Radad::PThreadPoolJob {
public:
  ~CTemplateJobBase() override = default;

  // Runs the handler of the current phase (1..6); nothing for other phases or while stopped.
  Radad::PResult execute(void* scratch, uint32_t scratchSize, uint32_t workerIndex) override;
  virtual void runPhase1() {}
  virtual void runPhase2() {}
  virtual void runPhase3() {}
  virtual void runPhase4() {}
  virtual void runPhase5() {}
  virtual void runPhase6() {}
  // Marks the job started in phase and adds it to pool (null: the default pool).
  // False, stopped, when there is no pool or it refuses the job.
  virtual bool start(int32_t phase, Radad::PThreadPool* pool = nullptr);
  // When started, waits for the job on the pool it went to, then clears owner and phase.
  virtual void stop();

  bool isStarted() const { return m_owner != nullptr; }
  int32_t phase() const { return m_phase; }

protected:
  uint64_t m_word = 0;
  CTemplateJobBase* m_owner = nullptr;
  int32_t m_phase = 0;
  Radad::PThreadPool* m_pool = nullptr;
};
