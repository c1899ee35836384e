#include "game/battle/mvr_geometry.h"

#include <cmath>
#include <cstring>

float vecYawAngle(const float4& v) { return vecAtan2(vecSplat(v.x), vecSplat(v.z)).x; }

float getVectorYaw(const float4& v) {
  if (v.x == 0.0f && v.z == 0.0f)
    return 0.0f;
  return vecYawAngle(v);
}

float xzDistance(const float4& a, const float4& b) {
  const float dsq = distanceSqXZ(a, b).x;
  return dsq > FLT_MIN ? fastSqrtf(dsq) : 0.0f;
}

float clampYawStep(float from, float limit, float to) {
  const float step = wrapAnglePi(to - from);
  return step < -limit ? -limit : step > limit ? limit : step;
}

namespace {
// The shortest-arc rotation from unit vector a to the direction d.
float4 rotationBetween(const float4& a, const float4& dir) {
  if (dir.x == 0.0f && dir.y == 0.0f && dir.z == 0.0f)
    return {0.0f, 0.0f, 0.0f, 1.0f};
  const float4 d = normalize3Exact(dir);
  const float dot = a.x * d.x + a.y * d.y + a.z * d.z;
  if (dot < -0.99999f) {
    // Opposite: half a turn about an axis perpendicular to a.
    return a.y != 0.0f ? float4{0.0f, 0.0f, 1.0f, 0.0f} : float4{0.0f, 1.0f, 0.0f, 0.0f};
  }
  const float4 axis{a.y * d.z - a.z * d.y, a.z * d.x - a.x * d.z, a.x * d.y - a.y * d.x, 1.0f + dot};
  return quaternionNormalize(axis);
}
} // namespace

float4 rotationFromDirection(const float4& dir) { return rotationBetween({0.0f, 0.0f, 1.0f, 0.0f}, dir); }
float4 rotationFromDirectionY(const float4& dir) { return rotationBetween({0.0f, 1.0f, 0.0f, 0.0f}, dir); }

bool isBetween(float a, float b, float c) {
  const float lo = b < c ? b : c;
  const float hi = b < c ? c : b;
  return a >= lo && a <= hi;
}

bool xzEqualWithin(const float4& a, const float4& b) {
  return std::fabs(a.x - b.x) < 0.0001f && std::fabs(a.z - b.z) < 0.0001f;
}

mat34 mat34RotationY(float angle) {
  mat44 m;
  mat44RotationY(&m, vecSplat(angle));
  return mat34{{m.rows[0], m.rows[1], m.rows[2]}};
}

mat34 mat34RotationYOf(const float4& v) { return mat34RotationY(v.x); }

float4 mat34TransformDir(const mat34& m, const float4& v) {
  return {v.x * m.rows[0].x + v.y * m.rows[1].x + v.z * m.rows[2].x,
          v.x * m.rows[0].y + v.y * m.rows[1].y + v.z * m.rows[2].y,
          v.x * m.rows[0].z + v.y * m.rows[1].z + v.z * m.rows[2].z,
          v.x * m.rows[0].w + v.y * m.rows[1].w + v.z * m.rows[2].w};
}

float4 upVector() { return {0.0f, 1.0f, 0.0f, 0.0f}; }

float4& vec4Add(float4& a, const float4& b) {
  a = vecAdd(a, b);
  return a;
}

float4 laneEquals(float x, const float4& v) {
  const uint32_t bits = v.x == x ? 0xffffffffu : 0u;
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return {f, f, f, f};
}

void setMoverPosition(MoverPosition* rec, const float4& pos, float value) {
  rec->xzChanged = rec->position.x != pos.x || rec->position.z != pos.z ? 1 : 0;
  rec->position = pos;
  rec->value = value;
}
