// The navigation mesh as the characters ask it for their standing point.
// Until meshes are built from map data a mesh is a set of flat walkable
// rectangles: a query hits where a rectangle lies under (or over) the query
// point within the vertical half extent, and the point found is the query
// point placed on the rectangle's height.
//
// Threads: any thread may query (the characters' phase-5 jobs do); each
// query takes the mesh's own lock. Rectangles are added by the map set-up or
// a test, under the same lock.
#pragma once

#include <cstdint>
#include <mutex>

#include "system/math/vec_math.h"

namespace sysNavi {

class CNaviMesh {
public:
  static constexpr int32_t kMaxRects = 32;

  // A walkable rectangle from (minX, minZ) to (maxX, maxZ), edges included,
  // at height y; it carries the area flags a query filter selects.
  struct Rect {
    float minX = 0.0f;
    float minZ = 0.0f;
    float maxX = 0.0f;
    float maxZ = 0.0f;
    float y = 0.0f;
    uint16_t areaFlags = 0xFFFF;
  };

  // Adds a rectangle (corners in any order); false when the mesh is full.
  bool addRect(float x0, float z0, float x1, float z1, float y, uint16_t areaFlags = 0xFFFF);
  void clear();
  // Queries done so far (every call counts, hit or miss).
  int32_t queryCount() const;

  // Looks for the mesh at from within the box of halfExtents around it, over
  // the rectangles whose area flags meet filter. True and *out (and
  // *hit = 1) when one is found; false with *hit = 0 otherwise (out untouched).
  bool raycast(const float4& from, const float4& halfExtents, float4* out, uint16_t filter, uint8_t* hit);
  // The mesh point nearest to point over the rectangles filter selects: true
  // with *out (point placed on the rectangle) when a rectangle contains it in
  // x and z (edges included); false otherwise. Not counted as a query.
  bool findNearestPoint(const float4& point, float4* out, uint16_t filter) const;

private:
  mutable std::mutex m_mutex;
  Rect m_rects[kMaxRects];
  int32_t m_count = 0;
  int32_t m_queries = 0;
};

} // namespace sysNavi
