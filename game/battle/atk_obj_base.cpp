#include "game/battle/atk_obj_base.h"

#include "platform/os/seed_counter.h"

void initMoveTarget(MOVE_TARGET_DATA& target) {
  const float4 kept = target.rotationOrigin;
  const uint8_t arc = target.verticalArc;
  target = MOVE_TARGET_DATA{};
  target.rotationOrigin = kept;
  target.verticalArc = arc;
  target.factor = 0.5f;
}

void writeTintEntries(BLT_TINT_ENTRY (&entries)[3], int16_t first, uint16_t second, float value, uint32_t mask) {
  const bool all = (mask & 7u) == 0;
  for (uint32_t i = 0; i < 3; ++i)
    if (all || (mask >> i & 1u) != 0)
      entries[i] = BLT_TINT_ENTRY{value, second, first};
}

CAtkObjBase::CAtkObjBase() : m_rand(sysCounterSeed()) {
  for (uint32_t& mask : m_hitPartMasks)
    mask = 0xffffffffu;
  initMoveTarget(m_moveTarget);
  m_moveTarget.verticalArc = 0;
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
  m_moveTarget = MOVE_TARGET_DATA{};
  m_moveTarget.factor = 0.5f;  // as initMoveTarget leaves it, enable 0
  // A new seed from the cheap seed counter: a used-again object is seeded as
  // often as objects are made, and a performance-counter read costs several
  // times as much (a test clock gives both the same value).
  m_rand.counter = static_cast<uint32_t>(Platform::Os::querySeedCounter());
  hitGainCount = 0;
  kind8SkillCount = 0;
}

bool CAtkObjBase::getAttachPointPosition(float4* out, int32_t, const float4& offset) const {
  const float4 p = getPosition();
  *out = float4{p.x + offset.x, p.y + offset.y, p.z + offset.z, p.w + offset.w};
  return true;
}
