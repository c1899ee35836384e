// Move requests and warps, the movement step with the position commit, and
// the move phase of a character.
//
// Requests write fields only; the move phase (the character's phase-2 job)
// reads them once per frame. The phase writes only this character's
// movedPosition, facing proposal, headings and shapes; other characters are
// read through handles, and the physics world is asked under its own mutex.
#include <algorithm>
#include <cmath>

#include "game/battle/battle_clock.h"
#include "game/battle/blt_services.h"
#include "game/battle/skill_data.h"
#include "game/character/chr_base.h"
#include "game/character/chr_game_view.h"
#include "game/character/chr_manager.h"
#include "game/character/model/chr_model.h"
#include "game/data/limited_value.h"
#include "game/map/physics_objects.h"
#include "system/math/math_helpers.h"
#include "system/navi/navi_agent.h"
#include "system/navi/navi_query.h"

namespace {

constexpr float kPi = 3.1415927f;
constexpr float kTwoPi = 6.2831855f;
constexpr int32_t kConditionHalted = 136;  // moves stand still outside event control
constexpr int32_t kConditionRevised = 25;  // move speeds pass through revision 58
constexpr int32_t kMoveRevision = 58;
constexpr uint8_t kNoDirection = CChrBase::kTurnDirectionNone;
constexpr float kWarpCastRadius = 0.05f;
constexpr int32_t kModelImpulseKind = 1000;
constexpr int32_t kSoundToggleA = 81;

float4 groundDirection(float yaw) { return float4{std::sin(yaw), 0.0f, std::cos(yaw), 0.0f}; }

float4 raised(const float4& p, float dy) { return float4{p.x, p.y + dy, p.z, p.w}; }

float horizontalDistance(const float4& a, const float4& b) {
  const float dx = b.x - a.x, dz = b.z - a.z;
  return std::sqrt(dx * dx + dz * dz);
}

// The pivot of a turn ends unless it faces a character.
void clearPivotUnlessFacing(CChrBase& c) {
  if (c.pivotMode != 1) {
    c.pivotMode = 0;
    c.pivotActive = 0;
  }
}

// What every start of a path or skill move clears of the direct move.
void clearDirectMove(CChrBase& c) {
  c.steering = 0;
  clearPivotUnlessFacing(c);
  c.directMove = 0;
  c.timedMove.kind = 0;
}

bool isHalted(const CChrBase& c) { return c.hasCondition(kConditionHalted) && c.eventControlled == 0; }

// The state the move status is in, or the one it is about to take.
uint8_t moveStatusState(const CChrBase& c) {
  const CChrStatusMove& s = c.moveStatus;
  return s.reserved.state != StatusSet::kNoReservation ? s.reserved.state : s.current.state;
}

bool isMoveStatusMoving(const CChrBase& c) {
  switch (moveStatusState(c)) {
  case 2: case 3: case 9: case 10: case 16: case 17: case 23: case 26: return true;
  default: return false;
  }
}

bool isTurnStatusTurning(const CChrBase& c) {
  const uint8_t st = c.turnStatus.current.state;
  return st == 2 || st == 4;
}

// Player characters test their steps for an edge in these motions and states.
bool wantsEdgeProbe(const CChrBase& c) {
  if (c.controller == nullptr || c.controller->getKind() != CChrControllerBase::kKindPlayer)
    return false;
  const int32_t motion = c.getMotionId();
  switch (motion) {
  case 101: case 102: case 103: case 202: case 203: case 302: return true;
  case 690: case 740: case 741:
    if (c.getStickState() == 0)
      return true;
    break;
  default: break;
  }
  if (motion == c.controller->getSpecialMotionId(0))
    return true;
  const int32_t sub = c.getMainSubState();
  return c.getMainState() == 2 && sub != 4 && sub != 5;
}

// The height the character takes off from: the ground, or the higher of the
// two grounds when the second is valid.
float takeOffGround(const CChrBase& c) {
  return c.secondGroundValid != 0 ? std::fmax(c.groundHeight, c.secondGroundHeight) : c.groundHeight;
}

}  // namespace

float CChrBase::wrapAngleDifference(float a) {
  // Within one turn the remainder is a itself: only the half-turn fold is left.
  if (std::fabs(a) < kTwoPi) {
    if (a > kPi)
      return a - kTwoPi;
    if (a < -kPi)
      return a + kTwoPi;
    return a;
  }
  return wrapAnglePi(a);
}

