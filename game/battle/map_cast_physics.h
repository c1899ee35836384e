// The casts of attack objects (atk_casts.h) answered by the map's physics
// world (physics_objects.h), so that bullets and characters cast against the
// same geometry. The map's functions hold the world's mutex inside each
// call, so the adapter is not marked shared.
#pragma once

#include "game/battle/atk_casts.h"

class CMapCastPhysics final : public CastPhysics {
public:
  // The surface kind of the first contact (0 or more), or -1.
  int32_t castSphere(float radius, const float4& start, const float4& end, float4* point, float4* normal,
                     int32_t filter) override;
  bool rayCast(const float4& start, const float4& end, float4* point, int32_t filter) override;
};

// The process's one adapter (install it with setCastPhysics).
CMapCastPhysics* mapCastPhysics();
