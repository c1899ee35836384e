// Point queries on the navigation mesh as the characters ask them. Until the
// mesh is built from map data the way is taken as open: a query answers the
// point it was asked to reach.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "system/math/vec_math.h"

namespace sysNavi {
struct CNaviMng;

// The navigation mesh in its least form: flat walkable rectangles (a test or
// a tool lays them). A point is on the mesh when a rectangle contains it in
// x and z; the answer takes that rectangle's height. Queries take the mesh's
// lock and allocate nothing.
class CNaviMesh {
public:
  // Adds the rectangle x0..x1, z0..z1 at height y (corners in any order).
  void addRectangle(float x0, float z0, float x1, float z1, float y);
  // The query at from (halfExtents is the box the full mesh searches; the
  // rectangles need none): true when the query ran; *hit tells whether a
  // rectangle contains the point, *out the point on it.
  bool raycast(const float4& from, const float4& halfExtents, float4* out, int32_t filter, bool* hit) const;
  // A mesh point near point: true with the point on the containing rectangle.
  bool findNearestPoint(const float4& point, float4* out, int32_t filter) const;

private:
  struct Rect {
    float x0, z0, x1, z1, y;
  };
  bool locate(const float4& point, float4* out) const;
  mutable std::mutex m_mutex;
  std::vector<Rect> m_rects;
};
}

// The point reached along the mesh of navi from `from` toward `to` for the
// query filter (0..15); `unused` is not read. 1 with the point in *out when a
// point was reached, 0 otherwise (out untouched). Without a mesh every point
// is reachable: the answer is `to`.
int32_t findReachablePoint(const sysNavi::CNaviMng* navi, const float4& from, const float4& to, int32_t filter,
                           int32_t unused, float4* out);
