#include "game/ai/target_gauge.h"

namespace {
std::atomic<CChrTargetGaugeMng*> g_targetGauges{nullptr};

bool sameHandle(const ChrHandle& a, const ChrHandle& b) {
  return !a.isEmpty() && a.slot == b.slot && a.serial.value == b.serial.value;
}
} // namespace

CChrTargetGaugeMng::Entry* CChrTargetGaugeMng::findEntry(const ChrHandle& chr) {
  for (int32_t i = 0; i < m_entryCount; ++i)
    if (sameHandle(m_entries[i].chr, chr))
      return &m_entries[i];
  return nullptr;
}

const CChrTargetGaugeMng::Entry* CChrTargetGaugeMng::findEntry(const ChrHandle& chr) const {
  return const_cast<CChrTargetGaugeMng*>(this)->findEntry(chr);
}

CChrTargetGaugeMng::Entry* CChrTargetGaugeMng::addEntry(const ChrHandle& chr) {
  if (chr.isEmpty())
    return nullptr;
  if (Entry* e = findEntry(chr))
    return e;
  if (m_entryCount >= kEntryMax)
    return nullptr;
  Entry& e = m_entries[m_entryCount++];
  e = Entry{};
  e.chr = chr;
  return &e;
}

void CChrTargetGaugeMng::removeEntry(const ChrHandle& chr) {
  for (int32_t i = 0; i < m_entryCount; ++i)
    if (sameHandle(m_entries[i].chr, chr)) {
      m_entries[i] = m_entries[--m_entryCount];
      m_entries[m_entryCount] = Entry{};
      return;
    }
}

bool CChrTargetGaugeMng::pushHit(const HitRecord& hit) {
  int32_t slot = m_hitCount.load(std::memory_order_relaxed);
  do {
    if (slot >= kHitMax)
      return false;
  } while (!m_hitCount.compare_exchange_weak(slot, slot + 1, std::memory_order_acq_rel, std::memory_order_relaxed));
  m_hits[slot] = hit;
  return true;
}

int32_t CChrTargetGaugeMng::hitCount() const {
  const int32_t n = m_hitCount.load(std::memory_order_acquire);
  return n < kHitMax ? n : kHitMax;
}

const CChrTargetGaugeMng::HitRecord* CChrTargetGaugeMng::getHit(int32_t index) const {
  return index >= 0 && index < hitCount() ? &m_hits[index] : nullptr;
}

CChrTargetGaugeMng* CChrTargetGaugeMng::instance() { return g_targetGauges.load(std::memory_order_acquire); }

CChrTargetGaugeMng* CChrTargetGaugeMng::install(CChrTargetGaugeMng* manager) {
  return g_targetGauges.exchange(manager, std::memory_order_acq_rel);
}
