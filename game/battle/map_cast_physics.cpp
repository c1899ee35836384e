#include "game/battle/map_cast_physics.h"

#include "game/map/physics_objects.h"

int32_t CMapCastPhysics::castSphere(float radius, const float4& start, const float4& end, float4* point,
                                    float4* normal, int32_t filter) {
  PhysicsHit hit;
  if (!physicsCastSphere(radius, start, end, filter, &hit))
    return -1;
  if (point != nullptr)
    *point = hit.point;
  if (normal != nullptr)
    *normal = hit.normal;
  return hit.surface >= 0 ? hit.surface : 0;
}

bool CMapCastPhysics::rayCast(const float4& start, const float4& end, float4* point, int32_t filter) {
  PhysicsHit hit;
  if (!physicsRayCast(start, end, filter, &hit))
    return false;
  if (point != nullptr)
    *point = hit.point;
  return true;
}

CMapCastPhysics* mapCastPhysics() {
  static CMapCastPhysics adapter;
  return &adapter;
}
