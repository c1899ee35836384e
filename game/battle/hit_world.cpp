#include "game/battle/hit_world.h"

#include <array>
#include <atomic>

#include "game/character/chr_base.h"

namespace {
std::atomic<const CHitWorld*> g_hitWorld{nullptr};
// Breakable-part masks by skill id, written on the frame thread by the data
// load (or a test) and read by the hit path.
std::array<std::atomic<uint8_t>, 65536> g_breakableParts{};
} // namespace

const CHitWorld* hitWorld() {
  return g_hitWorld.load(std::memory_order_acquire);
}

const CHitWorld* installHitWorld(const CHitWorld* world) {
  return g_hitWorld.exchange(world, std::memory_order_acq_rel);
}

bool canBreakPart(const CHR_PART_ENTRY* partTable, int32_t partIndex, uint16_t skillId) {
  if (partTable == nullptr || partIndex < 0 || partIndex > 7)
    return false;
  if (partTable[partIndex].word1 == 0)
    return false;
  return (g_breakableParts[skillId].load(std::memory_order_relaxed) & (1u << partIndex)) != 0;
}

void setBreakablePartMask(uint16_t skillId, uint8_t mask) {
  g_breakableParts[skillId].store(mask, std::memory_order_relaxed);
}
