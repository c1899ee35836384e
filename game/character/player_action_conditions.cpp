#include "game/character/player_action_conditions.h"

#include <atomic>

namespace {
std::atomic<uint32_t> g_updates{0};
}

void updatePlayerActionConditions() { g_updates.fetch_add(1, std::memory_order_relaxed); }

uint32_t playerActionConditionUpdates() { return g_updates.load(std::memory_order_relaxed); }
