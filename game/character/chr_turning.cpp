// Turning, facing, look and gaze of a character.
#include <cmath>
#include <cstring>

#include "game/battle/battle_clock.h"
#include "game/character/chr_base.h"
#include "game/character/chr_model_set.h"
#include "game/character/chr_move_program.h"
#include "game/character/model/chr_model.h"
#include "system/math/vec_math.h"

namespace {

constexpr float kTwoPi = 6.2831855f;
constexpr float kQuarterTurnLimit = 1.5706964f;  // front/back split of the foot choice

// Yaw of the horizontal direction from `from` to `to` (0 along +z).
float yawTowards(const float4& from, const float4& to) { return std::atan2(to.x - from.x, to.z - from.z); }

}  // namespace

const CChrLockOnRecord* CChrBase::lockedOnRecord() const {
  const CChrLockOnRecord* record = controller != nullptr ? controller->getLockOnRecord() : nullptr;
  return record != nullptr && record->state == CChrLockOnRecord::kLocked && record->isValid() ? record : nullptr;
}

void CChrBase::clearFaceTarget() {
  faceTarget = CChrTimedTurn{};
  faceTarget.options[0] = kTurnDirectionNone;
  mainTimers.turnTargetKind = -2;
  mainTimers.turnTargetHold = 0.0f;
  pivotMode = 0;
}

float CChrBase::setDirection(float angle) {
  clearFaceTarget();
  pendingAngle = wrapAnglePi(angle);
  anglePending = 1;
  turnRequested = 0;
  turnCurve.clear();
  modelResetRequest = 1;
  return pendingAngle;
}

void CChrBase::setTurnTarget(float angle, float speed, bool clearState, uint8_t& direction) {
  if (clearState)
    clearFaceTarget();
  turnSpeed = speed;
  turnTargetAngle = angle;
  turnRequested = 1;
  turnDirection = direction;
  if (std::fabs(speed) > kLargeTurn && std::fabs(yaw - angle) > kLargeTurn)
    modelResetRequest = 1;
  turnCurve.clear();
}

void CChrBase::setTurnTargetToPosition(const float4& point, float speed, bool clearState, uint8_t& direction,
                                       uint8_t /*parameter*/) {
  setTurnTarget(yawTowards(position, point), speed, clearState, direction);
}

void CChrBase::clearTurnRequest() {
  turnRequested = 0;
  clearFaceTarget();
  turnCurve.clear();
}

void CChrBase::clearTurnAndMoveRequests() {
  clearTurnRequest();
  stopMove();
}

bool CChrBase::chooseTurnFoot(float angle, uint16_t& foot, uint8_t& direction, bool allowUndecided) {
  const float relative = wrapAnglePi(angle - yaw);
  if (direction == kTurnDirectionNone)
    direction = relative <= -0.0001f ? 1 : 0;
  if (foot == kTurnFootChoose) {
    const float d = std::fabs(relative);
    foot = ((d <= kQuarterTurnLimit && direction == 0) || (d > kQuarterTurnLimit && direction != 0)) ? 2 : 1;
  }
  return foot < 35 && (direction == 0 || direction == 1 || (allowUndecided && direction == 253));
}

void CChrBase::turnWithPivot(float angle, bool stop, float speed, uint16_t& foot, uint8_t& direction,
                             uint8_t pivot) {
  if (stop)
    stopMove();
  clearTurnRequest();
  chooseTurnFoot(angle, foot, direction, false);
  turnDirection = direction;
  turnTargetAngle = angle;
  turnSpeed = speed;
  turnRequested = 1;
  if (std::fabs(speed) > kLargeTurn && std::fabs(yaw - angle) > kLargeTurn)
    modelResetRequest = 1;
  turnCurve.clear();
  float4 at{};
  getAttachPointPosition(&at, foot, float4{});
  pivotPoint = float4{at.x, yaw, at.z, at.w};
  pivotMode = 0;
  pivotActive = 1;
  pivotParam = pivot;
}

