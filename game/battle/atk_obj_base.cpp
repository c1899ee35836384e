#include "game/battle/atk_obj_base.h"

void initMoveTarget(CMoveTarget& target) {
  const float4 kept = target.vectors[11];
  const uint8_t enable = target.enable;
  target = CMoveTarget{};
  target.vectors[11] = kept;
  target.enable = enable;
  target.factor = 0.5f;
}

CAtkObjBase::CAtkObjBase() : m_rand(sysCounterSeed()) {
  for (uint32_t& mask : m_hitPartMasks)
    mask = 0xffffffffu;
  initMoveTarget(m_moveTarget);
  m_moveTarget.enable = 0;
}

void CAtkObjBase::resetAttackObject() {
  if (isHitStateUsed()) {
    for (ATTACK_HIT_DATA& window : m_hitData)
      window = ATTACK_HIT_DATA{};
    for (uint32_t& mask : m_hitPartMasks)
      mask = 0xffffffffu;
    for (HIT_EFFECT_ENTRY& entry : m_queuedEffects)
      entry = HIT_EFFECT_ENTRY{};
    m_queuedReaction = HIT_REACTION_AMEND{};
    m_queuedDirection = HIT_DIRECTION_AMEND{};
    for (CAtkObjBase*& candidate : m_related)
      candidate = nullptr;
    for (CAtkObjBase*& candidate : m_remaining)
      candidate = nullptr;
    __atomic_store_n(&m_hitStateUsed, false, __ATOMIC_RELAXED);
  }
  m_moveTarget = CMoveTarget{};
  m_moveTarget.factor = 0.5f;  // as initMoveTarget leaves it, enable 0
  m_rand.counter = sysCounterSeed();
  hitGainCount = 0;
  kind8SkillCount = 0;
}

bool CAtkObjBase::getAttachPointPosition(float4* out, int32_t, const float4& offset) const {
  const float4 p = getPosition();
  *out = float4{p.x + offset.x, p.y + offset.y, p.z + offset.z, p.w + offset.w};
  return true;
}
