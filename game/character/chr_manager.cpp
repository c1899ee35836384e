#include "game/character/chr_manager.h"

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
  m_index.erase(chr);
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

void CChrManagerCm::rebuildIndex() {
  m_scratch.clear();
  for (CChrBase* chr = m_head; chr != nullptr; chr = chr->m_next)
    m_scratch.push_back(chr);
  m_index.rebuild(m_scratch.data(), static_cast<int32_t>(m_scratch.size()));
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
