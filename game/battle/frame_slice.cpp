#include "game/battle/frame_slice.h"

#include "game/battle/battle_clock.h"

namespace {
FrameCounterSource g_counter = nullptr;
} // namespace

void setFrameCounterSource(FrameCounterSource source) { g_counter = source; }

uint32_t gameFrameCounter() { return g_counter != nullptr ? g_counter() : 0u; }

bool isFrameSliceDueAt(uint32_t counter, float step, int32_t bits, int32_t offset) {
  if (bits < 1 || bits > 31)
    return false;
  const int64_t cycle = (int64_t{1} << bits) - 1;
  if (cycle == 1)
    return step > 0.0f; // a cycle of one tick: every frame that advances
  int64_t phase = (static_cast<int64_t>(counter) - offset) % cycle;
  if (phase < 0)
    phase += cycle;
  return static_cast<float>(phase) < step;
}

bool isFrameSliceDue(int32_t bits, int32_t offset) {
  return isFrameSliceDueAt(gameFrameCounter(), battleFrameStep(), bits, offset);
}