float CChrBase::getMoveFrameStep() const { return battleFrameStep() * getTimeScaleSelf(); }

// ---- Requests -------------------------------------------------------------------------------

int32_t CChrBase::requestWarp(const float4& pos, bool stop, uint8_t keepHigh) {
  warpPosition = pos;
  warpPending = 1;
  warpKeepHigh = keepHigh;
  modelResetRequest = 1;
  // A position that is not finite (a NaN or an infinity in any component)
  // goes to the far-away default.
  if (!std::isfinite(pos.x + pos.y + pos.z))
    warpPosition = float4{kWarpFallbackX, 0.0f, 0.0f, 0.0f};
  if (stop)
    stopMove();
  else
    clearDirectMove(*this);
  initMoveTarget(chrMoveTarget);
  warpGroundFit = WarpGroundFit{};
  return 0;
}

void CChrBase::requestWarpXyz(float x, float y, float z, bool stop, uint8_t keepHigh) {
  requestWarp(float4{x, y, z, 0.0f}, stop, keepHigh);
}

void CChrBase::requestWarpGrounded(const float4& pos, uint8_t limitFlags, float baseHeight, float stepLimit,
                                   const float4& reference, int32_t options, uint8_t keepHigh) {
  requestWarp(pos, false, keepHigh);
  if (limitFlags == 0)
    return;
  warpGroundFit.stepLimit = stepLimit;
  warpGroundFit.flags = limitFlags;
  warpGroundFit.baseHeight = baseHeight;
  warpGroundFit.reference = reference;
  warpGroundFit.options = options;
  if (warpPending == 0)
    return;
  if ((options & 2) != 0)
    warpGroundFit.reference = position;
  const float4 ref = warpGroundFit.reference;
  float4& w = warpPosition;
  if ((limitFlags & 1) != 0 && w.y - baseHeight > stepLimit)
    w = float4{ref.x, warpKeepHigh != 0 ? ref.y + 0.1f : ref.y + stepLimit - 0.1f, ref.z, ref.w};
  if ((limitFlags & 2) != 0 && w.y - baseHeight < -stepLimit)
    w = float4{ref.x, ref.y + 0.1f, ref.z, ref.w};
  if ((limitFlags & 4) != 0) {
    // The way up at both ends, then across: a blocked way keeps the
    // character at the reference point.
    const int32_t filter = getCollisionFilter(0);
    PhysicsHit hit;
    const bool blocked =
        physicsCastSphere(kWarpCastRadius, raised(ref, 0.15f), raised(ref, 0.65f), filter, &hit) ||
        physicsCastSphere(kWarpCastRadius, raised(w, 0.15f), raised(w, 0.65f), filter, &hit) ||
        physicsCastSphere(kWarpCastRadius, raised(ref, 0.65f), raised(w, 0.65f), filter, &hit);
    if (blocked)
      w = raised(ref, 0.05f);
  }
}

void CChrBase::applyWarp() {
  if (warpPending == 0)
    return;
  warpPending = 0;
  movedPosition = warpPosition;
  resolvedPosition = warpPosition;
  if (physicsObjectId >= 0 && physicsWorld() != nullptr) {
    const float lift = getCollisionHeight() * 0.5f + getCollisionRadius() + physicsBodyOffset;
    physicsMoveBody(physicsObjectId, float4{warpPosition.x, warpPosition.y + lift, warpPosition.z, 0.0f});
  }
  if (anglePending != 0) {
    resolvedAngle = pendingAngle;
    anglePending = 0;
  }
  commitPosition(true);
}

int16_t CChrBase::moveToPosition(const float4& dest, float speed, float accel, bool turnFirst, float turnSpeedArg,
                                 uint8_t direction) {
  if (warpPending != 0) {
    stopMove();
    return 0;
  }
  initMoveTarget(chrMoveTarget);
  CChrPathRequest request{dest, speed, accel};
  if (isHalted(*this)) {
    request.speed = 0.0f;
    request.accel = 0.0f;
  } else if (hasCondition(kConditionRevised)) {
    request.speed = getRevisedValue(request.speed, kMoveRevision);
    request.accel = getRevisedValue(request.accel, kMoveRevision);
  }
  moveDestination = dest;
  chaseTargetHandle.clear();
  const int16_t result = buildPositionPath(chrMoveTarget, request, position, 0.0f);
  moveSpeed = speed;
  moveAccel = accel;
  moving = 1;
  moveRequested = 1;
  rootMotionMoved = 0;
  chrMoveTarget.skillLinked = 0;
  if (turnFirst)
    setTurnTargetToPosition(dest, turnSpeedArg, true, direction, 0);
  clearDirectMove(*this);
  return result;
}

