#include "game/character/chr_move_target.h"

#include <cmath>

#include "game/character/chr_move_program.h"
#include "game/character/chr_turn_curve.h"

namespace {

constexpr float kMinSpeed = 0.0001f;

void endRecord(CChrMoveTarget& record, uint16_t result) {
  initMoveTarget(record);
  record.result = result;
}

// One step toward aim, stopping reach short of it (x and z only).
void followToward(float4* moved, CChrMoveTarget& record, const float4& aim, float reach, float step) {
  const float dx = aim.x - moved->x, dz = aim.z - moved->z;
  const float dist = std::sqrt(dx * dx + dz * dz);
  if (dist <= reach) {
    endRecord(record, CChrMoveTarget::kResultArrived);
    return;
  }
  const float s = record.speed * step;
  // A zero (or NaN) speed waits where it is.
  if (!(s > 0.0f))
    return;
  const float ux = dx / dist, uz = dz / dist;
  if (dist - reach <= s) {
    moved->x = aim.x - ux * reach;
    moved->z = aim.z - uz * reach;
    endRecord(record, CChrMoveTarget::kResultArrived);
    return;
  }
  *moved = stepStraightProgram(record.line, *moved, float4{ux * record.speed, 0.0f, uz * record.speed, 0.0f}, step);
  const float next = record.speed + record.accel * step;
  record.speed = next > 0.0f ? next : 0.0f;
}

// One step of a straight line over totalDuration frames.
void followLine(float4* moved, CChrMoveTarget& record, float step) {
  // duration counts the frames left.
  const float total = record.totalDuration;
  if (!(total > 0.0f) || !(record.duration > 0.0f)) {
    endRecord(record, CChrMoveTarget::kResultArrived);
    return;
  }
  const float t = std::fmin(step, record.duration);
  if (!(t > 0.0f))
    return;
  const float dx = (record.destination.x - record.start.x) / total, dz = (record.destination.z - record.start.z) / total;
  *moved = stepStraightProgram(record.line, *moved, float4{dx, 0.0f, dz, 0.0f}, t);
  record.duration -= t;
  if (!(record.duration > 0.0f))
    endRecord(record, CChrMoveTarget::kResultArrived);
}

}  // namespace

void initMoveTarget(CChrMoveTarget& target) {
  const float4 kept = target.keptBlock;
  target = CChrMoveTarget{};
  target.keptBlock = kept;
  target.factor = 0.5f;
}

int16_t buildPositionPath(CChrMoveTarget& record, const CChrPathRequest& request, const float4& start, float extra) {
  initMoveTarget(record);
  record.variant = CChrMoveTarget::kVariantPosition;
  record.kind = CChrMoveTarget::kKindToPosition;
  record.start = start;
  record.destination = request.destination;
  const float dx = request.destination.x - start.x, dz = request.destination.z - start.z;
  if (request.speed >= kMinSpeed) {
    record.duration = std::sqrt(dx * dx + dz * dz) / request.speed;
    record.totalDuration = record.duration;
  }
  record.yaw = std::atan2(dx, dz);
  record.speed = request.speed;
  record.accel = request.accel;
  record.extra = extra;
  record.requestFlags = 1;
  return std::isnan(request.speed) || std::isnan(request.accel) ? kPathSpeedsNaN : int16_t{0};
}

void buildCharacterPath(CChrMoveTarget& record, const CChrChaseRequest& request, const float4& start) {
  initMoveTarget(record);
  record.variant = CChrMoveTarget::kVariantCharacter;
  record.kind = CChrMoveTarget::kKindToCharacter;
  record.start = start;
  record.speed = request.speed;
  record.accel = request.accel;
  record.stopDistance = request.stopDistance;
  record.requestFlags = request.requestFlags;
  record.skillFlags = request.skillFlags;
}

void buildSkillLine(CChrMoveTarget& record, const CChrSkillMoveRequest& request, const float4& start) {
  initMoveTarget(record);
  record.variant = CChrMoveTarget::kVariantLine;
  record.kind = CChrMoveTarget::kKindToCharacter;
  record.start = start;
  record.destination = request.destination;
  record.duration = request.duration;
  record.totalDuration = request.duration;
  record.yaw = std::atan2(request.destination.x - start.x, request.destination.z - start.z);
  record.requestFlags = static_cast<uint16_t>(request.flags | 1u);
  record.skillFlags = request.flag;
}

void followPath(float4* moved, CChrMoveTarget& record, float step) {
  if (record.kind == CChrMoveTarget::kKindNone || !(step > 0.0f))
    return;
  if (record.kind == CChrMoveTarget::kKindToPosition) {
    followToward(moved, record, record.destination, 0.0f, step);
  } else if (record.variant == CChrMoveTarget::kVariantLine) {
    followLine(moved, record, step);
  } else {
    followToward(moved, record, record.targetPoint, record.stopDistance > 0.0f ? record.stopDistance : 0.0f, step);
  }
}

uint32_t stepEasedMove(float4* point, CChrTimedMove& record, float step) {
  if (record.curveKind < 1 || record.curveKind > 11)
    return kEasedMoveNoPoint;
  record.elapsed += step;
  const float r = record.duration > 0.0f ? std::fmin(record.elapsed / record.duration, 1.0f) : 1.0f;
  const float e = easeCurve(record.easing, r);
  record.current = float4{record.start.x + (record.end.x - record.start.x) * e,
                          record.start.y + (record.end.y - record.start.y) * e,
                          record.start.z + (record.end.z - record.start.z) * e, record.start.w};
  *point = record.current;
  if (r >= 1.0f) {
    record.curveKind = 0;
    return kEasedMoveEnded;
  }
  return kEasedMoveRunning;
}
