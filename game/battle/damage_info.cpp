#include "game/battle/damage_info.h"

void initDamageInfo(DAMAGE_INFO* info) {
  *info = DAMAGE_INFO{};
}

void setDamageMissed(DAMAGE_INFO* info, bool missed) {
  if (missed)
    info->flags = static_cast<uint8_t>(info->flags | DAMAGE_INFO::kFlagMissed);
  else
    info->flags = static_cast<uint8_t>(info->flags & ~DAMAGE_INFO::kFlagMissed);
}
