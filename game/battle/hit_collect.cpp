// Hit collection of phase 5: the candidates a window's shape may touch (by
// target mode, condition list and reach), the sweep of the shape in
// sub-steps back along the attacker's move, the order of each candidate's
// parts and the hand-over of every hit to damage application. Nothing here
// allocates: candidates live in the object's two 65-entry arrays, masks in
// its 128-entry array, part entries in a local 32-entry order, window copies
// on the stack.
#include <cmath>
#include <cstring>

#include "game/ai/battle_notices.h"
#include "game/battle/atk_obj_base.h"
#include "game/battle/chr_damage_manager.h"
#include "game/battle/damage_apply.h"
#include "game/battle/damage_info.h"
#include "game/battle/hit_chr.h"
#include "game/battle/hit_skill.h"
#include "game/battle/hit_world.h"
#include "game/character/chr_list.h"
#include "game/character/chr_shape_query.h"
#include "system/math/math_helpers.h"

namespace {

constexpr int32_t kConditionMax = 8;

// The skill's parent rule: a bullet's skill whose first linked skill names
// a record with this skill as its parent, with target bit 2 or 3 set.
bool parentRuleHolds(const CAtkObjBase* attacker, const HIT_SKILL& skill, HIT_SKILL* linked) {
  if (!attacker->isBullet() || skill.linked[0] == 0)
    return false;
  if (!findHitSkill(skill.linked[0], linked))
    return false;
  return linked->parentId == skill.id && (skill.targetByte & 0x0cu) != 0;
}

} // namespace

// Where a hit from a meets a part cylinder: height y clamped into the
// cylinder, half the radius from its axis toward a. (sin, cos) of the yaw
// toward a is the XZ direction itself, so no angle is needed.
float4 contactOnCylinder(const CColCylinder& cylinder, const float4& a, float y) {
  const float bottom = cylinder.base.y;
  const float top = cylinder.base.y + cylinder.height;
  if (y < bottom)
    y = bottom;
  if (y > top)
    y = top;
  const float dx = a.x - cylinder.base.x, dz = a.z - cylinder.base.z;
  const float lengthSq = dx * dx + dz * dz;
  float sx = 0.0f, cz = 1.0f;  // yaw 0 when a stands on the axis
  if (lengthSq > 0.0f) {
    const float inv = 1.0f / std::sqrt(lengthSq);
    sx = dx * inv;
    cz = dz * inv;
  }
  const float half = cylinder.radius * 0.5f;
  return float4{cylinder.base.x + sx * half, y, cylinder.base.z + cz * half, 0.0f};
}

const CAtkObjBase* CAtkObjBase::findShapeBase(uint16_t skillId) const {
  if (!isCharacter() || isRemote() || !hasCondition(230))
    return this;
  HIT_SKILL skill;
  if (!findHitSkill(skillId, &skill) || (skill.kind != 13 && skill.kind != 15))
    return this;
  const CAtkObjBase* nearest = hitNearestTeamMember(this, 1000000.0f);
  return nearest != nullptr ? nearest : this;
}

void CAtkObjBase::markHitSet(ATTACK_HIT_DATA* window, const CChrBase* defender) {
  useHitState();
  if (hitWorld() == nullptr || defender == nullptr)
    return;
  const uint64_t bit = hitSetBit(hitSlotOf(defender));
  if (bit == 0)
    return;
  window->hitSet |= bit;
  for (ATTACK_HIT_DATA& w : m_hitData) {
    if (&w != window && w.isLive() && w.tag == window->tag)
      w.hitSet |= bit;
  }
}

float CAtkObjBase::hitContactHeight() const {
  float y = getPosition().y;
  if (isCharacter()) {
    float4 point{};
    if (getAttachPointPosition(&point, 16, float4{0.0f, 0.0f, 0.0f, 0.0f}))
      y = point.y;
  }
  return y;
}

void CAtkObjBase::computeContactPoint(float4* out, const CChrBase* defender, int32_t part) const {
  if (part < 0 || part >= hitPartCount(defender)) {
    *out = asAtk(defender)->getPosition();
    return;
  }
  CColCylinder cylinder;
  hitBodyCylinder(defender, &cylinder, part);
  *out = contactOnCylinder(cylinder, getPosition(), hitContactHeight());
}

