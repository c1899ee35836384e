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

bool CAtkObjBase::getAttachPointPosition(float4* out, int32_t, const float4& offset) const {
  const float4 p = getPosition();
  *out = float4{p.x + offset.x, p.y + offset.y, p.z + offset.z, p.w + offset.w};
  return true;
}
