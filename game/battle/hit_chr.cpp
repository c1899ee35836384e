#include "game/battle/hit_chr.h"

#include "game/battle/hit_data.h"
#include "game/character/chr_list.h"
#include "game/character/chr_manager.h"

void hitBodyCylinder(const CChrBase* chr, CColCylinder* out, int32_t k) {
  if (!getBodyCylinder(chr, out, k)) {
    *out = CColCylinder{};
    out->base = chr->position;
  }
}

uint32_t getHittablePartMask(const CAtkObjBase* object, const ATTACK_HIT_DATA* window) {
  const CChrBase* chr = asChrConst(object);
  if (chr == nullptr || !chr->isHitEnabled())
    return 0;
  if (window != nullptr && (window->hitSet & hitSetBit(chr->hitSlot)) != 0)
    return 0;
  const int32_t parts = hitPartCount(chr);
  return parts >= 32 ? 0xffffffffu : (1u << parts) - 1u;
}

int32_t hitFilterCandidates(const CChrManagerCm* manager, const CAtkObjBase* attacker, bool firstOnly,
                            CAtkObjBase** out, int32_t maximum, const int32_t* ids, int32_t idCount,
                            bool sideFilter) {
  if (manager == nullptr)
    return 0;
  const bool flag = attacker->isKeyFlagSet();
  CChrBase* const* index = manager->indexData();
  const auto range = equalRangeChrsByFlag(index, manager->indexCount(), flag);
  const CAtkObjBase* sideOf = attacker->isBullet() ? attacker->getOwnerChr() : attacker;
  return filterChrList(index + range.first, range.second - range.first, firstOnly ? (flag ? 1 : 0) : -1,
                       asChrConst(sideOf), out, maximum, ids, idCount, sideFilter);
}

const CAtkObjBase* hitNearestTeamMember(const CAtkObjBase* object, float maxDistanceSq) {
  const CChrBase* chr = asChrConst(object);
  const CTeamBase* team = chr != nullptr ? chr->getTeam() : nullptr;
  if (team == nullptr)
    return nullptr;
  const float4 p = chr->position;
  const CAtkObjBase* best = nullptr;
  float bestSq = maxDistanceSq;
  const int32_t n = team->memberCount < CTeamBase::kMaxMembers ? team->memberCount : CTeamBase::kMaxMembers;
  for (int32_t i = 0; i < n; ++i) {
    const CChrBase* m = team->memberAt(i);
    if (m == nullptr || m == chr)
      continue;
    const float dx = m->position.x - p.x, dy = m->position.y - p.y, dz = m->position.z - p.z;
    const float sq = dx * dx + dy * dy + dz * dz;
    if (sq < bestSq) {
      bestSq = sq;
      best = m;
    }
  }
  return best;
}