void CAtkObjBase::processHitWindow(ATTACK_HIT_DATA* window, float reach) {
  useHitState();
  if (window->probe == 0) {
    collectHits(window, reach, nullptr);
    return;
  }
  ATTACK_HIT_DATA first = *window;
  HIT_PROBE probe;
  initDamageInfo(&probe.damage);
  collectHits(&first, reach, &probe);
  if (probe.found == 0)
    return;
  ATTACK_HIT_DATA second = *window;
  uint32_t savedMasks[kHitPartMaskCount];
  std::memcpy(savedMasks, m_hitPartMasks, sizeof(savedMasks));
  switch (second.shapeKind) {
    case kHitShapeBox:
    case kHitShapeRing:
      second.s5 = second.probeReachA;
      second.s6 = second.probeReachB;
      break;
    case kHitShapeFan:
      second.s6 = second.probeReachA;
      break;
    default:
      return;
  }
  collectHits(&second, reach, &probe);
  if (probe.consumed != 0) {
    *window = second;
    return;
  }
  std::memcpy(m_hitPartMasks, savedMasks, sizeof(savedMasks));
  CChrBase* defender = probe.defender.isAlive() ? probe.defender.get() : nullptr;
  const CHitWorld* world = hitWorld();
  if (world != nullptr && world->damageManager != nullptr)
    world->damageManager->pushDamage(probe.damage);
  if (defender != nullptr) {
    CChrBase* parent = hitLinkedParent(defender);
    if (parent != nullptr)
      defender = parent;
  }
  markHitSet(&first, defender);
  *window = first;
}

