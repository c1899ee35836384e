#include "game/battle/atk_casts.h"

#include <cmath>

#include "game/battle/atk_obj_base.h"
#include "game/map/game_camera.h"
#include "system/math/math_helpers.h"

namespace {
CastPhysics* g_world = nullptr;

constexpr float kMinPullBack = 0.0001f;

float4 raised(const float4& p, float by) { return float4{p.x, p.y + by, p.z, p.w}; }

// The end moved toward the start by pullBack along the start-to-end direction
// fixed before the move: a pull-back longer than the segment passes the start.
float4 pulledBack(const float4& start, const float4& end, float pullBack) {
  if (!(std::fabs(pullBack) >= kMinPullBack))
    return end;
  const float4 dir = vecNormalize3(vecSub(end, start));
  return float4{end.x - dir.x * pullBack, end.y - dir.y * pullBack, end.z - dir.z * pullBack, end.w};
}
} // namespace

void setCastPhysics(CastPhysics* world) { g_world = world; }

CastPhysics* castPhysics() { return g_world; }

bool castSphereBetween(float4* hitPoint, float4* hitNormal, const float4& from, const float4& to, float radius,
                       float height, float lift, float pullBack, int32_t filter) {
  if (radius == kCastNoValue)
    radius = kCastDefaultSize;
  if (height == kCastNoValue)
    height = kCastDefaultSize;
  const float rise = height * 0.5f + lift;
  const float4 start = raised(from, rise);
  const float4 end = pulledBack(start, raised(to, rise), pullBack);

  float4 point{0.0f, 0.0f, 0.0f, 0.0f};
  float4 normal{0.0f, 0.0f, 0.0f, 0.0f};
  bool hit = false;
  if (CastPhysics* world = g_world) {
    if (world->shared) {
      std::lock_guard<std::mutex> lock(world->mutex);
      hit = world->castSphere(radius, start, end, &point, &normal, filter) >= 0;
    } else {
      hit = world->castSphere(radius, start, end, &point, &normal, filter) >= 0;
    }
  }
  if (hitPoint != nullptr)
    *hitPoint = point;
  if (hitNormal != nullptr)
    *hitNormal = normal;
  return hit;
}

bool castRayBetween(float4* hitPoint, const float4& from, const float4& to, float lift, float pullBack,
                    int32_t filter) {
  const float4 start = raised(from, lift);
  const float4 end = pulledBack(start, raised(to, lift), pullBack);
  float4 point{0.0f, 0.0f, 0.0f, 0.0f};
  const bool hit = g_world != nullptr && g_world->rayCast(start, end, &point, filter);
  if (hitPoint != nullptr)
    *hitPoint = point;
  return hit;
}

bool getCameraViewPoint(float pullBack, float4* viewer, float* heading) {
  const CGameCamera* camera = CGameCamera::current();
  if (camera == nullptr)
    return false;
  const float4 eye{camera->eye[0], camera->eye[1], camera->eye[2], camera->eye[3]};
  const float4 target{camera->target[0], camera->target[1], camera->target[2], camera->target[3]};
  *heading = yawOfVector(vecSub(target, eye));
  const float4 back = vecMulScalar(yawToForward(wrapAnglePi(*heading)), pullBack);
  *viewer = vecSub(eye, back);
  return true;
}

bool isInViewCone(const float4& point, const float4& viewer, float heading, float halfAngle) {
  const float off = wrapAnglePi(yawOfVector(vecSub(point, viewer)) - heading);
  return halfAngle >= std::fabs(off);
}

bool isInCameraView(const float4& point, float halfAngle, float pullBack) {
  float4 viewer{};
  float heading = 0.0f;
  if (!getCameraViewPoint(pullBack, &viewer, &heading))
    return false;
  return isInViewCone(point, viewer, heading, halfAngle);
}

bool CAtkObjBase::castSphereTo(float4* hitPoint, const float4& to, float radius, float height, float lift,
                               float pullBack) const {
  if (radius == kCastNoValue)
    radius = getFrontOffset();
  return castSphereBetween(hitPoint, nullptr, getPosition(), to, radius, height, lift, pullBack,
                           getCollisionFilter(0));
}

bool CAtkObjBase::castSphereFromOffset(float4* hitPoint, const float4& to, float4* offset, float radius, float height,
                                       float lift, float pullBack, float4* hitNormal) const {
  if (radius == kCastNoValue)
    radius = getFrontOffset();
  float4 turned{0.0f, 0.0f, 0.0f, 0.0f};
  if (offset != nullptr) {
    if (offset->x != 0.0f || offset->y != 0.0f || offset->z != 0.0f) {
      const float yaw = getAngle();
      const float s = std::sin(yaw);
      const float c = std::cos(yaw);
      const float x = offset->x;
      const float z = offset->z;
      offset->x = x * c + z * s;
      offset->z = z * c - x * s;
    }
    turned = *offset;
  }
  const float4 position = getPosition();
  const float4 start{position.x + turned.x, position.y + turned.y, position.z + turned.z, position.w};
  return castSphereBetween(hitPoint, hitNormal, start, to, radius, height, lift, pullBack, getCollisionFilter(0));
}
