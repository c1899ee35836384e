#include "game/character/chr_move_target.h"

#include <cmath>

#include "game/character/chr_base.h"
#include "game/character/chr_move_program.h"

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

int32_t setupSimpleMove(int32_t* code, CChrTimedMove& record, const SIMPLE_MOVE_DESC* desc, const CChrBase* chr,
                        float time) {
  int32_t answer = kSimpleMoveBad;
  if (desc != nullptr && chr != nullptr && desc->format == 1 && desc->kind >= 1 && desc->kind <= 5) {
    const float4 start = chr->position;
    const float facing = chr->yaw;
    const float angle = facing + desc->angleOffset;
    const float4 way = moveForward(0.0f, angle);
    auto along = [&](float length) {
      return float4{start.x + way.x * length, start.y, start.z + way.z * length, start.w};
    };
    record.end = start;
    record.duration = 0.0f;
    record.angle = angle;
    switch (desc->kind) {
    case 1:
      if (desc->speed >= kMinSpeed) {
        record.end = along(desc->distance);
        record.duration = desc->distance / desc->speed;
      }
      break;
    case 2: {
      record.end = desc->point;
      const float dx = desc->point.x - start.x, dy = desc->point.y - start.y, dz = desc->point.z - start.z;
      if (desc->speed >= kMinSpeed)
        record.duration = std::sqrt(dx * dx + dy * dy + dz * dz) / desc->speed;
      record.angle = facing;
      break;
    }
    case 3:
      record.end = along(desc->speed * desc->time);
      record.duration = desc->time;
      break;
    case 4:
      record.end = along(desc->distance);
      record.duration = desc->time;
      break;
    default:
      record.end = desc->point;
      record.duration = desc->time;
      record.angle = facing;
      break;
    }
    record.start = start;
    record.current = start;
    record.centre = float4{};
    record.kind = CChrTimedMove::kKindStraight;
    record.easing = desc->easing;
    record.elapsed = time;
    answer = kSimpleMoveFinished;
  }
  if (code != nullptr)
    *code = answer;
  return answer;
}

int32_t updateSimpleMove(int32_t* code, float4* out, CChrTimedMove& record, float dt) {
  int32_t answer = kSimpleMoveBad;
  if (record.kind >= 1 && record.kind <= 11) {
    const float t = record.elapsed + dt;
    if (t >= record.duration) {
      record.elapsed = record.duration;
      record.kind = CChrTimedMove::kKindFinished;
      record.current = record.end;
      *out = record.end;
      answer = kSimpleMoveFinished;
    } else {
      record.elapsed = t;
      float progress = record.duration == 0.0f ? 1.0f : t / record.duration;
      if (progress > 0.9999f)
        progress = 1.0f;
      const float e = applyEasing(record.easing, progress);
      if (record.kind == CChrTimedMove::kKindStraight) {
        const float4& a = record.start;
        const float4& b = record.end;
        record.current = float4{a.x + e * (b.x - a.x), a.y + e * (b.y - a.y), a.z + e * (b.z - a.z), a.w + e * (b.w - a.w)};
        *out = record.current;
      } else if (record.kind == CChrTimedMove::kKindRotate) {
        const float4 arm{record.start.x - record.centre.x, record.start.y - record.centre.y,
                         record.start.z - record.centre.z, record.start.w};
        const float4 turned = quatRotateVector(quatFromYaw(e * record.angle), arm);
        record.current = float4{record.centre.x + turned.x, record.centre.y + turned.y, record.centre.z + turned.z,
                                record.start.w};
        *out = record.current;
      }
      answer = kSimpleMoveRunning;
    }
  }
  if (code != nullptr)
    *code = answer;
  return answer;
}
