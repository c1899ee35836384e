// Body cylinders, the enclosing collision shapes and the push-out between
// characters.
//
// The push-out runs in every character's map-collision job at once: it reads
// the other characters' position and movedPosition (which no job of that
// phase writes) and writes only this character's resolvedPosition, the
// second points of its posture 1, its pushed timers and handle and its
// schedule status. The only members of its own that the other jobs read and
// it may write (a yielding NPC's push bit and yield timer) are accessed as
// relaxed atomics.
#include <algorithm>
#include <bit>
#include <cassert>
#include <cmath>
#include <cstring>
#include <new>

#include "game/battle/battle_clock.h"
#include "game/battle/col_shapes.h"
#include "game/battle/skill_data.h"
#include "game/character/chr_base.h"
#include "game/character/chr_list.h"
#include "game/character/chr_controller.h"
#include "game/character/chr_game_view.h"
#include "game/character/chr_manager.h"
#include "game/map/physics_objects.h"
#include "game/present/time_rate.h"
#include "game/techrec/tr_playback.h"

namespace {

constexpr float kTimerEpsilon = 0.0001f;
constexpr float kPushedTimerStart = 4.0f;
constexpr float kPushedTimeCap = 1800.0f;
constexpr float kScheduleYieldFrames = 180.0f;
constexpr int32_t kAttackedKindPushLock = 35;
constexpr int32_t kFarDistanceLevel = 3;
constexpr int32_t kPlaybackDrivesBody = 4;
constexpr int32_t kClassUnknown = -1;

// Written by a character's own phase-3 job while the others' jobs read them.
template <class T>
T loadRelaxed(const T& v) {
  T out;
  __atomic_load(&v, &out, __ATOMIC_RELAXED);
  return out;
}
template <class T>
void storeRelaxed(T& v, T value) {
  __atomic_store(&v, &value, __ATOMIC_RELAXED);
}

// The status is in the state, or a reservation of it is pending.
template <class Status>
bool inOrReserved(const Status* s, uint8_t state) {
  return s != nullptr && s->isInOrReserved(state);
}

// The command-move status holds the character (state 2, sub-state 11, now
// or reserved, and its hold test), or carries it (its ride test).
bool isHeldByCommand(const CChrBase& chr) {
  const CChrStatusCmdMove* s = chr.cmdMoveStatus;
  if (s == nullptr)
    return false;
  const bool held = ((s->current.state == 2 && s->current.subState == 11) ||
                     (s->reserved.state == 2 && s->reserved.subState == 11)) &&
                    s->holdTest();
  return held || s->rideTest();
}

// The ladder holds the character: climbing (2, 3), mounting (1 below 6) or
// leaving (0 above 3).
bool isHeldByLadder(const CChrBase& chr) {
  const auto& s = chr.ladderStatus.current;
  return s.state == 2 || s.state == 3 || (s.state == 1 && s.subState < 6) || (s.state == 0 && s.subState > 3);
}

// The character acts in the allied skill that runs.
bool isInAlliedSkill(const CChrBase& chr) {
  const CChrGameView& view = chrGameView();
  if (!view.alliedSkillActive)
    return false;
  if (view.alliedInitiator.get() == &chr)
    return true;
  for (const ChrHandle& h : view.alliedParticipants)
    if (h.get() == &chr)
      return true;
  return false;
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
  const float stretch = (own.radius + other.radius) / d;
  *x = other.base.x + dx * stretch;
  *z = other.base.z + dz * stretch;
}

// Box against box, bounds included (the box test of the shapes, inline: the
// candidate loop runs it for every pair first).
inline bool boxesOverlap(const CColBox& a, const CColBox& b) {
  return a.valid && b.valid && a.minCorner.x <= b.maxCorner.x && b.minCorner.x <= a.maxCorner.x &&
         a.minCorner.y <= b.maxCorner.y && b.minCorner.y <= a.maxCorner.y && a.minCorner.z <= b.maxCorner.z &&
         b.minCorner.z <= a.maxCorner.z;
}

// The cylinder test of the shapes (vertical ranges touch, circles touch), inline.
inline bool cylindersOverlap(const CColCylinder& a, const CColCylinder& b) {
  if (!a.valid || !b.valid || a.base.y > b.base.y + b.height || b.base.y > a.base.y + a.height)
    return false;
  const float dx = b.base.x - a.base.x, dz = b.base.z - a.base.z;
  const float sum = a.radius + b.radius;
  return dx * dx + dz * dz <= sum * sum;
}

} // namespace

