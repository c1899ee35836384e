#include "game/battle/atk_casts.h"

#include <cmath>
#include <cstring>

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

namespace {
// The last view point worked out on this thread, for the camera's eye and
// target and the pull-back it was asked with (characters' jobs ask it once
// per character and frame).
struct ViewPointCache {
  float eye[4] = {};
  float target[4] = {};
  float pullBack = 0.0f;
  CameraViewPoint view;
  bool valid = false;
};
thread_local ViewPointCache t_viewPoint;

// The filter's margin around the cone's edge: points closer to it than this
// go through the exact yaw comparison.
constexpr float kConeMargin = 1.0e-3f;
constexpr float kHalfPi = 1.5707964f;
} // namespace

CameraViewCone::CameraViewCone(float angle) : halfAngle(angle) {
  const float inner = angle - kConeMargin, outer = angle + kConeMargin;
  filtered = inner > 0.0f && outer < kHalfPi;
  if (filtered) {
    const float ci = std::cos(inner), co = std::cos(outer);
    innerCosSq = ci * ci;
    outerCosSq = co * co;
  }
}

const CameraViewPoint* getCameraViewPoint(float pullBack) {
  const CGameCamera* camera = CGameCamera::current();
  if (camera == nullptr)
    return nullptr;
  ViewPointCache& cache = t_viewPoint;
  if (!cache.valid || std::memcmp(cache.eye, camera->eye, sizeof cache.eye) != 0 ||
      std::memcmp(cache.target, camera->target, sizeof cache.target) != 0 ||
      std::memcmp(&cache.pullBack, &pullBack, sizeof pullBack) != 0) {
    const float4 eye{camera->eye[0], camera->eye[1], camera->eye[2], camera->eye[3]};
    const float4 target{camera->target[0], camera->target[1], camera->target[2], camera->target[3]};
    CameraViewPoint& view = cache.view;
    view.heading = yawOfVector(vecSub(target, eye));
    const float4 forward = yawToForward(wrapAnglePi(view.heading));
    view.viewer = vecSub(eye, vecMulScalar(forward, pullBack));
    view.forwardX = std::sin(view.heading);
    view.forwardZ = std::cos(view.heading);
    std::memcpy(cache.eye, camera->eye, sizeof cache.eye);
    std::memcpy(cache.target, camera->target, sizeof cache.target);
    cache.pullBack = pullBack;
    cache.valid = true;
  }
  return &cache.view;
}

bool isInViewCone(const float4& point, const CameraViewPoint& view, const CameraViewCone& cone) {
  const float dx = point.x - view.viewer.x, dz = point.z - view.viewer.z;
  if (cone.filtered) {
    // Clear of the edge, the angle to the heading decides by the cosine:
    // dot / |d| against cos(halfAngle -+ margin), squared.
    const float dot = dx * view.forwardX + dz * view.forwardZ;
    const float lengthSq = dx * dx + dz * dz;
    // The view point itself has no direction: the yaw comparison decides.
    if (lengthSq > 0.0f) {
      if (dot > 0.0f && dot * dot >= cone.innerCosSq * lengthSq)
        return true;
      if (dot <= 0.0f || dot * dot < cone.outerCosSq * lengthSq)
        return false;
    }
  }
  const float off = wrapAnglePi(yawOfVector(vecSub(point, view.viewer)) - view.heading);
  return cone.halfAngle >= std::fabs(off);
}

bool isInCameraView(const float4& point, float halfAngle, float pullBack) {
  const CameraViewPoint* view = getCameraViewPoint(pullBack);
  if (view == nullptr)
    return false;
  const float off = wrapAnglePi(yawOfVector(vecSub(point, view->viewer)) - view->heading);
  return halfAngle >= std::fabs(off);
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