int16_t CChrBase::moveAlongYaw(float angle, float speed, float accel, bool turnFirst, float distance,
                               float turnSpeedArg, uint8_t direction) {
  const float4 d = groundDirection(angle);
  const float4 dest{position.x + d.x * distance, position.y, position.z + d.z * distance, position.w};
  return moveToPosition(dest, speed, accel, turnFirst, turnSpeedArg, direction);
}

void CChrBase::moveToNavPosition(const float4& dest, float speed, float accel, float turnSpeedArg,
                                 float4* destUsed) {
  if (setting != nullptr) {
    const uint8_t category = setting->byteAt(141);
    if (category == 4 || category == 10 || category == 16) {
      steerToPosition(dest, speed, accel, turnSpeedArg);
      return;
    }
  }
  float4 point = dest;
  float4 reached{};
  if (findReachablePoint(sysNavi::gameNaviMng(), position, dest, 15, 0, &reached) == 1)
    point = reached;
  moveToPosition(point, speed, accel, false, turnSpeedArg, kNoDirection);
  if (destUsed != nullptr)
    *destUsed = point;
  if (chrMoveTarget.kind != CChrMoveTarget::kKindNone) {
    moveDestination = dest;
    uint8_t direction = kNoDirection;
    setTurnTargetToPosition(dest, turnSpeedArg, true, direction, 0);
  }
}

void CChrBase::setMoveDestination(const float4& dest, float speed, float accel, bool turnFirst, float turnSpeedArg,
                                  uint8_t direction) {
  moveDestination = dest;
  moveSpeed = speed;
  moveAccel = accel;
  moving = 1;
  moveRequested = 1;
  rootMotionMoved = 0;
  if (std::isnan(moveDestination.x))
    moveDestination.x = 0.0f;
  if (std::isnan(moveDestination.y))
    moveDestination.y = 0.0f;
  if (std::isnan(moveDestination.z))
    moveDestination.z = 0.0f;
  if (std::isnan(moveSpeed))
    moveSpeed = 0.0f;
  if (std::isnan(moveAccel))
    moveAccel = 0.0f;
  // Toward the cleaned destination: a NaN one would leave a NaN facing.
  if (turnFirst)
    setTurnTargetToPosition(moveDestination, turnSpeedArg, true, direction, 0);
  steering = 0;
  clearPivotUnlessFacing(*this);
  directMove = 1;
  timedMove.kind = 0;
  initMoveTarget(chrMoveTarget);
}

void CChrBase::setMoveDestinationAlongYaw(float angle, float speed, float accel, bool turnFirst, float distance,
                                          float turnSpeedArg, uint8_t direction) {
  const float4 d = groundDirection(angle);
  const float4 dest{position.x + d.x * distance, position.y, position.z + d.z * distance, position.w};
  setMoveDestination(dest, speed, accel, turnFirst, turnSpeedArg, direction);
}

void CChrBase::steerToPosition(const float4& dest, float speed, float accel, float turnSpeedArg) {
  moveDestination = dest;
  moveSpeed = speed;
  moveAccel = accel;
  moving = 1;
  moveRequested = 1;
  rootMotionMoved = 0;
  timedMove.kind = 0;
  initMoveTarget(chrMoveTarget);
  uint8_t direction = kNoDirection;
  setTurnTargetToPosition(dest, turnSpeedArg, true, direction, 0);
  steerAngle = wrapAnglePi(turnTargetAngle - yaw);
  steerTurnSpeed = turnSpeedArg == 0.0f ? kSteerTurnDefault : turnSpeedArg;
  steering = 1;
  clearPivotUnlessFacing(*this);
  directMove = 1;
}

void CChrBase::startSkillMove(const CChrSkillMoveRequest& request) {
  chaseTargetHandle.clear();
  if (isHalted(*this))
    return;
  if (hasCondition(kConditionRevised) && !(getRevisedValue(1.0f, kMoveRevision) > 0.0f))
    return;
  buildSkillLine(chrMoveTarget, request, position);
  const int32_t skillId = getPlayingSkillId();
  if (const SKILL_DATA* skill = skillId != 0 ? findSkillData(static_cast<uint32_t>(skillId)) : nullptr;
      skill != nullptr && (skill->flags() & (1u << 23)) != 0)
    chrMoveTarget.skillLinked = 1;
  moving = 0;
  moveRequested = 1;
  rootMotionMoved = 0;
  steering = 0;
  clearPivotUnlessFacing(*this);
  directMove = 0;
}