// ---- Cylinders

namespace {
const CChrAttachPosture* engagedPosture(const CChrAttachPosture& p) {
  return p.recordCount() > 0 && p.stateCount() > 0 ? &p : nullptr;
}

void leapExtension(const CChrBase& chr, CColCylinder* out) {
  // While it leaps the body reaches down to the ground beneath it.
  if (chr.leapMode != 0 && chr.groundHeight < out->base.y) {
    out->height += out->base.y - chr.groundHeight;
    out->base.y = chr.groundHeight;
  }
}

void defaultCylinder(float radius, const float4& at, CColCylinder* out) {
  out->valid = 1;
  out->base = at;
  out->radius = radius;
  out->height = CChrBase::kBodyHeight;
}

float defaultRadius(const CChrBase& chr) { return chr.isHumanModel() ? CChrBase::kHumanBodyRadius : chr.modelBodyRadius; }

bool validShape(const CChrAttachPosture* p, int32_t shape) {
  return p != nullptr && shape >= 0 && static_cast<uint32_t>(shape) < p->recordCount();
}
} // namespace

const CChrAttachPosture* CChrBase::getPushPosture() const { return engagedPosture(extraPostures[0]); }

const CChrAttachPosture* CChrBase::getBodyPosture() const {
  if (attachPostureIndex == 0)
    return engagedPosture(posture);
  return attachPostureIndex <= kExtraPostures ? engagedPosture(extraPostures[attachPostureIndex - 1]) : nullptr;
}

int32_t CChrBase::getBodyShapeCount() const {
  const CChrAttachPosture* p = getBodyPosture();
  return p != nullptr ? static_cast<int32_t>(p->recordCount()) : 1;
}

int32_t CChrBase::getPushShapeCount() const {
  const CChrAttachPosture* p = getPushPosture();
  return p != nullptr ? static_cast<int32_t>(p->recordCount()) : 1;
}

void CChrBase::getMoveCylinder(int32_t shape, CColCylinder* out) const {
  const CChrAttachPosture* p = getPushPosture();
  if (!validShape(p, shape) || !p->getCylinder(out, static_cast<uint32_t>(shape)))
    defaultCylinder(defaultRadius(*this), movedPosition, out);
  leapExtension(*this, out);
}

void CChrBase::getCollisionPosCylinder(int32_t shape, CColCylinder* out) const {
  const CChrAttachPosture* p = getPushPosture();
  if (!validShape(p, shape) || !p->getSecondCylinder(out, static_cast<uint32_t>(shape)))
    defaultCylinder(defaultRadius(*this), resolvedPosition, out);
  leapExtension(*this, out);
}

bool CChrBase::collisionBodyContains(const CColCylinder& probe) const {
  if (getPushPosture() == nullptr) {
    // The one default cylinder at resolvedPosition (CColCylinder::contains on it).
    if (probe.valid == 0)
      return false;
    const float dx = probe.base.x - resolvedPosition.x, dz = probe.base.z - resolvedPosition.z;
    const float reach = dx * dx + dz * dz + probe.radius * probe.radius;
    // Out of reach of either default radius: no need to ask which one applies.
    if (reach > kHumanBodyRadius * kHumanBodyRadius && reach > modelBodyRadius * modelBodyRadius)
      return false;
    const float r = defaultRadius(*this);
    return r * r >= reach;
  }
  const int32_t shapes = getPushShapeCount();
  for (int32_t i = 0; i < shapes; ++i) {
    CColCylinder body;
    getCollisionPosCylinder(i, &body);
    if (body.contains(nullptr, probe))
      return true;
  }
  return false;
}

