#include "game/character/chr_move_program.h"

#include <algorithm>
#include <cmath>

#include "system/math/math_helpers.h"
#include "system/ui/ui_curve.h"

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kTwoPi = 6.28318530717959f;
constexpr float kHalfPi = 1.57079632679490f;
constexpr float kTiny = 0.0001f;

float4 add3(const float4& a, const float4& b) { return float4{a.x + b.x, a.y + b.y, a.z + b.z, a.w}; }
float4 sub3(const float4& a, const float4& b) { return float4{a.x - b.x, a.y - b.y, a.z - b.z, a.w}; }
float4 scale3(const float4& v, float s) { return float4{v.x * s, v.y * s, v.z * s, v.w}; }
float length3(const float4& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }
float lengthXZ(const float4& v) { return std::sqrt(v.x * v.x + v.z * v.z); }
float dot3(const float4& a, const float4& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

float4 lerp(const float4& a, const float4& b, float p) {
  return float4{a.x + p * (b.x - a.x), a.y + p * (b.y - a.y), a.z + p * (b.z - a.z), a.w + p * (b.w - a.w)};
}

// v turned about the vertical axis by angle (forward (0, 0, 1) goes to the
// yaw's ground direction).
float4 turnY(const float4& v, float angle) {
  const float c = std::cos(angle), s = std::sin(angle);
  return float4{v.x * c + v.z * s, v.y, v.z * c - v.x * s, v.w};
}

float4 offsets(const MOVE_TARGET_DATA& r) { return add3(r.offsetA, r.offsetB); }

float progressAt(const MOVE_TARGET_DATA& r, float time) { return r.duration == 0.0f ? 1.0f : time / r.duration; }

// The plain path point L(E(p)) of kinds 4, 7 and 8 (kind 8 clamps the eased
// progress). Inlined: it is the whole of the common arc's step.
[[gnu::always_inline]] inline float4 pathPoint(const MOVE_TARGET_DATA& r, float p) {
  float q = p < 1.0f ? applyEasing(r.easing, p) : p;
  if (r.kind == 8)
    q = std::clamp(q, 0.0f, 1.0f);
  return lerp(r.startPosition, r.endPosition, q);
}

// Ends the program at the end time: with flag 0x01 and time at or past it.
[[gnu::always_inline]] inline bool checkMoveTimeEnd(float4* out, MOVE_TARGET_DATA& r, float time, float y) {
  if ((r.flags & MOVE_TARGET_DATA::kFlagEndAtEndTime) == 0 || !(time >= r.endTime))
    return false;
  if (r.snapAtEnd != 0)
    *out = add3(r.endPosition, offsets(r));
  if (r.heightOwned == 0)
    out->y = y;
  initMoveTarget(r);
  r.endReason = MOVE_TARGET_DATA::kEndTime;
  return true;
}

// The frames i of the homing window that fall inside [t, t + dt).
struct HomingFrames {
  int32_t first = 0;
  int32_t end = 0;  // one past the last
  bool any() const { return first < end; }
};

HomingFrames homingFrames(const MOVE_TARGET_DATA& r, float t, float dt) {
  HomingFrames f;
  const float lo = std::max(static_cast<float>(r.homingWindowStart), std::ceil(t));
  // Whole frames below t + dt and below the window end.
  float hi = std::ceil(t + dt);
  hi = std::min(hi, static_cast<float>(r.homingWindowEnd));
  if (lo < hi) {
    f.first = static_cast<int32_t>(lo);
    f.end = static_cast<int32_t>(hi);
  }
  return f;
}

// Whole frames crossed in [t, t + dt).
float framesCrossed(float t, float dt) { return std::max(0.0f, std::ceil(t + dt) - std::ceil(t)); }

float4 aimPoint(const MOVE_TARGET_DATA& r, int32_t frame) {
  const float span = static_cast<float>(r.homingWindowEnd) - static_cast<float>(r.homingWindowStart);
  const float k = span > 0.0f ? (static_cast<float>(frame) - static_cast<float>(r.homingWindowStart)) / span : 1.0f;
  return lerp(r.homingStartTarget, r.homingTarget, k);
}

// v turned toward to by at most angle about the axis perpendicular to both.
float4 turnToward(const float4& v, const float4& to, float angle) {
  const float len = length3(to);
  if (!(len > kTiny))
    return v;
  const float4 n = scale3(to, 1.0f / len);
  const float c = std::clamp(dot3(v, n), -1.0f, 1.0f);
  const float between = std::acos(c);
  if (between <= angle)
    return float4{n.x, n.y, n.z, v.w};
  float4 axis{v.y * n.z - v.z * n.y, v.z * n.x - v.x * n.z, v.x * n.y - v.y * n.x, 0.0f};
  const float al = length3(axis);
  if (!(al > 0.0f))
    return v;
  axis = scale3(axis, 1.0f / al);
  // Rodrigues: v cos + (axis x v) sin (axis is perpendicular to v).
  const float cs = std::cos(angle), sn = std::sin(angle);
  const float4 cross{axis.y * v.z - axis.z * v.y, axis.z * v.x - axis.x * v.z, axis.x * v.y - axis.y * v.x, 0.0f};
  return float4{v.x * cs + cross.x * sn, v.y * cs + cross.y * sn, v.z * cs + cross.z * sn, v.w};
}

// Kinds 4 and 8 with homing: the output, given the plain path point at e.
float4 stepMoveHoming(MOVE_TARGET_DATA& r, const float4& path, float t, float dt, float e) {
  const bool ground = r.kind == 4;
  if (!(r.turnRate > 0.0f)) {
    r.homingCorrection = float4{};
    return ground ? add3(path, offsets(r)) : add3(add3(path, r.homingOffset), r.offsetB);
  }
  const HomingFrames frames = homingFrames(r, t, dt);
  // Step length: how far the plain path moved over the last frame.
  const float s = length3(sub3(path, pathPoint(r, progressAt(r, e - 1.0f))));
  if (!frames.any()) {
    r.homingCorrection = float4{};
    if (ground)
      return add3(add3(path, r.homingOffset), offsets(r));
    const float4 from = sub3(r.homingResume, offsets(r));
    return add3(add3(from, scale3(r.direction, s * framesCrossed(t, dt))), r.offsetB);
  }
  float4 pos = sub3(r.homingResume, offsets(r));
  if (ground) {
    const float ws = static_cast<float>(r.homingWindowStart);
    if (ws >= t && ws < t + dt)
      pos = pathPoint(r, progressAt(r, ws));
    float heading = wrapAnglePi(r.yaw + r.homingYawOffset);
    for (int32_t i = frames.first; i < frames.end; ++i) {
      const float4 to = sub3(aimPoint(r, i), pos);
      const float step = std::min(lengthXZ(to), s);
      if (step < kTiny)
        continue;
      const float turn = wrapAnglePi(std::atan2(to.x, to.z) - heading);
      heading = wrapAnglePi(heading + std::clamp(turn, -r.turnRate, r.turnRate));
      pos.x += std::sin(heading) * step;
      pos.z += std::cos(heading) * step;
    }
    r.homingYawChange = -wrapAnglePi(r.homingYawOffset + r.yaw - heading);
  } else {
    float4 dir = moveForward(r.pitch + r.homingPitchOffset, r.yaw + r.homingYawOffset);
    float rate = r.turnRate;
    if (r.turnRateAtWindowEnd > 0.0f) {
      const float ws = static_cast<float>(r.homingWindowStart), we = static_cast<float>(r.homingWindowEnd);
      const float k = we > ws ? std::clamp((std::floor(t) - ws) / (we - ws), 0.0f, 1.0f) : 1.0f;
      rate = r.turnRate + k * (r.turnRateAtWindowEnd - r.turnRate);
    }
    for (int32_t i = frames.first; i < frames.end; ++i) {
      dir = turnToward(dir, sub3(aimPoint(r, i), pos), rate);
      pos = add3(pos, scale3(dir, s));
    }
    r.direction = float4{dir.x, dir.y, dir.z, 0.0f};
    const float finalYaw = std::atan2(dir.x, dir.z);
    const float finalPitch = std::atan2(-dir.y, lengthXZ(dir));
    r.homingYawChange = -wrapAnglePi(r.homingYawOffset + r.yaw - finalYaw);
    r.homingPitchChange = -wrapAnglePi(r.homingPitchOffset + r.pitch - finalPitch);
  }
  r.homingCorrection = sub3(sub3(pos, r.homingOffset), path);
  return add3(pos, r.offsetB);
}

void beginProgram(MOVE_TARGET_DATA& r, const float4& start, float time, uint8_t source, uint8_t kind) {
  initMoveTarget(r);
  r.source = source;
  r.kind = kind;
  r.startPosition = start;
  r.elapsed = time;
}

}  // namespace