void CChrBase::moveToCharacter(const CChrChaseRequest& request, CChrBase* target) {
  if (target != nullptr)
    chaseTargetHandle = target->selfHandle;
  if (isHalted(*this))
    return;
  CChrChaseRequest r = request;
  if (hasCondition(kConditionRevised)) {
    r.speed = getRevisedValue(r.speed, kMoveRevision);
    if (!(r.speed > 0.0f))
      return;
  }
  buildCharacterPath(chrMoveTarget, r, position);
  moving = 0;
  moveRequested = 1;
  rootMotionMoved = 0;
  clearDirectMove(*this);
  if (!(chrMoveTarget.stopDistance > 0.0f))
    return;
  if (target == nullptr) {
    initMoveTarget(chrMoveTarget);
    chrMoveTarget.result = CChrMoveTarget::kResultNoTarget;
    return;
  }
  float4 point{};
  if (!getAiTargetPosition(&point))
    point = target->getTargetPointPosition();
  chrMoveTarget.targetPoint = point;
  if (!(horizontalDistance(position, point) > chrMoveTarget.stopDistance)) {
    initMoveTarget(chrMoveTarget);
    chrMoveTarget.result = CChrMoveTarget::kResultArrived;
  }
}

void CChrBase::startLeap(const LeapRequest& request, float angle, int32_t duration) {
  if (isCarried())
    return;
  stopMove();
  if (!(isPeerOwned() && leap.mode != 0 && request.height == 0.0f)) {
    leap.apexOffset = request.height;
    leap.apexFrame = request.riseFrames;
    leap.slowFactor = request.slowFactor;
    leap.riseAccel = request.riseAccel;
    leap.fallAccel = request.fallAccel;
    leap.slowStart = request.slowStart;
    leap.slowLength = request.slowLength;
  }
  CChrModel* model = getModel();
  const CChrMotionEntry* motion = nullptr;
  if (model != nullptr)
    motion = model->findMotion(requestedMotionId >= 0 && requestedMotionLayer == 0 ? requestedMotionId
                                                                                   : model->motionId());
  const float n = static_cast<float>(request.riseFrames);
  if (request.height != 0.0f || request.riseFrames != 0) {
    leap.base = position.y;
    leap.height = position.y;
    leap.initialSpeed = 0.0f;
    leap.elapsed = 0.0f;
    if (request.riseFrames == 0) {
      leap.mode = 2;
    } else {
      leap.mode = 1;
      leap.initialSpeed = (2.0f * request.height - (request.riseAccel / 3600.0f) * n * n) * 0.5f / n;
      // Stretch the playing motion over the time in the air: whole loops of
      // its looping part, played at the rate that fills the air time.
      if (motion != nullptr && model != nullptr && motion->loopStart > 0.0f) {
        const float length = motion->length, t = motion->loopStart;
        float r = n + std::sqrt(request.height / (std::fabs(request.fallAccel) / 3600.0f));
        if (request.slowFactor > 0.0f && request.slowLength > 0.0f)
          r = request.slowLength / request.slowFactor + request.slowStart;
        const int32_t loops = std::max(1, truncFloatToInt32((r - t + (length - t - 1.0f)) / (length - t)));
        const float rate =
            r > 0.0f ? static_cast<float>(truncFloatToInt32(static_cast<float>(loops) * (length - t) + t)) / r
                     : 1.0f;
        model->motionSpeed = rate;
        model->motionLoopCount = loops;
      }
    }
    if (!isAirborne()) {
      takeOffHeight = takeOffGround(*this);
      airborne = 1;
    }
  }
  // The body cylinder reads the mode of the running leap.
  leapMode = static_cast<uint8_t>(leap.mode);
  if (request.horizontalSpeed != 0.0f) {
    float frames = static_cast<float>(duration);
    if (duration <= 0)
      frames = std::fmax(motion != nullptr ? motion->length : 0.0f, n);
    const float4 d = groundDirection(angle);
    const float reach = request.horizontalSpeed * frames / 60.0f;
    CChrSkillMoveRequest line;
    line.destination = float4{position.x + d.x * reach, position.y, position.z + d.z * reach, position.w};
    line.duration = frames;
    startSkillMove(line);
  }
}