void CChrBase::turnToCharacter(int32_t* result, CChrBase* target, int16_t trackFrames, float speed, float parameter,
                               float maxAngle, float maxDistance, uint8_t& direction, float parameter2,
                               uint8_t parameter3) {
  if (target == nullptr) {
    *result = 10;
    return;
  }
  // A commanded or traced move that heads away makes the turn face back
  // along it, toward a point that moves with the character.
  const float4* away = nullptr;
  if (cmdMoveStatus != nullptr && cmdMoveStatus->current.state == 2 && cmdMoveStatus->current.subState == 3)
    away = &cmdMoveStatus->moveDirection;
  else if (trMoveStatus != nullptr && trMoveStatus->current.state == 1 && trMoveStatus->current.subState == 1 &&
           trMoveStatus->mode == 3)
    away = &trMoveStatus->moveDirection;
  float4 point;
  if (away != nullptr) {
    float dx = -away->x, dz = -away->z;
    float dy = -away->y;
    if (std::sqrt(dx * dx + dz * dz) < 0.0001f) {
      dx = std::sin(yaw);
      dy = 0.0f;
      dz = std::cos(yaw);
    }
    point = float4{position.x + 10.0f * dx, position.y + 10.0f * dy, position.z + 10.0f * dz, position.w};
  } else {
    point = target->getTargetPointPosition();
  }
  // A locked-on controller aims at its lock-on point instead.
  const CChrLockOnRecord* lockOn = lockedOnRecord();
  if (lockOn != nullptr) {
    point = lockOn->point;
    away = nullptr;
  }
  const float dx = point.x - position.x, dy = point.y - position.y, dz = point.z - position.z;
  if (dx * dx + dy * dy + dz * dz >= maxDistance * maxDistance) {
    *result = 18;
    return;
  }
  const float a = wrapAnglePi(yawTowards(position, point) - yaw);
  const bool refused = direction >= 2 ? std::fabs(a) >= std::fabs(maxAngle)
                       : direction == 1 ? a <= -maxAngle
                                        : a >= maxAngle;
  if (refused) {
    *result = 18;
    return;
  }
  if (direction == kTurnDirectionNone)
    direction = 0xFD;
  faceTarget = CChrTimedTurn{};
  faceTarget.target = target->selfHandle;
  faceTarget.startValue = speed;
  faceTarget.endValue = parameter;
  faceTarget.elapsed = parameter2;
  faceTarget.duration = trackFrames;
  faceTarget.options[0] = direction;
  faceTarget.options[1] = parameter3;
  faceTarget.positionA[0] = point.x;
  faceTarget.positionA[1] = point.y;
  faceTarget.positionA[2] = point.z;
  faceTarget.positionA[3] = point.w;
  faceTarget.useA = lockOn != nullptr ? 1 : 0;
  if (away != nullptr && trackFrames > 0 && faceTarget.target.isAlive()) {
    std::memcpy(faceTarget.positionB, faceTarget.positionA, sizeof faceTarget.positionB);
    faceTarget.useB = 1;
  }
  setTurnTargetToPosition(point, speed, false, direction, parameter3);
  if (pivotMode == 1)
    pivotMode = 0;
  *result = 0;
}

void CChrBase::turnToCharacterWithPivot(int32_t* result, CChrBase* target, int16_t trackFrames, float speed,
                                        float parameter, float maxAngle, float maxDistance, uint16_t& foot,
                                        uint8_t& direction, float parameter2, uint8_t parameter3, uint8_t pivot) {
  if (target == nullptr) {
    *result = 10;
    return;
  }
  if (foot == kTurnFootChoose || direction == kTurnDirectionNone) {
    const CChrLockOnRecord* lockOn = lockedOnRecord();
    const float4 aim = lockOn != nullptr ? lockOn->point : target->getTargetPointPosition();
    if (!chooseTurnFoot(yawTowards(position, aim), foot, direction, true)) {
      *result = 10;
      return;
    }
  }
  turnToCharacter(result, target, trackFrames, speed, parameter, maxAngle, maxDistance, direction, parameter2,
                  parameter3);
  if (*result != 0)
    return;
  float4 at{};
  if (!getAttachPointPosition(&at, foot, float4{})) {
    *result = 10;
    return;
  }
  pivotPoint = float4{at.x, yaw, at.z, at.w};
  pivotMode = 1;
  pivotActive = 1;
  pivotParam = pivot;
  *result = 0;
}

void CChrBase::startTurnCurve(int32_t* result, float endAngle, float duration, uint8_t easing, uint8_t& direction) {
  CChrCurveRequest request;
  request.variant = CChrCurveRequest::kVariantTurn;
  request.kind = CChrCurveRequest::kKindEasedTurn;
  request.easing = easing;
  request.value = 20.0f;
  request.end = endAngle;
  request.duration = duration;
  request.start = yaw;
  request.direction = direction;
  int32_t answer = 0;
  setupTurn(&answer, turnCurve, request, 0.0f);
  *result = answer;
  if (answer != 0)
    return;
  turnRequested = 0;
  clearFaceTarget();
}

