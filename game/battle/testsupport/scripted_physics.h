// A scripted physics world for the casts: every cast hits (surface kind 4) or
// misses as set, the hit point a set fraction of the way along the cast, the
// normal straight up; each cast is recorded.
#pragma once

#include <cstdint>
#include <vector>

#include "game/battle/atk_casts.h"

class CScriptedCastPhysics final : public CastPhysics {
public:
  static constexpr int32_t kSurfaceKind = 4;

  struct Cast {
    bool sphere;
    float radius;
    float4 start;
    float4 end;
    int32_t filter;
  };

  int32_t castSphere(float radius, const float4& start, const float4& end, float4* point, float4* normal,
                     int32_t filter) override {
    casts.push_back(Cast{true, radius, start, end, filter});
    if (!hit)
      return -1;
    *point = along(start, end);
    *normal = float4{0.0f, 1.0f, 0.0f, 0.0f};
    return kSurfaceKind;
  }
  bool rayCast(const float4& start, const float4& end, float4* point, int32_t filter) override {
    casts.push_back(Cast{false, 0.0f, start, end, filter});
    if (hit)
      *point = along(start, end);
    return hit;
  }

  bool hit = false;
  float fraction = 0.5f;
  std::vector<Cast> casts;

private:
  float4 along(const float4& a, const float4& b) const {
    return float4{a.x + (b.x - a.x) * fraction, a.y + (b.y - a.y) * fraction, a.z + (b.z - a.z) * fraction, 1.0f};
  }
};
