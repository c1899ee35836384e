// The loop effects characters and bullets carry: parameter sets and ending.
#include <atomic>

#include "game/battle/blt_base.h"
#include "game/battle/blt_services.h"

namespace {
// Bound once by the world set-up or a test, then read without locks.
std::atomic<const CHR_LOOP_EFFECT_PARAMS*> g_paramSets{nullptr};
std::atomic<int32_t> g_paramSetCount{0};
} // namespace

void bindLoopEffectParamSets(const CHR_LOOP_EFFECT_PARAMS* sets, int32_t count) {
  g_paramSetCount.store(sets != nullptr && count > 0 ? count : 0, std::memory_order_relaxed);
  g_paramSets.store(sets, std::memory_order_release);
}

bool CChrLoopEffect::loadParams(int32_t set) {
  paramSet = set;
  const CHR_LOOP_EFFECT_PARAMS* sets = g_paramSets.load(std::memory_order_acquire);
  const int32_t count = g_paramSetCount.load(std::memory_order_relaxed);
  for (int32_t i = 0; sets != nullptr && i < count; ++i) {
    if (sets[i].id != set)
      continue;
    offset = sets[i].offset;
    rotationDegrees = sets[i].rotationDegrees;
    scale = sets[i].scale;
    return true;
  }
  return false;
}

bool CChrLoopEffect::end() {
  if (effectId < 0)
    return true;
  IBltServices* services = bltServices();
  const bool found = settings[0] != 0 ? services->fadeOutEffect(effectId, settings[1], static_cast<float>(settings[2]))
                                      : services->killEffect(effectId);
  if (found)
    effectId = -1;
  return found;
}
