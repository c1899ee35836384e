#include "game/map/physics_objects.h"

#include <atomic>
#include <map>
#include <mutex>

namespace {
std::mutex g_mutex; // the world's mutex: every call below holds it inside
std::atomic<PhysicsWorld*> g_world{nullptr};
std::map<int32_t, int32_t> g_removed;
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

bool physicsGroundNormal(float4*, const float4*, int32_t, float) { return false; }

bool physicsGroundPlane(float4* outNormal, const float4 (&)[3], const float4&, float, int32_t, float4 (*)[3]) {
  if (outNormal)
    *outNormal = float4{0.0f, 1.0f, 0.0f, 0.0f};
  return false;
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