void CChrBase::stopMove() {
  if (controller != nullptr)
    controller->onMoveStopped();
  moving = 0;
  steering = 0;
  clearPivotUnlessFacing(*this);
  directMove = 0;
  timedMove.kind = 0;
  initMoveTarget(chrMoveTarget);
}

// ---- The movement step ----------------------------------------------------------------------

void CChrBase::updateMovementStep() {
  const float dt = getMoveFrameStep();
  moveRequested = (moving != 0 || directMove != 0 || chrMoveTarget.kind != CChrMoveTarget::kKindNone ||
                   timedMove.kind != 0)
                      ? 1
                      : 0;
  if (moveRequested != 0 || isMoveStatusMoving(*this))
    movingHold = 1;
  if (moving == 0) {
    moveDestination = position;
    moveSpeed = 0.0f;
    moveAccel = 0.0f;
    steering = 0;
    directMove = 0;
  }
  frameSpeed = 0.0f;

  // The speed conditions of this step.
  const bool halted = isHalted(*this);
  const bool revised = !halted && hasCondition(kConditionRevised);
  const bool warped = warpPending != 0;
  bool timedRan = false;
  if (warped) {
    movedPosition = warpPosition;
  } else if (directMove != 0) {
    if (steering != 0) {
      const float a = wrapAnglePi(std::atan2(moveDestination.x - position.x, moveDestination.z - position.z) - yaw);
      if (std::fabs(a) >= kSteerClosingLimit || std::fabs(a) - 0.0001f < std::fabs(steerAngle)) {
        steerAngle = a;
      } else {
        // Past the point: slow down and turn harder.
        if (moveSpeed > 0.01f)
          moveSpeed = std::fmax(moveSpeed * 0.75f, 0.01f);
        steerTurnSpeed = std::fmin(steerTurnSpeed * 1.25f, kPi);
      }
      uint8_t direction = kNoDirection;
      setTurnTargetToPosition(moveDestination, steerTurnSpeed, true, direction, 0);
    }
    const float dv = dt * moveAccel;
    const float v = moveSpeed + dv;
    float s = (v >= 0.0f || std::fabs(dv) < 0.0001f) ? v * dt : -(moveSpeed / dv) * moveSpeed;
    moveSpeed = v;
    frameSpeed = v;
    float4 dir{moveDestination.x - position.x, moveDestination.y - position.y, moveDestination.z - position.z, 0.0f};
    if (steering != 0) {
      const float reach = std::sqrt(dir.x * dir.x + dir.z * dir.z);
      const float4 g = groundDirection(yaw);
      dir = float4{g.x * reach, dir.y, g.z * reach, 0.0f};
    }
    if ((movementFlags & kMovementFlag3d) == 0)
      dir.y = 0.0f;
    if (halted)
      s = 0.0f;
    else if (revised)
      s = std::fmin(s, getRevisedValue(s, kMoveRevision));
    const float lengthSq = dir.x * dir.x + dir.y * dir.y + dir.z * dir.z;
    bool ended = false;
    if (lengthSq - 0.0001f <= s * s) {
      movedPosition = float4{moveDestination.x, position.y, moveDestination.z, movedPosition.w};
      ended = true;
    } else {
      const float k = s / std::sqrt(lengthSq);
      movedPosition.x += dir.x * k;
      movedPosition.y += dir.y * k;
      movedPosition.z += dir.z * k;
      ended = !(moveSpeed > 0.0f);
    }
    if (ended) {
      moveSpeed = 0.0f;
      moveAccel = 0.0f;
      steering = 0;
      directMove = 0;
      moving = 0;
    }
  } else if (timedMove.kind != 0) {
    timedRan = true;
    updateSimpleMove(nullptr, &movedPosition, timedMove, dt);
  } else if (chrMoveTarget.kind != CChrMoveTarget::kKindNone) {
    stepPathMove(dt);
  }

  // Root motion of the playing motion (none in the frame of a warp).
  if (!warped) {
    float4 d{};
    if (const CChrModel* model = getModel(); model != nullptr && !halted) {
      const float4 t = model->getRootTranslation();
      const float c = std::cos(bodyYaw), sn = std::sin(bodyYaw);
      d = float4{(t.x * c + t.z * sn) * scale, t.y * scale, (t.z * c - t.x * sn) * scale, 0.0f};
      if (revised) {
        const float f = getRevisedValue(1.0f, kMoveRevision);
        d = float4{d.x * f, d.y * f, d.z * f, 0.0f};
      }
    }
    const bool horizontal = d.x != 0.0f || d.z != 0.0f;
    const bool vertical = d.y != 0.0f;
    rootMotionMoved = (((rootMotionFlags & kRootMotionHorizontal) != 0 && horizontal) ||
                       ((rootMotionFlags & kRootMotionVertical) != 0 && vertical))
                          ? 1
                          : 0;
    const bool turningInPlace = (turnStatus.current.state == 2 || turnStatus.current.state == 4) &&
                                turnStatus.current.subState == 2 && !isNotTurning();
    if (rootMotionMoved != 0 && !turningInPlace) {
      if ((rootMotionFlags & kRootMotionHorizontal) == 0)
        d.x = d.z = 0.0f;
      if ((rootMotionFlags & kRootMotionVertical) == 0)
        d.y = 0.0f;
      if (d.y != 0.0f) {
        if (airborne == 0) {
          ++takeOffCount;
          verticalSpeed = 0.0f;
          tookOffDownward = d.y < 0.0f ? 1 : 0;
          takeOffHeight = takeOffGround(*this);
        }
        airborne = 1;
      }
      if (wantsEdgeProbe(*this))
        clampStepToGround(&d, movedPosition, d);
      movedPosition.x += d.x;
      movedPosition.y += d.y;
      movedPosition.z += d.z;
      if (chrMoveTarget.kind != CChrMoveTarget::kKindNone) {
        chrMoveTarget.accumulated.x += d.x;
        chrMoveTarget.accumulated.y += d.y;
        chrMoveTarget.accumulated.z += d.z;
      }
    }
  } else {
    rootMotionMoved = 0;
  }

  // A turn with pivot swings the step about the pivot point.
  if (pivotActive != 0) {
    if (std::fabs(resolvedAngle - yaw) >= 0.0001f) {
      const float change = wrapAngleDifference(resolvedAngle - yaw);
      const float c = std::cos(change), sn = std::sin(change);
      const float rx = position.x - pivotPoint.x, rz = position.z - pivotPoint.z;
      const float4 old = movedPosition;
      movedPosition.x = pivotPoint.x + (rx * c + rz * sn) + (old.x - position.x);
      movedPosition.z = pivotPoint.z + (rz * c - rx * sn) + (old.z - position.z);
      const float cx = movedPosition.x - old.x, cz = movedPosition.z - old.z;
      pivotOffset.x += cx;
      pivotOffset.z += cz;
      if (chrMoveTarget.kind != CChrMoveTarget::kKindNone) {
        chrMoveTarget.accumulated.x += cx;
        chrMoveTarget.accumulated.z += cz;
      }
    }
    const bool facingHolds = pivotMode == 1 && faceTarget.target.get() != nullptr && faceTarget.duration > 0;
    const bool curveHolds = pivotMode == 2 && turnCurve.isRunning();
    if (turnRequested == 0 && !facingHolds && !curveHolds) {
      pivotMode = 0;
      pivotActive = 0;
    }
  }

  // The wall test, for creatures under AI or peer control.
  const int32_t kind = controller != nullptr ? controller->getKind() : -1;
  if (kind != CChrControllerBase::kKindPlayer && kind != CChrControllerBase::kKindChain &&
      kind != CChrControllerBase::kKindScript && !isHumanModel()) {
    float4 point = movedPosition;
    const float4 step{movedPosition.x - position.x, movedPosition.y - position.y, movedPosition.z - position.z, 0.0f};
    const float lengthSq = step.x * step.x + step.y * step.y + step.z * step.z;
    if (lengthSq > 0.0f) {
      const float k = 0.1f / std::sqrt(lengthSq);
      point = float4{point.x + step.x * k, point.y + step.y * k, point.z + step.z * k, point.w};
    }
    float4 normal{};
    const int32_t contact = testWall(point, &normal);
    if (contact == 1 || contact == 2) {
      wallContact = 1;
      blockedNormal = normal;
      const CChrStatusMain* main = getMainStatusObject();
      if (!isTurnStatusTurning(*this) && !(main != nullptr && main->current.state == 5)) {
        blockedTimeLimit = kBlockedTimeLimit;
        blockedTime = std::clamp(blockedTime + dt, 0.0f, kBlockedTimeCap);
      }
      blockedPosition = point;
      blocked = 1;
      movedPosition = position;
    } else {
      wallContact = 0;
    }
  }

  // The ladder takes the move while climbing (or jumping off it).
  if (ladderStatus.isActive() && (ladderStatus.isClimbing() || jumpStatus.isActive()) && moveRequested != 0 &&
      !timedRan)
    runLadderMoveHook();
}