void CAtkObjBase::collectHits(ATTACK_HIT_DATA* window, float reach, HIT_PROBE* probe) {
  useHitState();
  const CHitWorld* world = hitWorld();
  if (world == nullptr || world->chrManager == nullptr || window->armedTag < 0)
    return;
  int32_t count = 0;
  uint32_t partFilter = 0xffffffffu;
  CAtkObjBase* related = nullptr;
  if (window->selector != 0) {
    if (!getRelatedChr(window->selector, &related, false) || related == nullptr)
      return;
  }
  CAtkObjBase** list = getHitCandidateBuffer();
  const int32_t maxCount = getHitCandidateMax() < kHitCandidateMax ? getHitCandidateMax() : kHitCandidateMax;
  HIT_SKILL skill;
  findHitSkill(window->skillId, &skill);

  if (window->targetMode == 0) {
    CAtkObjBase* candidate = related;
    if (candidate == nullptr)
      getRelatedChr(window->selector, &candidate, false);
    if (candidate != nullptr) {
      CChrBase* parent = hitLiveParent(candidate);
      if (parent != nullptr)
        candidate = asAtk(parent);
      if (candidate->isKeyFlagSet() == isKeyFlagSet()) {
        if (isRemote() && hitSideRelation(candidate) != 1)
          return;
        CAtkObjBase* target = candidate->getHitTarget(&partFilter);
        if (target != nullptr) {
          list[0] = target;
          count = 1;
        }
      }
    }
  } else {
    for (const HIT_SKILL_EFFECT& effect : skill.effects) {
      if (effect.id != 0 && findBuffKind(effect.id) == 10) {
        deliverSupport(this, *window, skill);
        return;
      }
    }
    uint32_t targetBits = skill.targetByte;
    if ((window->targetMask & 0x1eu) != 0) {
      for (int32_t i = 0; i < 4; ++i) {
        if ((window->targetMask & (1u << (i + 1))) != 0)
          targetBits |= skill.effects[i].condition;
      }
      HIT_SKILL linkedParent;
      if (!parentRuleHolds(this, skill, &linkedParent)) {
        const uint32_t playing = static_cast<uint32_t>(getPlayingSkillId());
        for (int32_t i = 0; i < 8; ++i) {
          if ((playing & (1u << i)) == 0)
            continue;
          HIT_SKILL linked;
          if (skill.linked[i] != 0 && findHitSkill(skill.linked[i], &linked)) {
            for (const HIT_SKILL_EFFECT& e : linked.effects)
              targetBits |= e.condition;
          }
        }
      }
    }
    const uint32_t own = isBullet() ? 28u : 12u;
    int32_t ids[kConditionMax];
    int32_t idCount = 0;
    ids[idCount++] = 58997;
    if ((targetBits & 3u) != 0 && (targetBits & own) != 0) {
      ids[idCount++] = 55992;
    } else {
      if ((targetBits & own) != 0)
        ids[idCount++] = 56000;
      if ((targetBits & 3u) != 0) {
        ids[idCount++] = 56005;
        if (isRemote())
          return;
        if (isPlayer())
          ids[idCount++] = 55207;
      }
    }
    if ((targetBits & 10u) == 0)
      ids[idCount++] = 55100;
    if ((targetBits & (isBullet() ? 21u : 5u)) == 0)
      ids[idCount++] = 55101;
    const bool sideFilter = !isBullet() && (targetBits & 20u) != 0;
    count = hitFilterCandidates(world->chrManager, this, window->targetMode == 1, list, maxCount, ids, idCount,
                                sideFilter);
    if (window->targetMode == 1) {
      for (int32_t i = 0; i < count; ++i) {
        CChrBase* parent = hitLiveParent(list[i]);
        if (parent != nullptr)
          list[i] = asAtk(parent);
      }
    }
  }

  // A forced target goes to the front at the first sub-step.
  CAtkObjBase* forced = nullptr;
  if (isForcedTargetMode() && skill.hasSkillFlag()) {
    CAtkObjBase* f = nullptr;
    if (getRelatedChr(window->selector, &f, false) && f != nullptr) {
      bool inList = false;
      for (int32_t i = 0; i < count; ++i)
        inList = inList || list[i] == f;
      if (!inList) {
        if (count >= maxCount && count > 0)
          --count;
        forced = f;
      }
    }
  }
  if (count < 1)
    return;

  const bool peerCheck = world->finishArts != nullptr && world->finishArts->isActive() && skill.finishingKind != 3;
  // Reach filter, last to first, keeping the order of the rest.
  {
    CColCylinder reachCylinder;
    reachCylinder.valid = 1;
    reachCylinder.base = getPosition();
    const CColCylinder* attack = getAttackCylinder();
    reachCylinder.height = attack != nullptr ? attack->height : 0.0f;
    for (int32_t i = count - 1; i >= 0; --i) {
      CAtkObjBase* c = list[i];
      reachCylinder.radius = (hitRankWidensReach(c) && hitSideRelation(c) != 1) ? reach * 2.0f : reach;
      const CColCylinder* body = c->getCollisionCylinder();
      float distance = kColNoDistance;
      if (body != nullptr)
        body->distanceTo(&distance, reachCylinder);
      const bool drop = !(distance < 0.0001f) || (peerCheck && !world->finishArts->isParticipant(asChrConst(c)));
      if (drop) {
        for (int32_t j = i; j + 1 < count; ++j)
          list[j] = list[j + 1];
        --count;
      }
    }
  }
  uint32_t* masks = m_hitPartMasks;
  for (int32_t i = 0; i < count; ++i)
    masks[i] = hitHittableMask(list[i], window) & partFilter;

  const float4 pos = getPosition();
  const float4 d = vecSub(pos, getPrevPosition());
  const float moveYaw = fastAtan2f(d.x, d.z);
  const float facing = getAngle();
  float step = 0.0f;
  switch (window->shapeKind) {
    case kHitShapeBox:
      step = (hitDegToRad(window->s7) + facing - moveYaw) > 0.01f ? window->s6 : window->s5;
      break;
    case kHitShapeFan:
      step = window->s5;
      break;
    case kHitShapeRing:
      step = window->s6;
      break;
    default:
      return;
  }
  const float heightStep = window->s1 - window->s2;
  int32_t n = 1;
  if (window->anchorAngle == kHitAnchorFollow) {
    bool usesHeight = false;
    n = countHitSubSteps(d.x, d.y, d.z, step, heightStep, &usesHeight);
    if (usesHeight)
      step = heightStep;
  }

  CAtkObjBase** remaining = m_remaining;
  int32_t remainingCount = count;
  for (int32_t i = 0; i < count; ++i)
    remaining[i] = list[i];
  uint32_t remainingMasks[kHitCandidateMax];
  std::memcpy(remainingMasks, masks, sizeof(uint32_t) * static_cast<size_t>(count));
  if (n > 0)
    clearFrameBuffers();

  const uint8_t tagBefore = window->tag;
  for (int32_t k = 0; k < n; ++k) {
    int32_t stepCount = remainingCount;
    for (int32_t i = 0; i < stepCount; ++i) {
      list[i] = remaining[i];
      masks[i] = remainingMasks[i];
    }
    float4 shapePos{};
    float shapeYaw = 0.0f;
    placeHitShape(&shapePos, &shapeYaw, *window, related, window->selector, static_cast<float>(k) * step,
                  window->skillId);
    switch (window->shapeKind) {
      case kHitShapeBox:
        stepCount = queryChrsInStadium(list, stepCount, shapePos, shapeYaw, window->s5, window->s6,
                                       hitDegToRad(window->s7), window->s3, window->s4, 0.0f, window->s1, window->s2,
                                       ChrShapeMode::kCylinderParts, masks, this);
        break;
      case kHitShapeFan:
        stepCount = queryChrsInFan(list, stepCount, shapePos, shapeYaw, window->s5,
                                   hitDegToRad(static_cast<int32_t>(window->s6)), 0.0f, window->s1, window->s2,
                                   window->s4, hitDegToRad(static_cast<int32_t>(window->s3)), hitDegToRad(window->s7),
                                   ChrShapeMode::kCylinderParts, masks, this);
        break;
      default:
        stepCount = queryChrsInRing(list, stepCount, shapePos, shapeYaw, window->s5, window->s6, window->s3,
                                    hitDegToRad(static_cast<int32_t>(window->s4)), 0.0f, window->s1, window->s2,
                                    ChrShapeMode::kCylinderParts, masks, this);
        break;
    }
    if (forced != nullptr) {
      insertForcedCandidate(list, &stepCount, maxCount, forced, masks, window, partFilter);
      forced = nullptr;
    }
    onHitShapePlaced(shapePos);
    hitCandidates(window, list, stepCount, related, masks, probe);
    // A target mode 0 or 1 window ends at its first hit.
    if (window->armedTag < 0 || window->tag != tagBefore || window->shapeKind == 0)
      break;
    for (int32_t r = remainingCount - 1; r >= 0; --r) {
      bool hit = false;
      for (int32_t i = 0; i < stepCount && !hit; ++i)
        hit = list[i] == remaining[r];
      if (!hit)
        continue;
      for (int32_t j = r; j + 1 < remainingCount; ++j)
        remaining[j] = remaining[j + 1];
      --remainingCount;
    }
    for (int32_t i = 0; i < remainingCount; ++i)
      remainingMasks[i] = hitHittableMask(remaining[i], window) & partFilter;
    if (remainingCount == 0)
      break;
  }
}

