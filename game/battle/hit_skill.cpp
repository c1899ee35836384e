#include "game/battle/hit_skill.h"

#include "game/battle/skill_data.h"

bool findHitSkill(uint16_t id, HIT_SKILL* out) {
  *out = HIT_SKILL{};
  out->id = id;
  const SKILL_DATA* record = findSkillData(id);
  if (record == nullptr)
    return false;
  out->hitCount = record->hitCount();
  out->targetMode = record->u8(HitSkillField::kTargetMode);
  out->kind = record->type();
  out->hitKind = record->u8(HitSkillField::kHitKind);
  out->targetByte = record->u8(HitSkillField::kTargetByte);
  out->finishingKind = record->u8(HitSkillField::kFinishingKind);
  out->breakReactionKind = record->u8(HitSkillField::kBreakReactionKind);
  out->secondFlags = record->u8(SkillField::kFlagByte);
  out->flags = record->flags();
  out->parentId = record->u16(HitSkillField::kParentId);
  for (int32_t i = 0; i < 4; ++i) {
    const size_t o = HitSkillField::kEffects + 4 * static_cast<size_t>(i);
    out->effects[i].id = record->s16(o);
    out->effects[i].value = record->u8(o + 2);
    out->effects[i].condition = record->u8(o + 3);
  }
  for (int32_t i = 0; i < 8; ++i)
    out->linked[i] = record->u16(HitSkillField::kLinked + 2 * static_cast<size_t>(i));
  return true;
}

int32_t findBuffKind(int32_t buffId) {
  if (buffId <= 0)
    return -1;
  const BUFF_DATA* buff = findBuffData(static_cast<uint32_t>(buffId));
  return buff != nullptr ? buff->kind : -1;
}
