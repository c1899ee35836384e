#include "game/battle/parts_break.h"

namespace {
std::atomic<CPartsBreak*> g_partsBreak{nullptr};
}  // namespace

bool CPartsBreak::requestState(uint8_t newState, uint8_t newSubState) {
  ++requests;
  if (refuseRequests || m_active)
    return false;
  state = newState;
  subState = newSubState;
  m_active = true;
  return true;
}

void CPartsBreak::finish() {
  m_active = false;
  unlock();
}

CPartsBreak* CPartsBreak::instance() { return g_partsBreak.load(std::memory_order_acquire); }

CPartsBreak* CPartsBreak::install(CPartsBreak* partsBreak) {
  return g_partsBreak.exchange(partsBreak, std::memory_order_acq_rel);
}