void CChrBase::stepPathMove(float dt) {
  // A fall that a skill or the fall itself keeps going drops the path for a
  // standing move just ahead.
  if (isAirborne() && leap.mode == 0 && (!canRunSkillAction(0) || isSkillPlayFlagSet() || keepFalling != 0) &&
      lastLaunchValue > 0.0f && !(verticalSpeed > 0.0f) && airCounter >= 30.0f) {
    setMoveDestinationAlongYaw(yaw, 0.0f, 0.0f, false, 0.01f, 0.0f, 0);
    return;
  }
  const CChrBase* chase = chaseTargetHandle.get();
  if (chase != nullptr) {
    float4 ai{};
    if (getAiTargetPosition(&ai)) {
      chrMoveTarget.targetPoint = ai;
      chrMoveTarget.targetPrevPosition = ai;
    } else {
      chrMoveTarget.targetPoint = chase->getTargetPointPosition();
      chrMoveTarget.targetPrevPosition = chase->getPrevPosition();
    }
  }
  const float4 current = position;
  chrMoveTarget.current = current;
  followPath(&movedPosition, chrMoveTarget, scaleCurveStep(leap, dt));
  if (wantsEdgeProbe(*this)) {
    float4 kept{};
    clampStepToGround(&kept, current,
                      float4{movedPosition.x - current.x, movedPosition.y - current.y, movedPosition.z - current.z,
                             movedPosition.w - current.w});
    movedPosition = float4{current.x + kept.x, current.y + kept.y, current.z + kept.z, current.w + kept.w};
  }
  CChrMoveTarget& m = chrMoveTarget;
  m.velocity = float4{m.velocity.x + m.acceleration.x, m.velocity.y + m.acceleration.y,
                      m.velocity.z + m.acceleration.z, m.velocity.w + m.acceleration.w};
  m.acceleration = float4{};
  m.progress += m.progressStep;
  m.progressStep = 0.0f;
  if (chase == nullptr && (m.requestFlags & CChrMoveTarget::kFlagEndWithoutTarget) != 0) {
    initMoveTarget(m);
    m.result = CChrMoveTarget::kResultNoTarget;
  }
  frameSpeed = moveSpeed;
  moving = 0;
}

