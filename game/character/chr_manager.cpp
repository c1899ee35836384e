#include "game/character/chr_manager.h"

namespace {
// The job's name says which body it runs (diagnostics and test records).
constexpr const char* kPhaseNames[CChrBase::kPhaseCount + 1] = {"ChrPreUpdate", "ChrPhase1", "ChrPhase2",
                                                               "ChrPhase3",    "ChrPhase4", "ChrPhase5"};
} // namespace

Radad::PResult CChrPhaseJob::execute(void*, uint32_t, uint32_t) {
  switch (phase) {
  case CChrBase::kPhasePre: owner->updatePre(); break;
  case 1: owner->updateMain(); break;
  case 2: owner->updateMove(); break;
  case 3: owner->updateMapCollision(); break;
  case 4: owner->updateChrCollision(); break;
  case 5: owner->updateLate(); break;
  default: break;
  }
  return Radad::kResultOk;
}

CChrBase::CChrBase() {
  m_job.owner = this;
  m_job.m_name = kPhaseNames[0];
}

CChrBase::~CChrBase() {
  if (holderCell != nullptr && *holderCell == this)
    *holderCell = nullptr;
  if (m_manager != nullptr)
    m_manager->remove(this);
}

void CChrBase::submitPhase(Radad::PThreadPool* pool, int32_t phase) {
  if (pool == nullptr || phase < kPhasePre || phase > kPhaseCount)
    return;
  joinPhase(pool);
  m_job.phase = phase;
  m_job.m_name = kPhaseNames[phase];
  m_pending = true;
  if (pool->addJobLocked(&m_job) != Radad::kResultOk) {
    // The batch would not take it: run the body here so the frame keeps its order.
    m_pending = false;
    m_job.execute(nullptr, 0, 0);
  }
}

void CChrBase::joinPhase(Radad::PThreadPool* pool) {
  if (!m_pending || pool == nullptr)
    return;
  pool->waitForJob(&m_job);
  m_pending = false;
}

CChrManagerCm::~CChrManagerCm() {
  while (m_head != nullptr)
    remove(m_head);
}

bool CChrManagerCm::add(CChrBase* chr) {
  if (chr == nullptr || chr->m_manager != nullptr)
    return false;
  chr->m_manager = this;
  chr->m_prev = m_tail;
  chr->m_next = nullptr;
  (m_tail != nullptr ? m_tail->m_next : m_head) = chr;
  m_tail = chr;
  ++m_count;
  return true;
}

void CChrManagerCm::remove(CChrBase* chr) {
  if (chr == nullptr || chr->m_manager != this)
    return;
  (chr->m_prev != nullptr ? chr->m_prev->m_next : m_head) = chr->m_next;
  (chr->m_next != nullptr ? chr->m_next->m_prev : m_tail) = chr->m_prev;
  chr->m_prev = chr->m_next = nullptr;
  chr->m_manager = nullptr;
  if (m_player == chr)
    m_player = nullptr;
  --m_count;
}

void CChrManagerCm::startFrameUpdate(Radad::PThreadPool* pool, bool) {
  for (CChrBase* chr = m_head; chr != nullptr; chr = chr->m_next)
    if (!chr->isKeyFlagSet(CChrBase::kKeyFlagLatePhase1))
      chr->submitPhase(pool, 1);
}

void CChrManagerCm::startPhase1Late(Radad::PThreadPool* pool) {
  for (CChrBase* chr = m_head; chr != nullptr; chr = chr->m_next)
    if (chr->isKeyFlagSet(CChrBase::kKeyFlagLatePhase1))
      chr->submitPhase(pool, 1);
}

void CChrManagerCm::waitPhase4WithSounds(Radad::PThreadPool* pool, bool playerOnly) {
  if (playerOnly) {
    if (m_player != nullptr)
      m_player->joinPhase(pool);
    return;
  }
  for (CChrBase* chr = m_head; chr != nullptr; chr = chr->m_next)
    if (chr != m_player)
      chr->joinPhase(pool);
}

void CChrManagerCm::postUpdate() {
  for (CChrBase* chr = m_head; chr != nullptr; chr = chr->m_next)
    chr->updateDrawState();
}

void CChrManagerCm::resetModelSets() {
  for (CChrBase* chr = m_head; chr != nullptr; chr = chr->m_next)
    chr->resetModelSet();
}

void CChrManagerCm::processEventRequests() {
  for (CChrBase* chr = m_head; chr != nullptr; chr = chr->m_next)
    chr->processEventRequests();
}

void CChrManagerCm::submitAll(Radad::PThreadPool* pool, int32_t phase) {
  for (CChrBase* chr = m_head; chr != nullptr; chr = chr->m_next)
    chr->submitPhase(pool, phase);
}

void CChrManagerCm::joinAll(Radad::PThreadPool* pool) {
  for (CChrBase* chr = m_head; chr != nullptr; chr = chr->m_next)
    chr->joinPhase(pool);
}