void CChrBase::getPositionCylinder(int32_t shape, CColCylinder* out) const {
  const CChrAttachPosture* p = getPushPosture();
  if (!validShape(p, shape) || !p->getPreviousCylinder(out, static_cast<uint32_t>(shape)))
    defaultCylinder(defaultRadius(*this), position, out);
}

void CChrBase::getBodyCylinder(int32_t shape, CColCylinder* out) const {
  const CChrAttachPosture* p = getBodyPosture();
  if (!validShape(p, shape) || !p->getCylinder(out, static_cast<uint32_t>(shape)))
    defaultCylinder(defaultRadius(*this), movedPosition, out);
}

void CChrBase::shiftCollisionPosition(const float4& point, int32_t shape) {
  // The push moves the body across the ground only: the working height is
  // the map step's (a leaping body's cylinder base lies on the ground, and
  // the character must not drop to it).
  // A running path move carries the shift in its acceleration, so the path
  // continues from where the push left the body.
  const auto carryIntoPath = [this](const float4& delta) {
    if (chrMoveTarget.kind == CChrMoveTarget::kKindNone)
      return;
    float4& a = chrMoveTarget.acceleration;
    a.x += delta.x;
    a.z += delta.z;
    a.w += delta.w;
    a.y = 0.0f;
  };
  if (getPushPosture() == nullptr) {
    carryIntoPath(float4{point.x - resolvedPosition.x, 0.0f, point.z - resolvedPosition.z,
                         point.w - resolvedPosition.w});
    resolvedPosition.x = point.x;
    resolvedPosition.z = point.z;
    resolvedPosition.w = point.w;
    return;
  }
  CColCylinder at;
  getCollisionPosCylinder(shape, &at);
  const float4 delta{point.x - at.base.x, 0.0f, point.z - at.base.z, point.w - at.base.w};
  resolvedPosition.x += delta.x;
  resolvedPosition.z += delta.z;
  resolvedPosition.w += delta.w;
  carryIntoPath(delta);
  // An index past the parts moves resolvedPosition only.
  if (shape >= 0 && shape < getPushShapeCount())
    extraPostures[0].shiftSecondPoints(delta);
}

void CChrBase::rebuildCollisionShapes() {
  collisionBox.valid = 0;
  collisionCylinder.valid = 0;
  thirdCylinder.valid = 0;
  CColCylinder moved;
  if (isHumanModel()) {
    // The box and the cylinder cover this frame's step: from the default
    // body at position to the body at movedPosition.
    CColCylinder at;
    defaultCylinder(kHumanBodyRadius, position, &at);
    getMoveCylinder(0, &moved);
    boxFromCylinder(&collisionBox, at);
    boxFromCylinder(&collisionBox, moved);
    mergeCylinder(&collisionCylinder, at, false);
    mergeCylinder(&collisionCylinder, moved, false);
    thirdCylinder = collisionCylinder;
    return;
  }
  const int32_t shapes = getPushShapeCount();
  for (int32_t shape = 0; shape < shapes; ++shape) {
    getMoveCylinder(shape, &moved);
    boxFromCylinder(&collisionBox, moved);
    mergeCylinder(&collisionCylinder, moved, false);
    mergeCylinder(&thirdCylinder, moved, true);
  }
}

// ---- Classes, box test, the pushed record

