// Turning, facing, look and gaze of a character.
#include <cmath>
#include <cstring>

#include "game/battle/battle_clock.h"
#include "game/character/chr_base.h"
#include "system/math/vec_math.h"

namespace {

constexpr float kTwoPi = 6.2831855f;
constexpr float kQuarterTurnLimit = 1.5706964f;  // front/back split of the foot choice

// Yaw of the horizontal direction from `from` to `to` (0 along +z).
float yawTowards(const float4& from, const float4& to) { return std::atan2(to.x - from.x, to.z - from.z); }

}  // namespace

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
    if (!chooseTurnFoot(yawTowards(position, target->getTargetPointPosition()), foot, direction, true)) {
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
  startCurve(&answer, turnCurve, request, 0.0f);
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
      a = wrapAnglePi(turnCurve.start + m * easeCurve(turnCurve.easing, std::fmin(r, 1.0f)));
    }
    pendingAngle = a;
    bodyYaw = wrapAnglePi(bodyYaw + (a - yaw));
    resolvedAngle = a;
    anglePending = 1;
    return;
  }

  if (turnRequested == 0)
    return;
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

void CChrBase::lookAtPoint(const float4& /*point*/, float frames, float /*param*/, const float* /*extra*/) {
  lookHandle.clear();
  lookWeight = frames;
  lookParam = 0.0f;
}

void CChrBase::lookAtXyz(float x, float y, float z, float frames, float param, const float* extra) {
  lookAtPoint(float4{x, y, z, 0.0f}, frames, param, extra);
}

void CChrBase::lookAtCharacter(CChrBase* target, float frames, float param, float /*blend*/) {
  if (target == nullptr || !target->hasModel())
    return;
  lookHandle = target->selfHandle;
  lookWeight = frames;
  lookParam = param;
}

void CChrBase::clearLookTarget(float /*frames*/) {
  lookMarker = -10000.0f;
  lookWeight = 0.0f;
  lookParam = 0.0f;
  lookHandle.clear();
}

void CChrBase::gazeAtCharacter(CChrBase* target, float a, float b, float /*c*/, bool keep) {
  if (target == nullptr || !target->hasModel())
    return;
  gazeHandle = target->selfHandle;
  gazePoint = float4{};
  gazeResetPending = keep ? 1 : 0;
  gazeParam = b;
  gazeWeight = a;
}

void CChrBase::gazeAtPoint(const float4& point, float /*frames*/) {
  gazeHandle.clear();
  gazePoint = point;
  gazeWeight = -1.0f;
  gazeParam = 0.0f;
  gazeResetPending = 0;
}

void CChrBase::gazeInDirection(float /*angle*/, float /*pitch*/, float /*frames*/) {
  gazeWeight = 0.0f;
  gazeParam = 0.0f;
  gazeHandle.clear();
  gazePoint = float4{};
}

void CChrBase::clearGazeTarget(float /*frames*/) {
  gazeWeight = 0.0f;
  gazeHandle.clear();
  gazePoint = float4{};
  gazeResetPending = 0;
}

bool CChrBase::isGazeActive() const { return hasModel() && gazeHandle.isAlive(); }
