#include "game/battle/damage_info.h"

#include <bit>

void initDamageInfo(DAMAGE_INFO* info) {
  *info = DAMAGE_INFO{};
}

void setDamageMissed(DAMAGE_INFO* info, bool missed) {
  if (missed)
    info->flags = static_cast<uint8_t>(info->flags | DAMAGE_INFO::kFlagMissed);
  else
    info->flags = static_cast<uint8_t>(info->flags & ~DAMAGE_INFO::kFlagMissed);
}

DAMAGE_RUMBLE getDamageRumble(const DAMAGE_INFO& info, int32_t index) {
  DAMAGE_RUMBLE r;
  if (index < 0 || index > 2)
    return r;
  const HIT_REFERENCE& ref = info.references[index];
  r.level = static_cast<int32_t>(static_cast<uint32_t>(ref.pointer));
  r.duration = std::bit_cast<float>(static_cast<uint32_t>(ref.pointer >> 32));
  r.id = ref.id;
  r.kind = ref.flag;
  return r;
}

void setDamageRumble(DAMAGE_INFO* info, int32_t index, const DAMAGE_RUMBLE& rumble) {
  if (index < 0 || index > 2)
    return;
  HIT_REFERENCE& ref = info->references[index];
  ref.pointer = static_cast<uint64_t>(static_cast<uint32_t>(rumble.level)) |
                static_cast<uint64_t>(std::bit_cast<uint32_t>(rumble.duration)) << 32;
  ref.id = rumble.id;
  ref.flag = rumble.kind;
}

DAMAGE_SHAKE getDamageShake(const DAMAGE_INFO& info, int32_t index) {
  DAMAGE_SHAKE s;
  if (index < 0 || index > 2)
    return s;
  const HIT_VALUE& v = info.values[index];
  s.duration = std::bit_cast<float>(v.value);
  s.strength = v.word;
  s.id = v.id;
  return s;
}

void setDamageShake(DAMAGE_INFO* info, int32_t index, const DAMAGE_SHAKE& shake) {
  if (index < 0 || index > 2)
    return;
  HIT_VALUE& v = info->values[index];
  v.value = std::bit_cast<uint32_t>(shake.duration);
  v.word = shake.strength;
  v.id = shake.id;
}