namespace {
// The push class with the character's side relation already known.
int32_t pushClassOf(const CChrBase& chr, int32_t sideRelation) {
  if ((chr.attacked.hasAttacker() && chr.getAttackedState() == kAttackedKindPushLock) || chr.spawnPushLock != 0 ||
      (chr.scheduleStatus != nullptr && loadRelaxed(chr.scheduleStatus->yieldTimer) >= kTimerEpsilon))
    return CChrBase::kPushClassLocked;
  int32_t c = chr.setting != nullptr ? chr.pushClassBase : 0;
  if (sideRelation != 1)
    c = std::min(c + 1, 10);
  return c;
}
} // namespace

int32_t CChrBase::getPushClass() const { return pushClassOf(*this, getSideRelation(0)); }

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
  // A path move that asked to end when pushed (by its target, or by anyone
  // else) ends here with that reason.
  if (chrMoveTarget.kind != CChrMoveTarget::kKindNone) {
    const uint16_t reason = getTargetChr() == pusher ? kPushEndByTarget : kPushEndByOther;
    if ((chrMoveTarget.requestFlags & reason) != 0) {
      initMoveTarget(chrMoveTarget);
      chrMoveTarget.result = reason;
    }
  }
  // A scheduled NPC on its way steps aside for a higher-priority mover. The
  // others' jobs of this phase read its push bit and its yield timer.
  CChrStatusSchedule* schedule = scheduleStatus;
  if (schedule != nullptr && schedule->isActive() && isMoveRequested() && pusher->isMoveRequested() &&
      priorityWord < pusher->priorityWord && (getSideRelation(0) == 1 || !isRemote())) {
    storeRelaxed(schedule->yieldTimer, kScheduleYieldFrames);
    requestMoveState(0);
    storeRelaxed(collisionFlags, static_cast<uint8_t>(collisionFlags & ~(1u | kCollisionFlagPush)));
    schedule->yielding = 1;
  }
}

// ---- Push-out

namespace {
// A candidate of the local list with the answers the passes use.
struct PushCandidate {
  const CChrBase* chr;
  const CChrPushBoard::Entry* facts;  // the board's entry, or one read here
};

// Room for answers read here when there is no board, constructed entry by
// entry: the scan reads only the few characters whose boxes overlap.
union LiveEntries {
  LiveEntries() {}
  ~LiveEntries() {}
  CChrPushBoard::Entry items[CChrManagerCm::kMaxChrs];
};

// A candidate may be pushed against: it takes part and no state keeps it
// out (a down main status, a mimic, a holding or carrying command).
bool takesPart(const CChrBase& a) {
  return (loadRelaxed(a.collisionFlags) & CChrBase::kCollisionFlagPush) != 0 &&
         !inOrReserved(a.getMainStatusObject(), 7) && !isHeldByCommand(a) &&
         (a.mimicStatus == nullptr || a.mimicStatus->current.state != 1);
}
} // namespace

void CChrPushBoard::readEntry(const CChrBase& chr, Entry* out) {
  out->linkTarget = chr.linkHandle.get();
  out->key = chr.getKey();
  out->side = chr.getSide();
  const int32_t sideRelation = chr.getSideRelation(0);
  out->pushClass = pushClassOf(chr, sideRelation);
  out->shapes = chr.getPushShapeCount();
  out->scale = chr.scale;
  out->human = chr.isHumanModel();
  if (chr.getPushPosture() != nullptr) {
    chr.getMoveCylinder(0, &out->moved);
  } else {
    defaultCylinder(out->human ? CChrBase::kHumanBodyRadius : chr.modelBodyRadius, chr.movedPosition, &out->moved);
    leapExtension(chr, &out->moved);
  }
  out->actionable = chr.isActionable();
  out->takesPart = takesPart(chr);
  out->prowl = chr.isProwlEnabled();
  out->remote = chr.isRemote();
  out->localSide = sideRelation == 1;
  out->noAllyPush = chr.noAllyPush;
}

