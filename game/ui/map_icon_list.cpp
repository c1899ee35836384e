#include "game/ui/map_icon_list.h"

#include <atomic>

namespace {
std::atomic<int32_t> g_rebuilds{0};
} // namespace

void rebuildMapIconList() { g_rebuilds.fetch_add(1, std::memory_order_relaxed); }
int32_t mapIconListRebuilds() { return g_rebuilds.load(std::memory_order_relaxed); }
void resetMapIconListRebuilds() { g_rebuilds.store(0, std::memory_order_relaxed); }