float applyEasing(uint8_t kind, float x) {
  switch (kind) {
  case 1:
    return 1.0f - std::cos(x * kHalfPi);
  case 2:
    return std::sin(x * kHalfPi);
  case 3:
    return (1.0f - std::cos(x * kPi)) * 0.5f;
  default:
    return x;
  }
}

float4 moveForward(float pitch, float yaw) {
  const float cp = std::cos(pitch);
  return float4{std::sin(yaw) * cp, -std::sin(pitch), std::cos(yaw) * cp, 0.0f};
}

void computeMoveArc(MOVE_TARGET_DATA& r, float a, float apex, float T, bool allowSinking) {
  if (a < 0.0f) {
    if (allowSinking) {
      r.acceleration = 0.0f;
      r.initialSpeed = a / T;
      return;
    }
    a = 0.0f;
  }
  float d = T / 2.0f;
  float e = apex / (d * d);
  if (a > 0.0f) {
    const float f = 4.0f * e * e * d * d - 4.0f * e * std::min(a, apex);
    float g = T;
    if (f >= 0.0f) {
      g = (std::sqrt(f) + 2.0f * e * d) / (2.0f * e);
      if (g == 0.0f)
        g = T;
    }
    d = T * T / g / 2.0f;
    e = apex / (d * d);
  }
  r.acceleration = -2.0f * e;
  r.initialSpeed = 2.0f * e * d;
}

