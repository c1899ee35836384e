#include "game/character/seat_service.h"

#include <atomic>

namespace {
std::atomic<CSeatService*> gService{nullptr};
} // namespace

bool CSeatService::acceptSeat(int32_t value, const CChrBase& chr, bool take) {
  std::lock_guard<std::mutex> hold(m_mutex);
  const auto it = m_holders.find(value);
  if (it != m_holders.end() && it->second != &chr)
    return false;
  if (take)
    m_holders[value] = &chr;
  return true;
}

void CSeatService::releaseSeats(const CChrBase& chr) {
  std::lock_guard<std::mutex> hold(m_mutex);
  std::erase_if(m_holders, [&](const auto& entry) { return entry.second == &chr; });
}

const CChrBase* CSeatService::holderOf(int32_t value) const {
  std::lock_guard<std::mutex> hold(m_mutex);
  const auto it = m_holders.find(value);
  return it != m_holders.end() ? it->second : nullptr;
}

CSeatService* CSeatService::instance() { return gService.load(std::memory_order_acquire); }
void CSeatService::setInstance(CSeatService* service) { gService.store(service, std::memory_order_release); }
