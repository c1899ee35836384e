// Body cylinders, the enclosing collision shapes and the push-out between
// characters.
//
// The push-out runs in every character's map-collision job at once: it reads
// the other characters' position and movedPosition (which no job of that
// phase writes) and writes only this character's resolvedPosition, its
// pushed timers and handle and its schedule status.
#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>

#include "game/battle/battle_clock.h"
#include "game/battle/col_shapes.h"
#include "game/battle/skill_data.h"
#include "game/character/chr_base.h"
#include "game/character/chr_list.h"
#include "game/character/chr_manager.h"
#include "game/present/time_rate.h"

namespace {

constexpr float kTimerEpsilon = 0.0001f;
constexpr float kPushedTimerStart = 4.0f;
constexpr float kPushedTimeCap = 1800.0f;
constexpr float kScheduleYieldFrames = 180.0f;
constexpr int32_t kAttackedKindPushLock = 35;

// The status is in the state, or a reservation of it is pending.
template <class Status>
bool inOrReserved(const Status* s, uint8_t state) {
  return s != nullptr && (s->current.state == state || s->reserved.state == state);
}

// Main status down (state 7), mimic in state 1: such characters take no part
// in the push-out, as pusher or as pushed.
bool isOutOfPush(const CChrBase& chr) {
  return inOrReserved(chr.getMainStatusObject(), 7) || inOrReserved(chr.mimicStatus, 1);
}

// The ladder holds the character: climbing (2, 3), mounting (1 below 6) or
// leaving (0 above 3).
bool isHeldByLadder(const CChrBase& chr) {
  const auto& s = chr.ladderStatus.current;
  return s.state == 2 || s.state == 3 || (s.state == 1 && s.subState < 6) || (s.state == 0 && s.subState > 3);
}

bool isLinkedTo(const CChrBase& chr, const CChrBase* other) {
  return other != nullptr && (chr.linkHandle.get() == other || other->linkHandle.get() == &chr);
}

// Where own (radius ro at ox, oz) stops overlapping other (radius rc at cx,
// cz): on the line of the centres, ro + rc from the other's centre. Equal
// centres part along x, the lower key toward -x, so two equal characters
// never pick the same side.
void separationPoint(const CColCylinder& own, const CColCylinder& other, bool lowerKey, float* x, float* z) {
  float dx = own.base.x - other.base.x, dz = own.base.z - other.base.z;
  float d = std::sqrt(dx * dx + dz * dz);
  if (!(d > 0.0f)) {
    dx = lowerKey ? -1.0f : 1.0f;
    dz = 0.0f;
    d = 1.0f;
  }
  const float reach = own.radius + other.radius;
  *x = other.base.x + dx / d * reach;
  *z = other.base.z + dz / d * reach;
}

// Box against box, bounds included (the box test of the shapes, inline: the
// candidate loop runs it for every pair first).
inline bool boxesOverlap(const CColBox& a, const CColBox& b) {
  return a.valid && b.valid && a.minCorner.x <= b.maxCorner.x && b.minCorner.x <= a.maxCorner.x &&
         a.minCorner.y <= b.maxCorner.y && b.minCorner.y <= a.maxCorner.y && a.minCorner.z <= b.maxCorner.z &&
         b.minCorner.z <= a.maxCorner.z;
}

} // namespace

// ---- Cylinders

namespace {
void defaultCylinder(const CChrBase& chr, const float4& at, bool leap, CColCylinder* out) {
  out->valid = 1;
  out->base = at;
  out->radius = chr.isHumanModel() ? CChrBase::kHumanBodyRadius : chr.modelBodyRadius;
  out->height = CChrBase::kBodyHeight;
  // While it leaps the body reaches down to the ground beneath it.
  if (leap && chr.leapMode != 0 && chr.groundHeight < out->base.y) {
    out->height += out->base.y - chr.groundHeight;
    out->base.y = chr.groundHeight;
  }
}

// The body swept from one position to another (the leap extension at both
// ends), as a cylinder swept in XZ.
void sweptBody(const CChrBase& chr, const float4& from, const float4& to, CColAacSv* out) {
  CColCylinder a, b;
  defaultCylinder(chr, from, true, &a);
  defaultCylinder(chr, to, true, &b);
  out->valid = 1;
  out->start = a.base;
  out->end = b.base;
  out->radius = a.radius;
  out->height = std::max(a.height, b.height);
}
} // namespace