void CChrBase::updateTurning() {
  const float dt = battleFrameStep() * getTimeScaleB11();
  if (turnRequested != 0) {
    turningHold = 1;
  } else {
    turnTargetAngle = yaw;
    turnSpeed = 0.0f;
    turnDirection = kTurnDirectionNone;
  }
  turnStep = 0.0f;

  if (anglePending != 0) {
    bodyYaw = wrapAnglePi(bodyYaw + pendingAngle - yaw);
    resolvedAngle = pendingAngle;
    return;
  }

  if (turnCurve.isRunning()) {
    turnCurve.elapsed += dt;
    float a = yaw;
    if (turnCurve.elapsed >= turnCurve.duration) {
      a = turnCurve.end;
      turnCurve.kind = 0;
    } else if (turnCurve.kind == CChrCurveRequest::kKindEasedTurn) {
      const float r = turnCurve.duration != 0.0f ? turnCurve.elapsed / turnCurve.duration : 1.0f;
      float m = turnCurve.end - turnCurve.start;
      if (turnCurve.direction == 0) {
        m = wrapAnglePi(m);
        if (m < 0.0f)
          m += kTwoPi;
      } else if (turnCurve.direction == 1) {
        m = wrapAnglePi(m);
        if (m > 0.0f)
          m -= kTwoPi;
      } else {
        m = wrapAnglePi(m);
      }
      a = wrapAnglePi(turnCurve.start + m * applyEasing(turnCurve.easing, std::fmin(r, 1.0f)));
    }
    pendingAngle = a;
    bodyYaw = wrapAnglePi(bodyYaw + (a - yaw));
    resolvedAngle = a;
    anglePending = 1;
    return;
  }

  if (turnRequested != 0)
    stepTurnRequest(dt);
  applyRootRotation();
}

void CChrBase::applyRootRotation() {
  if ((rootMotionFlags & kRootMotionRotation) == 0 || anglePending != 0)
    return;
  const CChrModel* model = getModel();
  if (model == nullptr)
    return;
  const float4& first = model->rootRotation[0];
  if (first.x != 0.0f || first.y != 0.0f || first.z != 0.0f || first.w != 0.0f) {
    resolvedAngle = wrapAnglePi(resolvedAngle - first.y);
    return;
  }
  const float second = model->rootRotation[1].y;
  resolvedAngle = wrapAnglePi(resolvedAngle - second);
  bodyYaw = wrapAnglePi(bodyYaw - second);
}

void CChrBase::stepTurnRequest(float dt) {
  const float diff = turnTargetAngle - yaw;
  // The remaining angle the allowed way: directions 0 and 1 go round the
  // long way rather than cross to the other side.
  float f = wrapAnglePi(diff);
  if (turnDirection == 0 && f < 0.0f)
    f += kTwoPi;
  else if (turnDirection == 1 && f > 0.0f)
    f -= kTwoPi;
  float turn = 0.0f;
  bool turning = false;
  if (turnSpeed != 0.0f) {
    const float m = dt * turnSpeed;
    if (std::fabs(f) > m) {
      turn = turnDirection == 1 ? -m : turnDirection == 0 ? m : std::copysign(m, f);
      turnStep = turnSpeed;
      turning = true;
    }
  } else {
    const float m = dt * f * kAutoTurnRate;
    if (std::fabs(f) > std::fabs(m) && std::fabs(f) > kTurnSnapAngle) {
      turn = m;
      turnStep = kTurnSnapAngle;
      turning = true;
    }
  }
  if (turning) {
    resolvedAngle = wrapAnglePi(resolvedAngle + turn);
    bodyYaw = wrapAnglePi(bodyYaw + turn);
  } else {
    bodyYaw = wrapAnglePi(bodyYaw + diff);
    resolvedAngle = wrapAnglePi(turnTargetAngle);
    turnRequested = 0;
  }
}

float CChrBase::getAngleTolerance() const {
  if (setting == nullptr)
    return 0.08726647f;
  return static_cast<float>(setting->byteAt(142)) * 3.1415927f / 180.0f;
}

float CChrBase::getSightHalfAngle() const {
  if (setting == nullptr || setting->byteAt(144) == 0)
    return 3.1415927f;
  return static_cast<float>(setting->byteAt(145)) * 3.1415927f / 180.0f;
}

// ---- Look and gaze -----------------------------------------------------------------------

namespace {

// Calls f on each model of the set; nothing when the set has neither a
// current nor a fallback model.
template <class F>
void forEachModel(CChrLodModelSet* set, F&& f) {
  if (set != nullptr)
    set->forEachModel(f);
}

}  // namespace

void CChrBase::lookAtPoint(const float4& point, float frames, float param, const float* extra) {
  lookHandle.clear();
  lookWeight = frames;
  lookParam = 0.0f;
  forEachModel(modelSet, [&](CChrModel& m) { m.aimLook(point, frames, param, -1, extra); });
}

void CChrBase::lookAtXyz(float x, float y, float z, float frames, float param, const float* extra) {
  lookAtPoint(float4{x, y, z, 0.0f}, frames, param, extra);
}

