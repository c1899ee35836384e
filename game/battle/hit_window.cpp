// Hit windows: opening, amendments, phase-1 upkeep, phase-5 processing with
// the probe passes, hit-set upkeep and shape placement. Collection and the
// part order live in hit_collect.cpp.
#include "game/battle/hit_window.h"

#include <cmath>

#include "game/battle/atk_obj_base.h"
#include "game/battle/damage_info.h"
#include "game/battle/hit_skill.h"
#include "system/math/math_helpers.h"

namespace {

// The anchor of a shape whose selector has bit 0: the related character when
// the selector was understood, else the object itself when it is a
// character, else the related one.
void placeAnchor(CAtkObjBase* object, ATTACK_HIT_DATA* shape, uint32_t selector, bool understood,
                 CAtkObjBase* related) {
  shape->anchorAngle = kHitAnchorFollow;
  if ((selector & 1u) == 0)
    return;
  CAtkObjBase* from = understood ? related : (object->isCharacter() ? object : related);
  if (from == nullptr)
    return;
  const float4 p = from->getPosition();
  shape->anchor[0] = p.x;
  shape->anchor[1] = p.y;
  shape->anchor[2] = p.z;
  shape->anchorAngle = from->getAngle();
}

// The opening the three fillers share: false when the selector is understood
// but names nobody.
bool openShape(CAtkObjBase* object, uint32_t selector, bool* understood, CAtkObjBase** related) {
  *related = nullptr;
  *understood = object->getRelatedChrForHit(static_cast<uint8_t>(selector), related, false);
  return !(*understood && *related == nullptr);
}

float revised(const CAtkObjBase* object, const ATTACK_HIT_DATA* shape, float value) {
  return object->isActionRestricted() ? object->calcSkillValue(value, shape->skillId) : value;
}

float4 offsetXZ(const float4& p, float yaw, float x, float z) {
  const float s = std::sin(yaw), c = std::cos(yaw);
  return float4{p.x + x * c + z * s, p.y, p.z - x * s + z * c, p.w};
}

} // namespace

bool setHitShapeBox(CAtkObjBase* object, ATTACK_HIT_DATA* shape, float side, float forward, float length,
                    float width, int32_t yawOffset, float top, float bottom, uint32_t selector) {
  bool understood = false;
  CAtkObjBase* related = nullptr;
  if (!openShape(object, selector, &understood, &related))
    return false;
  const float s = object->getScale();
  shape->s1 = top * s;
  shape->s2 = bottom * s;
  shape->s3 = side * s;
  shape->s4 = forward * s;
  shape->s5 = (selector & 4u) != 0 ? length : length * s;
  shape->s6 = revised(object, shape, width) * s;
  shape->s7 = yawOffset;
  shape->shapeByte = static_cast<uint8_t>((selector >> 3) & 1u);
  placeAnchor(object, shape, selector, understood, related);
  return true;
}

bool setHitShapeFan(CAtkObjBase* object, ATTACK_HIT_DATA* shape, int32_t centreYaw, float centreDistance,
                    float radius, int32_t opening, float top, float bottom, int32_t yawOffset, uint32_t selector) {
  bool understood = false;
  CAtkObjBase* related = nullptr;
  if (!openShape(object, selector, &understood, &related))
    return false;
  const float s = object->getScale();
  shape->s1 = top * s;
  shape->s2 = bottom * s;
  shape->s3 = static_cast<float>(centreYaw);
  shape->s4 = centreDistance * s;
  shape->s5 = revised(object, shape, radius) * s;
  shape->s6 = static_cast<float>(opening);
  shape->s7 = yawOffset;
  placeAnchor(object, shape, selector, understood, related);
  return true;
}

bool setHitShapeRing(CAtkObjBase* object, ATTACK_HIT_DATA* shape, float centreDistance, int32_t centreYaw,
                     float outer, float inner, float top, float bottom, uint32_t selector) {
  bool understood = false;
  CAtkObjBase* related = nullptr;
  if (!openShape(object, selector, &understood, &related))
    return false;
  const float s = object->getScale();
  shape->s1 = top * s;
  shape->s2 = bottom * s;
  shape->s3 = centreDistance * s;
  shape->s4 = static_cast<float>(centreYaw);
  shape->s5 = revised(object, shape, outer) * s;
  shape->s6 = inner * s;
  placeAnchor(object, shape, selector, understood, related);
  return true;
}

bool CAtkObjBase::setupHitData(ATTACK_HIT_DATA* window, int32_t tag, int32_t wordB, int32_t wordA,
                               int32_t attachPoint, int32_t frames) {
  useHitState();
  HIT_SKILL skill;
  findHitSkill(static_cast<uint16_t>(getHeldItemId()), &skill);
  if (tag < 0 || tag >= skill.hitCount)
    return false;
  window->wordA = static_cast<int16_t>(wordA);
  window->attachPoint = attachPoint;
  window->skillId = static_cast<uint16_t>(getHeldItemId());
  window->wordB = static_cast<int16_t>(wordB);
  window->tag = static_cast<uint8_t>(tag);
  window->time = static_cast<float>(frames);
  window->lastHit = (tag + 1 == skill.hitCount) ? 1 : 0;
  window->targetMode = skill.targetMode;
  return true;
}