void setupMoveCircle(MOVE_TARGET_DATA& r, const float4& start, float time, const MOVE_CIRCLE_DESC& desc) {
  beginProgram(r, start, time, 8, 5);
  r.centre = desc.centre;
  const float radius = lengthXZ(sub3(start, desc.centre));
  const float angle = desc.arcLength / std::max(kTiny, kTwoPi * radius) * kTwoPi;
  r.endPosition = add3(desc.centre, turnY(sub3(start, desc.centre), wrapAnglePi(angle)));
  r.yaw = angle;
  r.duration = desc.duration;
  r.endTime = desc.duration;
  r.flags = MOVE_TARGET_DATA::kFlagEndAtEndTime;
  r.easing = desc.easing;
}

void setupMoveDirected(MOVE_TARGET_DATA& r, const float4& start, float time, const MOVE_DIRECTED_DESC& desc) {
  beginProgram(r, start, time, 9, 4);
  r.yaw = wrapAnglePi(desc.yaw);
  r.endPosition = start;
  if (desc.speed >= kTiny) {
    const float distance = length3(sub3(desc.target, start));
    r.duration = distance / desc.speed;
    r.endPosition = add3(start, scale3(moveForward(0.0f, r.yaw), distance));
  }
  r.endTime = 2.0f * r.duration;
  r.homingTarget = desc.target;
  r.homingStartTarget = desc.target;
  r.stopDistance = desc.stopDistance;
  r.arrivalDistance = desc.arrivalDistance;
  r.turnRate = desc.turnRate;
  r.homingWindowStart = desc.windowStart;
  r.homingWindowEnd = desc.windowEnd;
  r.flags = static_cast<uint16_t>(desc.flags | 0x11u);
  if (desc.arrivalDistance > 0.0f)
    r.flags = static_cast<uint16_t>(r.flags | 0xE0u);
  r.horizontalArrival = 1;
  r.easing = desc.easing;
}

