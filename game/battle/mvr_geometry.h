// Geometry of moving objects: yaws and XZ distances between objects and
// points, and small rotation helpers. The object functions take any movable
// object that answers getPosition() (a four-lane position) and getAngle()
// (its yaw); "other" objects are pointers and may be null.
#pragma once

#include <cfloat>
#include <cstdint>

#include "system/math/math_helpers.h"

// Three rows of a rotation (w lanes 0).
struct alignas(16) mat34 {
  float4 rows[3];
};

// atan2(x, z) through the four-lane atan2.
float vecYawAngle(const float4& v);
// The yaw of v's XZ part; 0 for a zero XZ part.
float getVectorYaw(const float4& v);
// XZ distance; 0 when the squared distance is not above the smallest normal float.
float xzDistance(const float4& a, const float4& b);
// to - from wrapped to -pi..pi and clamped to [-limit, limit].
float clampYawStep(float from, float limit, float to);
// The rotation turning +Z (or +Y for the second form) onto dir; the identity
// for a zero vector.
float4 rotationFromDirection(const float4& dir);
float4 rotationFromDirectionY(const float4& dir);
// a within the closed range between b and c, whichever is larger.
bool isBetween(float a, float b, float c);
// Both the X and Z differences below 0.0001.
bool xzEqualWithin(const float4& a, const float4& b);
// Rows (c, 0, -s, 0), (0, 1, 0, 0), (s, 0, c, 0).
mat34 mat34RotationY(float angle);
mat34 mat34RotationYOf(const float4& v);
float4 mat34TransformDir(const mat34& m, const float4& v);
float4 upVector();
// a += b; returns a.
float4& vec4Add(float4& a, const float4& b);
// All bits set in every lane when v.x == x, else 0.
float4 laneEquals(float x, const float4& v);

namespace MvrDetail {
inline float4 positionOf(const auto& obj) { return obj.getPosition(); }
} // namespace MvrDetail

// Yaw from the object's facing to p, in -pi..pi; 0 when p is straight above or below.
template <class Obj>
float getRelativeYawToPoint(const Obj& obj, const float4& p) {
  const float4 d = vecSub(p, MvrDetail::positionOf(obj));
  if (d.x == 0.0f && d.z == 0.0f)
    return 0.0f;
  return wrapAnglePi(vecYawAngle(d) - obj.getAngle());
}
template <class Obj, class Other>
float getRelativeYawToObject(const Obj& obj, const Other* other) {
  return other != nullptr ? getRelativeYawToPoint(obj, MvrDetail::positionOf(*other)) : 0.0f;
}
// Absolute yaw of the direction from the object to p.
template <class Obj>
float getYawToPoint(const Obj& obj, const float4& p) {
  return getVectorYaw(vecSub(p, MvrDetail::positionOf(obj)));
}
template <class Obj, class Other>
float getYawToObject(const Obj& obj, const Other* other) {
  return other != nullptr ? getYawToPoint(obj, MvrDetail::positionOf(*other)) : 0.0f;
}
template <class Obj>
float xzDistanceToObject(const Obj& obj, const float4& p) {
  return xzDistance(MvrDetail::positionOf(obj), p);
}
template <class Obj, class Other>
float xzDistanceBetween(const Obj& obj, const Other* other) {
  return other != nullptr ? xzDistance(MvrDetail::positionOf(obj), MvrDetail::positionOf(*other)) : 0.0f;
}
template <class Obj>
float distanceSqToObject(const Obj& obj, const float4& p) {
  return vecLengthSq3(vecSub(p, MvrDetail::positionOf(obj))).x;
}
template <class Obj, class Other>
float distanceSqBetween(const Obj& a, const Other* b) {
  return b != nullptr ? distanceSqToObject(a, MvrDetail::positionOf(*b)) : 0.0f;
}
template <class Obj>
bool isWithin(const Obj& obj, const float4& p, float r) {
  return distanceSqToObject(obj, p) < r * r;
}
// The object stands at the far-away warp position (x above 9990).
template <class Obj>
bool isAboveLimit(const Obj& obj) {
  return MvrDetail::positionOf(obj).x > 9990.0f;
}
// The position plus dist along the object's yaw + angle.
template <class Obj>
float4 pointInFront(const Obj& obj, float angle, float dist) {
  const float4 forward = yawToForward(wrapAnglePi(obj.getAngle() + angle));
  return vecAdd(MvrDetail::positionOf(obj), vecMulScalar(forward, dist));
}
// Squared distance minus the square of the two body widths' sum: below 0
// when the bodies overlap; 0 without the other object.
template <class Obj, class Other>
float gapSqBetween(const Obj& a, const Other* b) {
  if (b == nullptr)
    return 0.0f;
  const float reach = a.getBodyWidth() + b->getBodyWidth();
  return distanceSqBetween(a, b) - reach * reach;
}

// How offsetPosition turns its offset: by the object's yaw, by a given yaw,
// or by the yaw from the object toward a point.
enum class OffsetYaw : int32_t { Object = 0, Given = 1, TowardPoint = 2 };

// The object's position plus offset (x right, y up, z forward) turned first
// by pitch (radians, positive tips forward upwards) and then by the yaw the
// mode names, raised by lift.
template <class Obj>
float4 offsetPosition(const Obj& obj, const float4& offset, OffsetYaw mode, float givenYaw, const float4& point,
                      float pitch = 0.0f, float lift = 0.0f) {
  float yaw = obj.getAngle();
  if (mode == OffsetYaw::Given)
    yaw = givenYaw;
  else if (mode == OffsetYaw::TowardPoint)
    yaw = getYawToPoint(obj, point);
  float4 local = offset;
  if (pitch != 0.0f) {
    const float4 angle = vecSplat(pitch);
    float4 s, c;
    sinCosVec4(&angle, &s, &c);
    local = float4{offset.x, offset.y * c.x + offset.z * s.x, offset.z * c.x - offset.y * s.x, 0.0f};
  }
  float4 out = vecAdd(MvrDetail::positionOf(obj), mat34TransformDir(mat34RotationY(yaw), local));
  out.y += lift;
  return out;
}

// A position handed to movement with a value, and whether its XZ part moved.
struct MoverPosition {
  float4 position = {};
  float value = 0.0f;
  uint8_t xzChanged = 0;
};
// Stores pos and value; xzChanged = 1 when x or z differs from the stored position.
void setMoverPosition(MoverPosition* rec, const float4& pos, float value);

// The skill number of the skill action the object plays, else 0.
template <class Obj>
uint16_t getSkillNo(const Obj& obj, uint16_t* out) {
  *out = obj.isPlayingSkillAction() ? static_cast<uint16_t>(obj.getPlayingSkillId()) : 0;
  return *out;
}