void CChrBase::getMoveCylinder(int32_t, CColCylinder* out) const { defaultCylinder(*this, movedPosition, true, out); }

void CChrBase::getCollisionPosCylinder(int32_t, CColCylinder* out) const {
  defaultCylinder(*this, resolvedPosition, true, out);
}

void CChrBase::getPositionCylinder(int32_t, CColCylinder* out) const { defaultCylinder(*this, position, false, out); }

void CChrBase::getBodyCylinder(int32_t, CColCylinder* out) const { defaultCylinder(*this, movedPosition, false, out); }

void CChrBase::shiftCollisionPosition(const float4& point, int32_t) {
  // The working height is the map step's: a leaping body's cylinder base
  // lies on the ground, and the character must not drop to it.
  resolvedPosition.x = point.x;
  resolvedPosition.z = point.z;
  resolvedPosition.w = point.w;
}

void CChrBase::rebuildCollisionShapes() {
  CColCylinder moved;
  getMoveCylinder(0, &moved);
  collisionBox.valid = 0;
  collisionCylinder.valid = 0;
  thirdCylinder.valid = 0;
  if (isHumanModel()) {
    // The box and the cylinder cover this frame's step: from the body at
    // position to the body at movedPosition.
    CColCylinder at;
    getPositionCylinder(0, &at);
    boxFromCylinder(&collisionBox, at);
    boxFromCylinder(&collisionBox, moved);
    mergeCylinder(&collisionCylinder, at, false);
    mergeCylinder(&collisionCylinder, moved, false);
    thirdCylinder = collisionCylinder;
    return;
  }
  for (int32_t shape = 0; shape < getBodyShapeCount(); ++shape) {
    getMoveCylinder(shape, &moved);
    boxFromCylinder(&collisionBox, moved);
    mergeCylinder(&collisionCylinder, moved, false);
    mergeCylinder(&thirdCylinder, moved, true);
  }
}

// ---- Classes, box test, the pushed record

int32_t CChrBase::getPushClass() const {
  if ((attacked.hasAttacker() && getAttackedState() == kAttackedKindPushLock) || spawnPushLock != 0 ||
      (scheduleStatus != nullptr && scheduleStatus->yieldTimer >= kTimerEpsilon))
    return kPushClassLocked;
  int32_t c = setting != nullptr ? pushClassBase : 0;
  if (getSideRelation(0) != 1)
    c = std::min(c + 1, 10);
  return c;
}

bool CChrBase::overlapsCollisionBox(const CChrBase& other) const {
  // The other's box would grow by its reach vector, which is zero for characters.
  const CColBox box = other.collisionBox;
  return boxesOverlap(collisionBox, box);
}

void CChrBase::onPushedBy(const CChrBase* pusher) {
  pushedTimer = kPushedTimerStart;
  if (pushedBy.get() != pusher || pusher == nullptr)
    pushedTimeSame = 0.0f;
  if (pusher != nullptr)
    pushedBy = pusher->selfHandle;
  else
    pushedBy.clear();
  if (pusher == nullptr)
    return;
  // A scheduled NPC on its way steps aside for a higher-priority mover.
  CChrStatusSchedule* schedule = scheduleStatus;
  if (schedule != nullptr && schedule->isActive() && isMoveRequested() && pusher->isMoveRequested() &&
      priorityWord < pusher->priorityWord && (getSideRelation(0) == 1 || !isRemote())) {
    schedule->yieldTimer = kScheduleYieldFrames;
    requestMoveState(0);
    collisionFlags = static_cast<uint8_t>(collisionFlags & ~(1u | kCollisionFlagPush));
    schedule->yielding = 1;
  }
}

