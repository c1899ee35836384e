#include "game/map/physics_objects.h"

#include <atomic>
#include <cmath>
#include <map>
#include <mutex>

namespace {
std::mutex g_mutex; // the world's mutex: every call below holds it inside
std::atomic<PhysicsWorld*> g_world{nullptr};
std::map<int32_t, int32_t> g_removed;
// The filter of the ground normal's rays.
constexpr int32_t kGroundNormalFilter = 2;
} // namespace

PhysicsWorld* installPhysicsWorld(PhysicsWorld* world) { return g_world.exchange(world); }

PhysicsWorld* physicsWorld() { return g_world.load(std::memory_order_acquire); }

bool physicsGroundHeight(float* outHeight, float4* outNormal, const float4& position, float up, float reach,
                         int32_t filter) {
  const float4 from{position.x, position.y + up, position.z, 1.0f};
  const float4 to{position.x, position.y - reach, position.z, 1.0f};
  PhysicsHit hit;
  if (!physicsRayCast(from, to, filter, &hit))
    return false;
  if (outHeight)
    *outHeight = hit.point.y;
  if (outNormal)
    *outNormal = hit.normal;
  return true;
}

bool physicsCastSphereDown(const float4& point, float radius, int32_t filter, float* outHeight) {
  const float4 to{point.x, point.y - 1000.0f, point.z, 1.0f};
  PhysicsHit hit;
  if (!physicsCastSphere(radius, point, to, filter, &hit))
    return false;
  if (outHeight)
    *outHeight = hit.point.y;
  return true;
}

bool physicsRayCast(const float4& from, const float4& to, int32_t filter, PhysicsHit* hit) {
  std::lock_guard<std::mutex> lock(g_mutex);
  PhysicsWorld* world = physicsWorld();
  PhysicsHit local;
  return world && world->rayCast(from, to, filter, hit ? hit : &local);
}

int32_t physicsRayCastMaterial(const float4& from, const float4& to, int32_t filter, PhysicsHit* hit) {
  PhysicsHit local;
  PhysicsHit* out = hit ? hit : &local;
  return physicsRayCast(from, to, filter, out) ? out->surface : -1;
}

bool physicsCastSphere(float radius, const float4& from, const float4& to, int32_t filter, PhysicsHit* hit) {
  std::lock_guard<std::mutex> lock(g_mutex);
  PhysicsWorld* world = physicsWorld();
  PhysicsHit local;
  return world && world->castSphere(radius, from, to, filter, hit ? hit : &local);
}

bool physicsGroundNormal(float4* outNormal, const float4* points, int32_t count, float reach) {
  if (points == nullptr || count <= 0)
    return false;
  float4 sum{0.0f, 0.0f, 0.0f, 0.0f};
  int32_t hits = 0;
  {
    std::lock_guard<std::mutex> lock(g_mutex);  // one lock over all rays
    PhysicsWorld* world = physicsWorld();
    if (world == nullptr)
      return false;
    for (int32_t i = 0; i < count; ++i) {
      const float4& p = points[i];
      PhysicsHit hit;
      if (!world->rayCast(float4{p.x, p.y + reach, p.z, 1.0f}, float4{p.x, p.y - 1000.0f, p.z, 1.0f},
                          kGroundNormalFilter, &hit))
        continue;
      if (hit.bodyId >= 0)
        continue;  // bodies are not ground
      sum.x += hit.normal.x;
      sum.y += hit.normal.y;
      sum.z += hit.normal.z;
      ++hits;
    }
  }
  if (hits == 0)
    return false;
  if (outNormal != nullptr) {
    const float len = std::sqrt(sum.x * sum.x + sum.y * sum.y + sum.z * sum.z);
    if (std::fabs(sum.x) + std::fabs(sum.y) + std::fabs(sum.z) < 0.0001f || !(len > 0.0f))
      *outNormal = float4{0.0f, 0.0f, 1.0f, 1.0f};
    else
      *outNormal = float4{sum.x / len, sum.y / len, sum.z / len, 1.0f};
  }
  return true;
}