void setupMoveArc(MOVE_TARGET_DATA& r, const float4& start, float time, const MOVE_ARC_DESC& desc) {
  beginProgram(r, start, time, 10, 7);
  r.endPosition = desc.endPosition;
  r.duration = desc.duration;
  r.endTime = desc.duration;
  r.flags = 0x81;
  r.heightOwned = 1;
  r.verticalArc = 1;
  r.easing = desc.easing;
  computeMoveArc(r, desc.endHeight, desc.apexHeight, desc.duration, true);
}

void setupMoveAccelerated(MOVE_TARGET_DATA& r, const float4& start, float time, const MOVE_ACCEL_DESC& desc) {
  beginProgram(r, start, time, 11, 6);
  r.endPosition = desc.endPosition;
  r.initialSpeed = desc.initialSpeed;
  r.acceleration = desc.acceleration;
  const float4 d = sub3(desc.endPosition, start);
  if (desc.initialSpeed >= kTiny)
    r.endTime = lengthXZ(d) / desc.initialSpeed;
  r.yaw = wrapAnglePi(std::atan2(d.x, d.z));
  r.flags = MOVE_TARGET_DATA::kFlagEndAtEndTime;
}

void setupMoveLaunch(MOVE_TARGET_DATA& r, const float4& start, float time, const MOVE_LAUNCH_DESC& desc) {
  beginProgram(r, start, time, 12, 7);
  r.yaw = wrapAnglePi(desc.yaw);
  r.pitch = -wrapAnglePi(desc.pitch);
  float4 displacement = scale3(moveForward(r.pitch, r.yaw), desc.distance);
  displacement.y += desc.rise;
  r.endPosition = add3(start, displacement);
  const float len = length3(displacement);
  r.direction = len > 0.0f ? scale3(displacement, 1.0f / len) : float4{};
  r.direction.w = 0.0f;
  r.duration = desc.duration;
  r.endTime = desc.endTime;
  r.flags = static_cast<uint16_t>(desc.flags | MOVE_TARGET_DATA::kFlagEndAtEndTime);
  r.heightOwned = 1;
  r.verticalArc = desc.verticalArc;
  r.easing = desc.easing;
  computeMoveArc(r, desc.rise, desc.apexHeight, desc.duration, false);
  if (desc.rotate != 0) {
    r.kind = 10;
  } else if (desc.curve != 0) {
    r.kind = 9;
    r.curveControl = desc.curveControl;
  } else if (desc.homing != 0) {
    r.kind = 8;
    r.stopDistance = desc.stopDistance;
    r.arrivalDistance = desc.arrivalDistance;
    r.homingWindowStart = static_cast<uint16_t>(truncToInt(desc.windowStart));
    r.homingWindowEnd = static_cast<uint16_t>(truncToInt(desc.windowEnd));
    r.turnRate = desc.turnRate;
    r.flags = static_cast<uint16_t>(r.flags | MOVE_TARGET_DATA::kFlagStopDistance);
  }
}