// ---- Push-out

bool CChrBase::pushOutOfCharacters() {
  if (getWorldTimeRate(0x40u) <= 0.0f)
    return false;

  const float step = battleFrameStep() * getTimeScaleB13();
  if (pushedTimer >= kTimerEpsilon) {
    pushedTimeAny = std::min(pushedTimeAny + step, kPushedTimeCap);
    pushedTimeSame = std::min(pushedTimeSame + step, kPushedTimeCap);
  } else {
    pushedTimeAny = 0.0f;
    pushedTimeSame = 0.0f;
  }
  pushedTimer -= step;
  if (pushedTimer < kTimerEpsilon) {
    pushedTimer = 0.0f;
    pushedBy.clear();
  }

  if (m_manager == nullptr || isOutOfPush(*this) || (setting != nullptr && setting->kind() > 252) ||
      (collisionFlags & kCollisionFlagPush) == 0 || isHeldByLadder(*this))
    return false;

#ifndef NDEBUG
  // Only resolvedPosition moves here (the other jobs read the two others).
  const float4 keptPosition = position, keptMoved = movedPosition;
#endif

  // Candidates: the manager's range of this key flag, actionable and not
  // linked to this character (into the scratch array), then the local ones:
  // taking part, not down, not kept apart by control or side. The list never
  // holds more characters than the scratch array, so the box pre-test can
  // come first: it drops most pairs before any status query.
  static_assert(CChrManagerCm::kMaxChrs <= kHitCandidateMax);
  const std::vector<CChrBase*>& all = m_manager->chrs();
  const auto range = equalRangeChrsByFlag(all.data(), static_cast<int32_t>(all.size()), isKeyFlagSet());
  const bool ownLocalSide = getSideRelation(0) == 1;
  const CChrBase* player = m_manager->getPlayer();
  const bool ownProwl = isProwlEnabled();
  const CChrBase* local[kPushCandidateMax];
  int32_t survivors = 0;
  int32_t localCount = 0;
  for (int32_t i = range.first; i < range.second && localCount < kPushCandidateMax; ++i) {
    CChrBase* a = all[static_cast<size_t>(i)];
    if (a == nullptr || a == this || !overlapsCollisionBox(*a) || (a->collisionFlags & kCollisionFlagPush) == 0)
      continue;
    if (!a->isActionable() || isLinkedTo(*this, a))
      continue;
    pushScratch[survivors++] = a;
    if (ownProwl && a->isProwlEnabled())
      continue;
    if (isOutOfPush(*a))
      continue;
    if (ownLocalSide && (a == player || a->isRemote()))
      continue;
    if (a->getSideRelation(0) == 1 && (this == player || isRemote()))
      continue;
    if (compareChrSides(this, a) == 1 &&
        (noAllyPush != 0 || a->noAllyPush != 0 || charaId == 21600 || charaId == 21601 ||
         (setting != nullptr && setting->kind() == 119)))
      continue;
    local[localCount++] = a;
  }
  if (survivors == 0)
    return false;

  // Each overlap spends one unit of the budget (shared by both passes); the
  // scan then starts over, skipping only the (candidate, shape, shape) just
  // handled.
  int32_t budget = kPushBudget;
  const CChrBase* pusher = nullptr;
  int32_t skipCandidate = -1, skipShape = -1, skipOwnShape = -1;
  bool found = false;
  const auto record = [&](const CChrBase* a, int32_t c, int32_t k, int32_t l) {
    if (pusher == nullptr || pusher != pushedBy.get())
      pusher = a;
    found = true;
    --budget;
    skipCandidate = c;
    skipShape = k;
    skipOwnShape = l;
  };

  // Swept pass, for a body that moves fast through a skill or while aiming:
  // the own step from position to resolvedPosition against the other's from
  // position to movedPosition; the own end stops where the two first touch.
  const int32_t actionSkillId = isPlayingSkillAction() ? getActionSkillId() : 0;
  const SKILL_DATA* actionSkill = actionSkillId != 0 ? findSkillData(static_cast<uint32_t>(actionSkillId)) : nullptr;
  const bool swept = (actionSkill != nullptr && (actionSkill->flags() & 0x4000u) != 0) ||
                     aimingStatus.isActiveOrReserved(true);
  bool restart = swept;
  while (restart && budget > 0) {
    restart = false;
    for (int32_t c = 0; c < localCount && !restart; ++c) {
      const CChrBase* a = local[c];
      if (!a->isActionable() || !(a->scale > 0.0f))
        continue;
      for (int32_t k = 0; k < a->getBodyShapeCount() && !restart; ++k) {
        for (int32_t l = 0; l < getBodyShapeCount() && !restart; ++l) {
          if (c == skipCandidate && k == skipShape && l == skipOwnShape)
            continue;
          CColAacSv own, other;
          sweptBody(*this, position, resolvedPosition, &own);
          sweptBody(*a, a->position, a->movedPosition, &other);
          if (!own.intersect(nullptr, other))
            continue;
          const float a0[2] = {own.start.x, own.start.z}, a1[2] = {own.end.x, own.end.z};
          const float b0[2] = {other.start.x, other.start.z}, b1[2] = {other.end.x, other.end.z};
          float t = 0.0f;
          if (sweptCircleTest(a0, a1, own.radius, b0, b1, other.radius, &t)) {
            t = std::clamp(t, 0.0f, 1.0f);
            float4 to = resolvedPosition;
            to.x = own.start.x + (own.end.x - own.start.x) * t;
            to.z = own.start.z + (own.end.z - own.start.z) * t;
            shiftCollisionPosition(to, l);
          }
          record(a, c, k, l);
          restart = true;
        }
      }
    }
  }

  // Static pass: the body at resolvedPosition against the other's at
  // movedPosition. The lower class steps fully aside, equal classes half
  // each; a held character records the pusher but stays.
  const int32_t ownClass = getPushClass();
  restart = true;
  while (restart && budget > 0) {
    restart = false;
    for (int32_t c = 0; c < localCount && !restart; ++c) {
      const CChrBase* a = local[c];
      for (int32_t k = 0; k < a->getBodyShapeCount() && !restart; ++k) {
        for (int32_t l = 0; l < getBodyShapeCount() && !restart; ++l) {
          if (c == skipCandidate && k == skipShape && l == skipOwnShape)
            continue;
          CColCylinder own, other;
          getCollisionPosCylinder(l, &own);
          a->getMoveCylinder(k, &other);
          if (!own.intersect(nullptr, other))
            continue;
          const int32_t otherClass = a->getPushClass();
          const float weight = ownClass == otherClass ? 0.5f : 1.0f;
          if (ownClass <= otherClass && eventControlCount == 0 && collisionHoldTimer < kTimerEpsilon) {
            float sx = 0.0f, sz = 0.0f;
            separationPoint(own, other, getKey() < a->getKey(), &sx, &sz);
            float4 to = own.base;
            to.x = own.base.x + (sx - own.base.x) * weight;
            to.z = own.base.z + (sz - own.base.z) * weight;
            shiftCollisionPosition(to, l);
          }
          record(a, c, k, l);
          restart = true;
        }
      }
    }
  }

#ifndef NDEBUG
  assert(std::memcmp(&position, &keptPosition, sizeof position) == 0 &&
         std::memcmp(&movedPosition, &keptMoved, sizeof movedPosition) == 0);
#endif
  if (!found)
    return false;
  onPushedBy(pusher);
  return true;
}
