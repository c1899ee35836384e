#include "game/battle/template_job.h"

Radad::PResult CTemplateJobBase::execute(void*, uint32_t, uint32_t) {
  if (m_owner == nullptr)
    return Radad::kResultOk;
  switch (m_phase) {
  case 1: runPhase1(); break;
  case 2: runPhase2(); break;
  case 3: runPhase3(); break;
  case 4: runPhase4(); break;
  case 5: runPhase5(); break;
  case 6: runPhase6(); break;
  default: break;
  }
  return Radad::kResultOk;
}

bool CTemplateJobBase::start(int32_t phase, Radad::PThreadPool* pool) {
  if (pool == nullptr)
    pool = Radad::PThreadPool::getDefaultThreadPool();
  if (pool == nullptr)
    return false;
  m_owner = this;
  m_phase = phase;
  m_pool = pool;
  if (pool->addJobLocked(this) != Radad::kResultOk) {
    m_owner = nullptr;
    m_phase = 0;
    m_pool = nullptr;
    return false;
  }
  return true;
}

void CTemplateJobBase::stop() {
  if (m_owner == nullptr)
    return;
  if (m_pool != nullptr)
    m_pool->waitForJob(this);
  m_owner = nullptr;
  m_phase = 0;
  m_pool = nullptr;
}