float4* CChrBase::clampStepToGround(float4* result, const float4& start, const float4& displacement) const {
  const float probe = isHumanModel() ? 0.5f : stepProbeLength;
  const float4 d = displacement;
  const float4 u = vecNormalize3(d);
  const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
  const int32_t filter = getCollisionFilter(0);
  for (int32_t i = 0; i < 10; ++i) {
    const float k = probe / 10.0f * static_cast<float>(i) + length;
    const float4 p{start.x + u.x * k, start.y + u.y * k, start.z + u.z * k, 0.0f};
    PhysicsHit hit;
    if (!physicsRayCast(raised(p, 1.0f), raised(p, -1.0f), filter, &hit)) {
      const float f = static_cast<float>(i) * 0.1f;
      *result = float4{d.x * f, d.y * f, d.z * f, d.w * f};
      return result;
    }
  }
  *result = d;
  return result;
}

void CChrBase::commitPosition(bool reset) {
  prevPosition = position;
  prevAngle = yaw;
  yaw = resolvedAngle;
  position = resolvedPosition;
  if (reset) {
    moveHeading = yaw;
    smoothedHeading = yaw;
    return;
  }
  const float dx = position.x - prevPosition.x, dz = position.z - prevPosition.z;
  if (dx != 0.0f || dz != 0.0f) {
    const float length = std::sqrt(dx * dx + dz * dz);
    moveHeading = std::atan2(dx / length, dz / length);
  }
  // 10 % of the remaining angle per whole step.
  const float sx = std::sin(moveHeading), sz = std::cos(moveHeading);
  for (float n = getMoveFrameStep(); n > 0.0f; n -= 1.0f) {
    const float w = std::fmin(n, 1.0f);
    const float hx = std::sin(smoothedHeading), hz = std::cos(smoothedHeading);
    const float angle = std::acos(std::clamp(hx * sx + hz * sz, -1.0f, 1.0f));
    const float side = hz * sx - hx * sz;
    float h = smoothedHeading + (side < 0.0f ? -angle : angle) * w * 0.1f;
    h = std::fmod(h, kTwoPi);
    if (h > kPi)
      h -= kTwoPi;
    else if (h < -kPi)
      h += kTwoPi;
    smoothedHeading = h;
  }
}