void CChrBase::lookAtCharacter(CChrBase* target, float frames, float param, float blend) {
  if (target == nullptr || !target->hasModel())
    return;
  lookHandle = target->selfHandle;
  lookWeight = frames;
  lookParam = param;
  static constexpr float kHeadWeights[4] = {1.0f, 1.0f, 1.0f, 0.0f};
  const float4 head = target->headPoint;
  forEachModel(modelSet, [&](CChrModel& m) {
    m.aimLook(head, frames, blend, static_cast<int32_t>(target->getKey()), kHeadWeights);
  });
}

void CChrBase::clearLookTarget(float frames) {
  lookMarker = -10000.0f;
  lookWeight = 0.0f;
  lookParam = 0.0f;
  lookHandle.clear();
  const float fade = frames > 0.0f ? frames : 0.0f;
  forEachModel(modelSet, [&](CChrModel& m) { m.fadeOutLook(fade); });
}

void CChrBase::setLookLimits(const float limits[4], float a, float b) {
  forEachModel(modelSet, [&](CChrModel& m) { m.setLookControllerLimits(limits, a, b); });
}

void CChrBase::resetFaceControllers(float frames) {
  const bool instant = frames <= 0.0f;
  const float f = instant ? 1.0f : frames;
  if (modelSet == nullptr || modelSet->currentModel() == nullptr)
    return;
  for (int32_t i = 0; i < 2; ++i)
    if (CChrModel* m = modelSet->models[i])
      m->restartFace(f);
  CChrModel* third = modelSet->models[2];
  if (third == nullptr || third->hasFaceTrack == 0)
    return;
  third->faceHold = 0;
  // A timer running back is restarted only by an instant reset.
  if (third->faceTimer > 0.0f || (third->faceTimer < 0.0f && instant)) {
    third->faceTimer = -f;
    third->faceTimerSpan = f;
  }
}

void CChrBase::gazeAtCharacter(CChrBase* target, float a, float b, float c, bool keep) {
  if (target == nullptr || !target->hasModel())
    return;
  gazeHandle = target->selfHandle;
  gazePoint = float4{};
  gazeResetPending = keep ? 1 : 0;
  gazeParam = b;
  gazeWeight = a;
  const float4 mid = target->eyeMidpoint();
  forEachModel(modelSet, [&](CChrModel& m) { m.aimEyes(mid, b, c); });
}

void CChrBase::gazeAtPoint(const float4& point, float frames) {
  gazeHandle.clear();
  gazePoint = point;
  gazeWeight = -1.0f;
  gazeParam = 0.0f;
  gazeResetPending = 0;
  forEachModel(modelSet, [&](CChrModel& m) { m.aimEyes(point, frames, 0.0f); });
}

void CChrBase::gazeInDirection(float angle, float pitch, float frames) {
  gazeWeight = 0.0f;
  gazeParam = 0.0f;
  gazeHandle.clear();
  gazePoint = float4{};
  const CChrModel* current = modelSet != nullptr ? modelSet->currentModel() : nullptr;
  if (current == nullptr)
    return;
  // The direction of (yaw, pitch) in the model's frame, turned by the
  // model's own yaw; a positive pitch looks up.
  const float a = current->frameYaw + angle;
  const float horizontal = std::cos(pitch);
  const float4 eye = current->eyePoint;
  const float4 point{eye.x + 10.0f * horizontal * std::sin(a), eye.y + 10.0f * std::sin(pitch),
                     eye.z + 10.0f * horizontal * std::cos(a), eye.w};
  forEachModel(modelSet, [&](CChrModel& m) { m.aimEyes(point, frames, 60.0f); });
}

void CChrBase::clearGazeTarget(float frames) {
  gazeWeight = 0.0f;
  gazeHandle.clear();
  gazePoint = float4{};
  if (gazeResetPending != 0) {
    gazeResetPending = 0;
    frames = 0.0f;
  }
  forEachModel(modelSet, [&](CChrModel& m) {
    m.fadeOutEyes(frames);
    m.eyes.hold = 0;
  });
}

bool CChrBase::isGazeActive() const {
  const CChrModel* current = modelSet != nullptr ? modelSet->currentModel() : nullptr;
  if (current == nullptr || (current->gazeTracks[0] == 0.0f && current->gazeTracks[1] == 0.0f))
    return false;
  return gazeHandle.isAlive();
}

void CChrBase::setLookOffsets(const float4& a, const float4& b) {
  forEachModel(modelSet, [&](CChrModel& m) {
    if (m.hasMotionState == 0)
      return;
    m.lookOrigin = float4{m.lookBaseOrigin.x - a.x, m.lookBaseOrigin.y - a.y, m.lookBaseOrigin.z - a.z,
                          m.lookBaseOrigin.w - a.w};
    m.lookTargetOffset = float4{m.lookBaseOffset.x + b.x, m.lookBaseOffset.y + b.y, m.lookBaseOffset.z + b.z,
                                m.lookBaseOffset.w + b.w};
    m.refreshLookData();
  });
}
