#include "game/event/event_condition.h"

#include <atomic>

namespace {
std::atomic<EventConditionCheck> g_check{nullptr};
} // namespace

void setEventConditionCheck(EventConditionCheck check) { g_check.store(check, std::memory_order_release); }

bool checkEventCondition(const uint8_t* block) {
  const EventConditionCheck check = g_check.load(std::memory_order_acquire);
  return block == nullptr || check == nullptr || check(block);
}