bool physicsGroundPlane(float4* outNormal, const float4 (&points)[3], const float4& origin, float reach,
                        int32_t filter, float4 (*outPoints)[3]) {
  float4 p[3];
  bool hit[3];
  int32_t hits = 0;
  for (int32_t i = 0; i < 3; ++i) {
    p[i] = points[i];
    float height = 0.0f;
    hit[i] = physicsGroundHeight(&height, nullptr, points[i], reach, 1000.0f, filter);
    if (hit[i]) {
      p[i] = float4{points[i].x, height, points[i].z, 0.0f};
      ++hits;
    }
  }
  if (hits < 2) {
    if (outNormal)
      *outNormal = float4{0.0f, 1.0f, 0.0f, 0.0f};
    if (outPoints)
      for (int32_t i = 0; i < 3; ++i)
        (*outPoints)[i] = p[i];
    return false;
  }
  if (hits == 2) {
    // The point that missed is made from the two that hit, in the same
    // winding: their midpoint moved a quarter turn about the vertical.
    const int32_t k = !hit[0] ? 0 : !hit[1] ? 1 : 2;
    const float4& a = p[(k + 1) % 3];
    const float4& b = p[(k + 2) % 3];
    const float4 m{a.x + (b.x - a.x) * 0.5f, a.y + (b.y - a.y) * 0.5f, a.z + (b.z - a.z) * 0.5f, 0.0f};
    const float tx = b.x - m.x, tz = b.z - m.z;
    p[k] = float4{m.x + tz, m.y, m.z - tx, 0.0f};
  }
  // A point more than 45 degrees above or below the origin flattens all three.
  for (int32_t i = 0; i < 3; ++i) {
    const float vx = p[i].x - origin.x, vy = p[i].y - origin.y, vz = p[i].z - origin.z;
    if (vx * vx + vy * vy + vz * vz > 2.0f * (vx * vx + vz * vz)) {
      for (float4& q : p)
        q.y = origin.y;
      break;
    }
  }
  auto unit = [](float4 v) {
    if (std::fabs(v.x) + std::fabs(v.y) + std::fabs(v.z) < 0.0001f)
      return float4{0.0f, 0.0f, 1.0f, 0.0f};
    const float len = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return float4{v.x / len, v.y / len, v.z / len, 0.0f};
  };
  const float4 a = unit(float4{p[1].x - p[0].x, p[1].y - p[0].y, p[1].z - p[0].z, 0.0f});
  const float4 b = unit(float4{p[2].x - p[1].x, p[2].y - p[1].y, p[2].z - p[1].z, 0.0f});
  if (outNormal)
    *outNormal = float4{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0.0f};
  if (outPoints)
    for (int32_t i = 0; i < 3; ++i)
      (*outPoints)[i] = p[i];
  return true;
}

int32_t physicsAddCapsule(const float4& centre, float radius, float height, int32_t filter) {
  std::lock_guard<std::mutex> lock(g_mutex);
  PhysicsWorld* world = physicsWorld();
  return world ? world->addCapsule(centre, radius, height, filter) : -1;
}

int32_t physicsAddPhantomCylinder(const float4& centre, float radius, float height, int32_t filter) {
  std::lock_guard<std::mutex> lock(g_mutex);
  PhysicsWorld* world = physicsWorld();
  return world ? world->addPhantomCylinder(centre, radius, height, filter) : -1;
}

float4 physicsGetBodyPosition(int32_t id) {
  std::lock_guard<std::mutex> lock(g_mutex);
  PhysicsWorld* world = physicsWorld();
  float4 centre{};
  if (!world || !world->getBodyPosition(id, &centre))
    return float4{};
  return centre;
}

void physicsMoveBody(int32_t id, const float4& centre) {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (PhysicsWorld* world = physicsWorld())
    world->moveBody(id, centre);
}

void physicsStepBody(int32_t id, float rate, const float4& from, const float4& to) {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (PhysicsWorld* world = physicsWorld())
    world->stepBody(id, rate, from, to);
}

void physicsRemoveObject(int32_t id) {
  std::lock_guard<std::mutex> lock(g_mutex);
  ++g_removed[id];
  if (PhysicsWorld* world = physicsWorld())
    world->removeBody(id);
}

int32_t physicsRemovedCount(int32_t id) {
  std::lock_guard<std::mutex> lock(g_mutex);
  const auto it = g_removed.find(id);
  return it != g_removed.end() ? it->second : 0;
}