bool CAtkObjBase::startHitWindow(const HIT_WINDOW_REQUEST& request) {
  useHitState();
  CAtkObjBase* related = nullptr;
  if (getRelatedChr(static_cast<uint8_t>(request.selector), &related, true) && related == nullptr)
    return true;
  ATTACK_HIT_DATA* window = nullptr;
  bool reused = false;
  for (ATTACK_HIT_DATA& w : m_hitData) {
    if (!(w.time > 0.0f) && w.pending == 0) {
      window = &w;
      break;
    }
  }
  if (window == nullptr) {
    for (ATTACK_HIT_DATA& w : m_hitData) {
      if (!(w.time > 0.0f)) {
        window = &w;
        reused = true;
        break;
      }
    }
  }
  if (window == nullptr)
    return false;
  if (reused) {
    // A pending window still holds its last skill, shape and marks: clear it
    // before the new set-up, so the new skill, tag and time stay.
    HIT_SKILL skill;
    findHitSkill(static_cast<uint16_t>(getHeldItemId()), &skill);
    if (request.tag < 0 || request.tag >= skill.hitCount)
      return false;
    resetHitData(window);
  }
  if (!setupHitData(window, request.tag, request.wordB, request.wordA, request.attachPoint, request.frames))
    return false;
  window->shapeKind = static_cast<uint8_t>(request.shapeKind);
  window->pending = 1;
  window->selector = static_cast<uint8_t>(request.selector & 0x12u);
  switch (request.shapeKind) {
    case kHitShapeBox:
      return setHitShapeBox(this, window, request.boxSide, request.boxForward, request.boxLength, request.boxWidth,
                            request.yawOffset, request.top, request.bottom, request.selector);
    case kHitShapeFan:
      return setHitShapeFan(this, window, request.yawOffset, request.centreDistance, request.fanRadius,
                            request.fanOpening, request.top, request.bottom, request.fanYawOffset, request.selector);
    case kHitShapeRing:
      return setHitShapeRing(this, window, request.centreDistance, request.ringCentreYaw, request.ringOuter,
                             request.ringInner, request.top, request.bottom, request.selector);
    default:
      return request.shapeKind != 0;
  }
}

bool CAtkObjBase::startHitWindowFan(int32_t tag, int32_t wordB, int32_t wordA, int32_t attachPoint, int32_t frames,
                                    int32_t centreYaw, float top, float bottom, uint32_t selector,
                                    float centreDistance, float radius, int32_t opening, int32_t yawOffset) {
  HIT_WINDOW_REQUEST request;
  request.shapeKind = kHitShapeFan;
  request.tag = tag;
  request.wordB = wordB;
  request.wordA = wordA;
  request.attachPoint = attachPoint;
  request.frames = frames;
  request.yawOffset = centreYaw;
  request.top = top;
  request.bottom = bottom;
  request.selector = selector;
  request.centreDistance = centreDistance;
  request.fanRadius = radius;
  request.fanOpening = opening;
  request.fanYawOffset = yawOffset;
  return startHitWindow(request);
}

bool CAtkObjBase::applyQueuedEffect(const HIT_EFFECT_ENTRY& entry) {
  useHitState();
  bool taken = false;
  for (ATTACK_HIT_DATA& w : m_hitData) {
    if (!w.isLive() || w.tag != entry.tag)
      continue;
    for (HIT_EFFECT_ENTRY& slot : w.effects) {
      if (slot.effectId < 0) {
        slot = entry;
        taken = true;
        break;
      }
    }
  }
  return taken;
}

bool CAtkObjBase::applyReactionAmend(const HIT_REACTION_AMEND& amend) {
  useHitState();
  bool matched = false;
  const uint8_t tag = static_cast<uint8_t>(amend.tagWord & 0xff);
  HIT_SKILL skill;
  const bool hasSkill = findHitSkill(static_cast<uint16_t>(getHeldItemId()), &skill);
  for (ATTACK_HIT_DATA& w : m_hitData) {
    if (!w.isLive() || w.tag != tag)
      continue;
    matched = true;
    for (int32_t i = 0; i < 4; ++i)
      w.reaction[i] = amend.reaction[i];
    w.armedTag = amend.tagWord;
    w.reactionExtras[0] = amend.targetMask;
    w.reactionExtras[1] = amend.spare;
    w.reactionExtras[2] = amend.extra1;
    w.reactionExtras[3] = amend.extra2;
    w.reactionExtra3 = amend.extra3;
    w.reactionFlag = static_cast<int16_t>(amend.flag);
    if (hasSkill) {
      w.targetMask = amend.targetMask;
      bool held = false;
      if ((amend.targetMask & 1u) != 0)
        held = hasCondition(219);
      else if ((amend.targetMask & 0x1eu) != 0)
        held = hasCondition(272);
      if (held)
        w.targetMode = 2;
    }
  }
  return matched;
}

