#include "game/character/chr_repop_cnt.h"

#include "game/battle/battle_clock.h"
#include "game/character/chr_base.h"

bool CChrRepopCnt::advance(float step) {
  if (count == kOff)
    return false;
  const float left = count - step;
  count = left > 0.0f ? left : 0.0f;
  return isExpired();
}

bool CChrRepopCnt::tick(const CChrBase& owner, uint32_t mask, bool exclude) {
  return advance(owner.getTimeScale(mask, 0, exclude) * battleFrameStep());
}