void CChrPushBoard::fill(CChrBase* const* chrs, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    setBox(i, chrs[i]->collisionBox);
    readEntry(*chrs[i], &entries[i]);
  }
  clearFrom(count);
  for (int32_t flag = 0; flag < 2; ++flag)
    flagRange[flag] = equalRangeChrsByFlag(chrs, count, flag != 0);
}

bool CChrBase::pushOutOfCharacters() { return pushOutOfCharacters(getTimeScaleB13() * battleFrameStep()); }

bool CChrBase::pushOutOfCharacters(float step) {
  if (getWorldTimeRate(0x40u) <= 0.0f)
    return false;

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

  if (m_manager == nullptr)
    return false;

  // Candidates: the manager's range of this key flag, actionable and not
  // linked to this character (into the attack object's candidate array),
  // then the local ones: taking part, not kept apart by control or side. The
  // box pre-test comes first: it drops most pairs before any other test, and
  // the survivors never outnumber the candidate array, so what passes is the
  // same. During phase 3 the boxes and the other characters' answers come
  // from the manager's board (the same answers, taken when the phase began).
  static_assert(CChrManagerCm::kMaxChrs <= kHitCandidateMax);
  static_assert(CChrManagerCm::kMaxChrs <= kPushCandidateMax);
  const std::vector<CChrBase*>& all = m_manager->chrs();
  const CChrPushBoard* board = m_manager->pushBoard();
  const auto range = board != nullptr
                         ? board->flagRange[isKeyFlagSet() ? 1 : 0]
                         : equalRangeChrsByFlag(all.data(), static_cast<int32_t>(all.size()), isKeyFlagSet());
  const CColBox ownBox = collisionBox;
  uint64_t boxHits = 0;
  if (board != nullptr) {
    boxHits = board->overlapMask(ownBox, range.first, range.second);
  } else {
    for (int32_t i = range.first; i < range.second; ++i) {
      const CChrBase* a = all[static_cast<size_t>(i)];
      if (a != nullptr && boxesOverlap(ownBox, a->collisionBox))
        boxHits |= uint64_t{1} << i;
    }
  }
  // This character's own box is on the board too.
  if (managerIndex >= 0 && managerIndex < CChrManagerCm::kMaxChrs)
    boxHits &= ~(uint64_t{1} << managerIndex);
  // Without a box to meet nothing is pushed: the states below are asked
  // only of a character that may meet another.
  if (boxHits == 0)
    return false;
  // This character's own entry of the board (the same answers as asking it).
  const CChrPushBoard::Entry* ownEntry =
      board != nullptr && managerIndex >= 0 && managerIndex < m_manager->count() ? &board->entries[managerIndex] : nullptr;
  // What keeps a candidate out (push bit clear, down, held by its command,
  // a mimic) keeps this character out too; a reserved mimic only this one.
  const bool ownOut = ownEntry != nullptr ? !ownEntry->takesPart : !takesPart(*this);
  if (ownOut || warpPending != 0 || inOrReserved(mimicStatus, 1) || trPlaybackState(selfHandle) == kPlaybackDrivesBody ||
      displayLevel >= kFarDistanceLevel || (setting != nullptr && setting->kind() > 252) || isHeldByLadder(*this) ||
      (isInAlliedSkill(*this) && getActionSkillId() != 0))
    return false;

#ifndef NDEBUG
  // Only resolvedPosition moves here (the other jobs read the two others).
  const float4 keptPosition = position, keptMoved = movedPosition;
#endif

  CAtkObjBase** survivorList = getHitCandidateBuffer();
  PushCandidate local[CChrManagerCm::kMaxChrs];
  LiveEntries liveRoom;
  int32_t survivors = 0;
  int32_t localCount = 0;
  bool ownKnown = false, ownLocalSide = false, ownProwl = false, ownExcluded = false;
  int32_t ownSide = 0;
  const CChrBase* player = nullptr;
  const CChrBase* ownLink = linkHandle.get();
  for (; boxHits != 0; boxHits &= boxHits - 1) {
    const int32_t i = std::countr_zero(boxHits);
    CChrBase* a = all[static_cast<size_t>(i)];
    if (a == nullptr || a == this)
      continue;
    const CChrPushBoard::Entry* e;
    if (board != nullptr) {
      e = &board->entries[i];
    } else {
      CChrPushBoard::Entry* read = new (&liveRoom.items[i]) CChrPushBoard::Entry;
      CChrPushBoard::readEntry(*a, read);
      e = read;
    }
    if (!e->actionable || ownLink == a || e->linkTarget == this)
      continue;
    survivorList[survivors++] = a;
    if (!e->takesPart)
      continue;
    if (!ownKnown) {
      // Own answers, asked once there is a candidate.
      ownKnown = true;
      ownLocalSide = ownEntry != nullptr ? ownEntry->localSide : getSideRelation(0) == 1;
      ownProwl = ownEntry != nullptr ? ownEntry->prowl : isProwlEnabled();
      ownSide = ownEntry != nullptr ? ownEntry->side : getSide();
      player = m_manager->getPlayer();
      ownExcluded = charaId == 21600 || charaId == 21601 || (setting != nullptr && setting->kind() == 119);
    }
    if (ownProwl && e->prowl)
      continue;
    if (ownLocalSide && (a == player || e->remote))
      continue;
    if (e->localSide && (this == player || isRemote()))
      continue;
    if (ownSide == e->side && (noAllyPush != 0 || e->noAllyPush != 0 || ownExcluded))
      continue;
    local[localCount++] = PushCandidate{a, e};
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
  const int32_t ownShapes = getPushShapeCount();

  // Swept pass, for a body that moves fast through a skill or while aiming:
  // the own step from position to resolvedPosition against the other's from
  // position to movedPosition; the own end stops where the two first touch.
  bool swept = false;
  if (localCount > 0) {
    const int32_t actionSkillId = isPlayingSkillAction() ? getActionSkillId() : 0;
    const SKILL_DATA* actionSkill =
        actionSkillId != 0 ? findSkillData(static_cast<uint32_t>(actionSkillId)) : nullptr;
    swept = (actionSkill != nullptr && (actionSkill->flags() & 0x4000u) != 0) || aimingStatus.isActiveOrReserved(true);
  }
  bool restart = swept;
  while (restart && budget > 0) {
    restart = false;
    for (int32_t c = 0; c < localCount && !restart; ++c) {
      const CChrBase* a = local[c].chr;
      if (!local[c].facts->actionable || !(local[c].facts->scale > 0.0f))
        continue;
      for (int32_t k = 0; k < local[c].facts->shapes && !restart; ++k) {
        for (int32_t l = 0; l < ownShapes && !restart; ++l) {
          if (c == skipCandidate && k == skipShape && l == skipOwnShape)
            continue;
          CColCylinder ownFrom, ownTo, otherFrom, otherTo;
          getPositionCylinder(l, &ownFrom);
          getCollisionPosCylinder(l, &ownTo);
          a->getPositionCylinder(k, &otherFrom);
          a->getMoveCylinder(k, &otherTo);
          leapExtension(*this, &ownFrom);
          leapExtension(*a, &otherFrom);
          CColAacSv own, other;
          own.valid = other.valid = 1;
          own.start = ownFrom.base;
          own.end = ownTo.base;
          own.radius = ownTo.radius;
          own.height = std::max(ownFrom.height, ownTo.height);
          other.start = otherFrom.base;
          other.end = otherTo.base;
          other.radius = otherTo.radius;
          other.height = std::max(otherFrom.height, otherTo.height);
          if (!own.intersect(nullptr, other))
            continue;
          const float a0[2] = {own.start.x, own.start.z}, a1[2] = {own.end.x, own.end.z};
          const float b0[2] = {other.start.x, other.start.z}, b1[2] = {other.end.x, other.end.z};
          float t = 0.0f;
          if (sweptCircleTest(a0, a1, own.radius, b0, b1, other.radius, &t)) {
            t = std::clamp(t, 0.0f, 1.0f);
            float4 to = ownTo.base;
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
  const bool mayMove = eventControlCount == 0 && collisionHoldTimer < kTimerEpsilon;
  int32_t ownClass = kClassUnknown;
  // The own body at resolvedPosition, shape 0; without posture 1 only its
  // base follows the shifts.
  const bool ownPosture = getPushPosture() != nullptr;
  CColCylinder ownFirst;
  if (!ownPosture && localCount > 0) {
    ownFirst.valid = 1;
    ownFirst.base = resolvedPosition;
    ownFirst.radius = ownEntry != nullptr ? ownEntry->moved.radius : defaultRadius(*this);
    ownFirst.height = kBodyHeight;
    leapExtension(*this, &ownFirst);
  } else if (localCount > 0) {
    getCollisionPosCylinder(0, &ownFirst);
  }
  restart = localCount > 0;
  while (restart && budget > 0) {
    restart = false;
    for (int32_t c = 0; c < localCount && !restart; ++c) {
      PushCandidate& cand = local[c];
      for (int32_t k = 0; k < cand.facts->shapes && !restart; ++k) {
        CColCylinder otherShape;
        const CColCylinder* other = &cand.facts->moved;
        if (k != 0) {
          cand.chr->getMoveCylinder(k, &otherShape);
          other = &otherShape;
        }
        for (int32_t l = 0; l < ownShapes && !restart; ++l) {
          if (c == skipCandidate && k == skipShape && l == skipOwnShape)
            continue;
          CColCylinder ownShape;
          const CColCylinder* own = &ownFirst;
          if (l != 0) {
            getCollisionPosCylinder(l, &ownShape);
            own = &ownShape;
          }
          if (!cylindersOverlap(*own, *other))
            continue;
          if (ownClass == kClassUnknown)
            ownClass = ownEntry != nullptr ? ownEntry->pushClass : getPushClass();
          const int32_t otherClass = cand.facts->pushClass;
          const float weight = ownClass == otherClass ? 0.5f : 1.0f;
          if (ownClass <= otherClass && mayMove) {
            float sx = 0.0f, sz = 0.0f;
            separationPoint(*own, *other, getKey() < cand.facts->key, &sx, &sz);
            float4 to = own->base;
            to.x = own->base.x + (sx - own->base.x) * weight;
            to.z = own->base.z + (sz - own->base.z) * weight;
            shiftCollisionPosition(to, l);
            if (ownPosture) {
              getCollisionPosCylinder(0, &ownFirst);
            } else {
              ownFirst.base.x = resolvedPosition.x;
              ownFirst.base.z = resolvedPosition.z;
              ownFirst.base.w = resolvedPosition.w;
            }
          }
          record(cand.chr, c, k, l);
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
  // A body that needs ground under it (not humanoid, not driven by a player,
  // chain or script controller) goes back to its move step's point when the
  // push left it without ground.
  const int32_t controlKind = controller != nullptr ? controller->getKind() : -1;
  const bool human = ownEntry != nullptr ? ownEntry->human : isHumanModel();
  if (!human && controlKind != CChrControllerBase::kKindPlayer &&
      controlKind != CChrControllerBase::kKindChain && controlKind != CChrControllerBase::kKindScript &&
      probeGround(resolvedPosition, nullptr) == 0) {
    resolvedPosition = movedPosition;
  } else if (pivotActive != 0) {
    // A pivoting turn keeps its pivot where the push moved the body.
    pivotOffset.x += resolvedPosition.x - movedPosition.x;
    pivotOffset.y += resolvedPosition.y - movedPosition.y;
    pivotOffset.z += resolvedPosition.z - movedPosition.z;
    pivotOffset.w += resolvedPosition.w - movedPosition.w;
  }
  return true;
}
