#include "game/character/chr_switch.h"

#include "game/battle/battle_clock.h"
#include "game/character/chr_base.h"
#include "game/character/chr_manager.h"
#include "system/mt/mt.h"

namespace {
constexpr float kWaitLimit = 119.9999f;

bool anyPlayingSkill(CChrBase* const* chrs, int32_t count) {
  for (int32_t i = 0; i < count; ++i)
    if (chrs[i] != nullptr && chrs[i]->isPlayingSkillAction())
      return true;
  return false;
}
} // namespace

float waitChrsSettled(const CChrManagerCm* manager, CChrBase* const* list, int32_t count) {
  float total = 0.0f;
  for (;;) {
    // The table is read afresh each frame: characters may leave while we wait.
    bool busy;
    if (list != nullptr && count >= 1)
      busy = anyPlayingSkill(list, count);
    else
      busy = manager != nullptr && anyPlayingSkill(manager->chrs().data(), manager->count());
    MtWait(1);
    total += battleFrameStep();
    if (total > kWaitLimit || !busy)
      return total;
  }
}