bool updateMoveTarget(float4* out, MOVE_TARGET_DATA& r, float dt) {
  if (r.kind == 0)
    return false;
  const float t = r.elapsed;
  const float y = out->y;
  if (t != 0.0f && checkMoveTimeEnd(out, r, t + dt, y))
    return true;
  const float e = std::min(r.endTime, t + dt);
  r.elapsed = e;
  const float p = progressAt(r, e);
  // The travelled measure h is read only by the stop-distance test: kinds 4,
  // 6, 7 and 8 measure the output's distance from the start, kind 5 its arc.
  float h = 0.0f;
  bool measureFromStart = false;
  switch (r.kind) {
  case 3:
    r.homingCorrection = float4{};
    break;
  case 4:
  case 8:
    *out = stepMoveHoming(r, pathPoint(r, p), t, dt, e);
    measureFromStart = true;
    break;
  case 5: {
    const float q = p > 0.9999f ? 1.0f : p;
    const float v = applyEasing(r.easing, std::min(q, 1.0f));
    *out = add3(add3(r.centre, turnY(sub3(r.startPosition, r.centre), v * r.yaw)), offsets(r));
    h = v * r.yaw * lengthXZ(sub3(r.startPosition, r.centre));
    break;
  }
  case 6: {
    const float along = r.initialSpeed * e + r.acceleration * e * e / 2.0f;
    *out = add3(add3(r.startPosition, scale3(moveForward(0.0f, r.yaw), along)), offsets(r));
    if (r.initialSpeed > 0.0f && (r.flags & MOVE_TARGET_DATA::kFlagEndAtEndTime) != 0)
      r.snapAtEnd = 1;
    measureFromStart = true;
    break;
  }
  case 7: {
    float4 point = pathPoint(r, p);
    if (r.verticalArc != 0)
      point.y = r.startPosition.y + r.initialSpeed * e + r.acceleration * e * e / 2.0f;
    *out = add3(point, offsets(r));
    measureFromStart = true;
    break;
  }
  case 9: {
    const float c = p < 1.0f ? applyEasing(r.easing, p) : p;
    float4 point;
    if (c < 1.0f) {
      catmullRomThroughThree(&point, r.startPosition, r.curveControl, r.endPosition, c);
    } else {
      float4 last, before;
      catmullRomThroughThree(&last, r.startPosition, r.curveControl, r.endPosition, 1.0f);
      catmullRomThroughThree(&before, r.startPosition, r.curveControl, r.endPosition, 0.99f);
      point = add3(last, scale3(sub3(last, before), (c - 1.0f) * 100.0f));
    }
    r.curveProgress = c;
    *out = add3(point, offsets(r));
    break;
  }
  case 10: {
    const float q = p < 1.0f ? applyEasing(r.easing, p) : 1.0f;
    const float reach = length3(sub3(r.endPosition, r.startPosition));
    *out = add3(r.rotationOrigin, scale3(moveForward(r.pitch, r.yaw), q * reach));
    break;
  }
  default:
    break;
  }
  if (checkMoveTimeEnd(out, r, e, y))
    return true;
  if ((r.flags & MOVE_TARGET_DATA::kFlagStopDistance) != 0 && measureFromStart)
    h = length3(sub3(*out, r.startPosition));
  if ((r.flags & MOVE_TARGET_DATA::kFlagStopDistance) != 0 && h >= r.stopDistance) {
    if (r.heightOwned == 0)
      out->y = y;
    initMoveTarget(r);
    r.endReason = MOVE_TARGET_DATA::kEndStopDistance;
    return true;
  }
  if ((r.flags & MOVE_TARGET_DATA::kFlagArrival) != 0) {
    const float4 d = sub3(r.homingTarget, *out);
    const float dist = r.horizontalArrival != 0 ? lengthXZ(d) : length3(d);
    if (dist <= r.arrivalDistance) {
      if (r.heightOwned == 0)
        out->y = y;
      initMoveTarget(r);
      r.endReason = MOVE_TARGET_DATA::kEndArrival;
      return true;
    }
  }
  if (r.heightOwned == 0)
    out->y = y;
  return true;
}

float4 stepStraightProgram(MOVE_TARGET_DATA& record, const float4& from, const float4& velocity, float time) {
  const float speed = length3(velocity);
  if (!(speed > 0.0f) || !(time > 0.0f))
    return from;
  MOVE_LAUNCH_DESC desc;
  desc.distance = speed * time;
  desc.yaw = std::atan2(velocity.x, velocity.z);
  desc.pitch = std::atan2(velocity.y, lengthXZ(velocity));
  desc.duration = time;
  desc.endTime = time;
  setupMoveLaunch(record, from, 0.0f, desc);
  float4 out = from;
  updateMoveTarget(&out, record, time);
  return out;
}

float4 quatFromYaw(float angle) { return float4{0.0f, std::sin(angle / 2.0f), 0.0f, std::cos(angle / 2.0f)}; }

float4 quatRotateVector(const float4& q, const float4& v) {
  // v + 2w (q x v) + 2 q x (q x v)
  const float tx = 2.0f * (q.y * v.z - q.z * v.y);
  const float ty = 2.0f * (q.z * v.x - q.x * v.z);
  const float tz = 2.0f * (q.x * v.y - q.y * v.x);
  return float4{v.x + q.w * tx + (q.y * tz - q.z * ty), v.y + q.w * ty + (q.z * tx - q.x * tz),
                v.z + q.w * tz + (q.x * ty - q.y * tx), v.w};
}