void CAtkObjBase::insertForcedCandidate(CAtkObjBase** list, int32_t* count, int32_t maxCount, CAtkObjBase* forced,
                                        uint32_t* masks, const ATTACK_HIT_DATA* window, uint32_t partFilter) {
  useHitState();
  int32_t n = *count;
  if (n >= maxCount)
    n = maxCount - 1;
  for (int32_t i = n; i > 0; --i) {
    list[i] = list[i - 1];
    masks[i] = masks[i - 1];
  }
  list[0] = forced;
  masks[0] = hitHittableMask(forced, window) & partFilter;
  *count = n + 1;
}

void CAtkObjBase::hitCandidates(ATTACK_HIT_DATA* window, CAtkObjBase** list, int32_t count, CAtkObjBase* related,
                                uint32_t* masks, HIT_PROBE* probe) {
  useHitState();
  const CAtkObjBase* pairChr = nullptr;
  int32_t pairGroup = -1;
  CAtkObjBase* target = getTargetForHit();
  if (target != nullptr) {
    CChrBase* parent = hitLiveParent(target);
    if (parent != nullptr) {
      pairChr = asAtk(parent);
      pairGroup = hitLinkIndex(target) + 1;
    } else {
      pairChr = target;
      pairGroup = 0;
    }
  }
  const float4 a = getPosition();
  const float contactHeight = hitContactHeight();
  CColCylinder cylinders[32];
  for (int32_t i = 0; i < count; ++i) {
    CAtkObjBase* candidate = list[i];
    CChrBase* chr = asChr(candidate);
    if (chr == nullptr)
      continue;
    CHitPartOrder order;
    const int32_t partCount = hitPartCount(chr);
    const bool linked = hitLiveParent(candidate) != nullptr && hitLinkedPartFlag(chr);
    // hitBodyCylinder with the posture looked up once per candidate.
    const CChrAttachPosture* posture = chr->posture.recordCount() > 0 ? &chr->posture : nullptr;
    for (int32_t k = 0; k < 32; ++k) {
      if ((masks[i] & (1u << k)) == 0)
        continue;
      CColCylinder cylinder;
      if (posture == nullptr)
        hitBodyCylinder(chr, &cylinder, k);
      else if (!posture->getCylinder(&cylinder, static_cast<uint32_t>(k)))
        hitBodyCylinder(chr, &cylinder, k);  // the zero cylinder at the position
      const float cx = cylinder.base.x - a.x;
      const float cy = cylinder.base.y + cylinder.height * 0.5f - a.y;
      const float cz = cylinder.base.z - a.z;
      const int32_t group = k < partCount ? hitPartGroup(chr, k) : 0;
      int32_t relation = 2;
      if (candidate == pairChr && group == pairGroup)
        relation = 0;
      else if (linked)
        relation = 1;
      cylinders[k] = cylinder;
      order.add(HIT_PART_ENTRY{cx * cx + cy * cy + cz * cz, relation, k, group});
    }
    // The parts in sortHitPartEntries' order, skipping parts out of the mask
    // and groups already hit.
    uint32_t used = 0;
    while (const HIT_PART_ENTRY* next = order.next(masks[i], used)) {
      const HIT_PART_ENTRY& entry = *next;
      used |= 1u << entry.group;
      float4 contact{};
      if (entry.part < partCount)
        contact = contactOnCylinder(cylinders[entry.part], a, contactHeight);
      else
        contact = chr->getPosition();
      applyHitToChr(this, window, chr, contact, entry.group, &used, related, probe);
      if (window->targetMode == 0 || window->targetMode == 1) {
        resetAttackHitData(window);
        return;
      }
    }
  }
}