bool CAtkObjBase::applyDirectionAmend(const HIT_DIRECTION_AMEND& amend) {
  useHitState();
  bool matched = false;
  for (ATTACK_HIT_DATA& w : m_hitData) {
    if (!w.isLive() || w.tag != static_cast<uint8_t>(amend.tag))
      continue;
    matched = true;
    for (int32_t i = 0; i < 4; ++i)
      w.direction[i] = amend.direction[i];
    w.directionKind = amend.kind;
    w.directionTag = amend.tag;
  }
  return matched;
}

void CAtkObjBase::updateHitWindows(float frameStep) {
  useHitState();
  for (HIT_EFFECT_ENTRY& entry : m_queuedEffects) {
    if (entry.effectId >= 0 && applyQueuedEffect(entry))
      resetHitEffectEntry(&entry);
  }
  if (m_queuedReaction.tagWord >= 0 && applyReactionAmend(m_queuedReaction))
    m_queuedReaction.tagWord = -1;
  if (m_queuedDirection.tag >= 0 && m_queuedDirection.kind <= 3 && applyDirectionAmend(m_queuedDirection))
    m_queuedDirection = HIT_DIRECTION_AMEND{};
  const float step = getCategoryTimeScale5() * frameStep;
  for (ATTACK_HIT_DATA& w : m_hitData) {
    if (!w.isLive())
      continue;
    w.time -= step;
    if (!(w.time > 0.0f) && w.pending == 0)
      resetHitData(&w);
  }
}

void CAtkObjBase::processHitWindows(float reach) {
  useHitState();
  for (ATTACK_HIT_DATA& w : m_hitData) {
    if (w.isLive())
      processHitWindow(&w, reach);
    w.pending = 0;
    if (!(w.time > 0.0f))
      resetHitData(&w);
  }
}

void CAtkObjBase::collectBlockHits(int32_t block, float reach) {
  if (block < 0 || block >= kHitWindowCount)
    return;
  useHitState();
  processHitWindow(&m_hitData[block], reach);
}

void CAtkObjBase::shiftHitSets(int32_t slot, bool insert) {
  useHitState();
  for (ATTACK_HIT_DATA& w : m_hitData) {
    if (w.isLive())
      w.hitSet = shiftHitSet(w.hitSet, slot, insert);
  }
}

void CAtkObjBase::placeHitShape(float4* position, float* yaw, const ATTACK_HIT_DATA& shape, CAtkObjBase* related,
                                uint8_t selector, float t, uint16_t skillId) {
  const CAtkObjBase* base = findShapeBase(skillId);
  const float4 bp = base->getPosition();
  const float4 back = vecNormalize3(vecSub(base->getPrevPosition(), bp));
  float4 p = vecAdd(bp, vecMulScalar(back, t));
  float y = base->getAngle();
  if (shape.attachPoint >= 0) {
    float4 out = p;
    base->getAttachPointPosition(&out, shape.attachPoint, vecSub(p, bp));
    p = out;
  }
  if ((selector & 0x12u) == 0) {
    if (shape.anchorAngle != kHitAnchorFollow) {
      p.x = shape.anchor[0];
      p.y = shape.anchor[1];
      p.z = shape.anchor[2];
      y = shape.anchorAngle;
    }
  } else if (related != nullptr) {
    const float4 rp = related->getPosition();
    const float4 rback = vecMulScalar(vecNormalize3(vecSub(related->getPrevPosition(), rp)), t);
    y = related->getAngle();
    if (shape.attachPoint < 0) {
      p = vecAdd(related->getTargetPointPosition(), rback);
    } else {
      const float4 moved = vecAdd(rp, rback);
      float4 out = moved;
      related->getAttachPointPosition(&out, shape.attachPoint, vecSub(moved, rp));
      p = out;
    }
  }
  *position = p;
  *yaw = y;
}

void CAtkObjBase::computeHitOrigin(float4* out, const ATTACK_HIT_DATA& window, const float4& fallback,
                                   CAtkObjBase* related) {
  float4 p{};
  float y = 0.0f;
  placeHitShape(&p, &y, window, related, window.selector, 0.0f, window.skillId);
  float4 o = fallback;
  switch (window.shapeKind) {
    case kHitShapeBox: {
      const float4 centre = offsetXZ(p, y, window.s3, window.s4);
      const float4 far = offsetXZ(centre, y + hitDegToRad(window.s7), 0.0f, window.s5);
      o.x = (centre.x + far.x) * 0.5f;
      o.z = (centre.z + far.z) * 0.5f;
      break;
    }
    case kHitShapeFan: {
      const float4 c = offsetXZ(p, y + hitDegToRad(static_cast<int32_t>(window.s3)), 0.0f, window.s4);
      o.x = c.x;
      o.z = c.z;
      break;
    }
    case kHitShapeRing: {
      const float4 c = offsetXZ(p, y + hitDegToRad(static_cast<int32_t>(window.s4)), 0.0f, window.s3);
      o.x = c.x;
      o.z = c.z;
      break;
    }
    default:
      *out = fallback;
      return;
  }
  // The shape's mid height as stored, not added to the position's height.
  o.y = (window.s1 + window.s2) * 0.5f;
  *out = o;
}
