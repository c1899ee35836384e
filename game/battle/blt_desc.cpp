#include "game/battle/blt_desc.h"

namespace {
// The defaults, built once at compile time: an init is one copy.
constexpr ATTACK_DESC kDefaultAttackDesc{};
constexpr BULLET_DESC kDefaultBulletDesc{};
}  // namespace

void initAttackDesc(ATTACK_DESC* desc) { *desc = kDefaultAttackDesc; }

void copyAttackDesc(ATTACK_DESC* to, const ATTACK_DESC& from) { *to = from; }

void initBulletDesc(BULLET_DESC* desc) { *desc = kDefaultBulletDesc; }

void copyBulletDesc(BULLET_DESC* to, const BULLET_DESC& from) {
  // Every field is a plain value, the embedded request included.
  *to = from;
}

void makeAttackDesc(ATTACK_DESC* desc, int16_t effectId, const CHR_HANDLE_RECORD& owner, const float4& position,
                    const float4& rotation, const float4& scale, int32_t displayKind, float value, int16_t subValue,
                    int16_t subId, int32_t mode) {
  initAttackDesc(desc);
  desc->effectId = effectId;
  desc->chr = owner.handle;
  desc->chrKey = owner.key;
  desc->position = position;
  desc->rotation = rotation;
  desc->scale = scale;
  desc->displayKind = displayKind;
  desc->value = value;
  desc->subValue = subValue;
  desc->subId = subId;
  desc->mode = mode;
  desc->variant = 0;
  desc->argument = 0;
  if (owner.handle.slot != nullptr && *owner.handle.slot != nullptr && owner.handle.serial.value != -1)
    desc->followKind = 1;
}

int32_t chooseBulletKind(const BULLET_DESC& desc) {
  if (desc.modelCategory >= 0 && desc.modelNumber >= 0)
    return kBltKindModel;
  if (desc.laserKind >= 0)
    return kBltKindLaser;
  if (desc.effect.effectId >= 0)
    return kBltKindEffect;
  return desc.kind;
}

uint64_t bulletModelClusterId(int16_t category, int16_t number) {
  const uint64_t c = static_cast<uint64_t>(static_cast<uint16_t>(category)) & 0x3ffu;
  const uint64_t n = static_cast<uint64_t>(static_cast<uint16_t>(number)) & 0xffffffu;
  return ((c << 34) | n) * 256u + 36u;
}