// ---- The move phase -------------------------------------------------------------------------

void CChrBase::switchModelToggleA(bool on) {
  CChrModel* model = getModel();
  if (model == nullptr)
    return;
  if (on)
    bltServices()->playSe3d(kSoundToggleA, position, 1.0f);
  model->setToggleA(on);
}

void CChrBase::updateMove() {
  // 1. Pool C follows the local player's character. The player's character
  // itself copies from nobody: the others read its value in this phase.
  if (isPlayerChara() && m_manager != nullptr) {
    if (const CChrBase* player = m_manager->getPlayerChr(); player != nullptr && player != this) {
      const int32_t before = poolCCurrent;
      setLimitedNonNegative(&poolCCurrent, std::min(player->poolCCurrent, poolCMaximum));
      if (before > 0 && poolCCurrent < 1 && isSwimming())
        poolCExhaustedSwimming = 1;
    }
  }

  // 2-3. Model toggles.
  CChrModel* model = getModel();
  if (modelToggleRequestA == -1) {
    if (model != nullptr)
      model->setToggleA(false);
    modelToggleRequestA = 0;
  } else if (modelToggleRequestA == 1) {
    switchModelToggleA(true);
    modelToggleRequestA = 0;
  }
  if (modelToggleRequestB == -1 || modelToggleRequestB == 1) {
    if (model != nullptr)
      model->setToggleB(modelToggleRequestB == 1);
    modelToggleRequestB = 0;
  }

  // 4. The models' move hooks.
  if (model != nullptr) {
    model->prepareMove();
    if (CChrModel* second = modelSet != nullptr ? modelSet->blendModel() : nullptr; second != nullptr && second != model)
      second->prepareMove();
  }

  // 5. The holy charge sits in no holder: it steps here.
  holyCharge.update(*this);

  // 6-9. Turning and the movement step propose this frame's move.
  movedPosition = position;
  prevAngle = yaw;
  stepTimedTurn(faceTarget);
  updateTurning();
  updateMovementStep();

  // 10. The model impulse waits until the character moves.
  if (impulseRequest != 0) {
    float4 dir{movedPosition.x - position.x, movedPosition.y - position.y, movedPosition.z - position.z, 0.0f};
    if (std::fabs(dir.x) >= 0.0001f || std::fabs(dir.y) >= 0.0001f || std::fabs(dir.z) >= 0.0001f) {
      if (moving != 0) {
        dir = float4{moveDestination.x - position.x, moveDestination.y - position.y, moveDestination.z - position.z,
                     0.0f};
      } else if (!isInSkillState(true)) {
        if (isKeyFlagSet())
          dir = float4{0.0f, 16.0f, 0.0f, 0.0f};
      } else if (const CChrStatusMain* main = getMainStatusObject();
                 main != nullptr && main->current.state == 5 && main->current.subState <= 7) {
        static constexpr float kSideYaw[4] = {0.0f, kPi, kPi * 0.5f, -kPi * 0.5f};
        const float4 g = groundDirection(wrapAnglePi(yaw + kSideYaw[main->current.subState & 3u]));
        dir = float4{g.x * 5.0f, 0.0f, g.z * 5.0f, 0.0f};
      }
      const CChrGameView& view = chrGameView();
      if (effectsSuppressed == 0 && view.modelImpulseEnabled && (isPlayerControlled() || isPlayerChara()) &&
          view.suspendWord == 0) {
        if (CChrModel* m = getModel(); m != nullptr) {
          const float lengthSq = dir.x * dir.x + dir.y * dir.y + dir.z * dir.z;
          const float4 direction = lengthSq >= 0.001f ? normalize3Exact(dir) : groundDirection(yaw);
          m->requestImpulse(kModelImpulseKind, impulsePoint, direction,
                            impulseHasTransform != 0 ? &impulseTransform : nullptr);
        }
        impulseRequest = 0;
        impulseHasTransform = 0;
      }
    }
  }

  // 11. Shapes around the proposal.
  rebuildCollisionShapes();
}
