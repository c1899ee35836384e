#include "system/navi/navi_mesh.h"

#include <algorithm>
#include <cmath>

namespace sysNavi {

bool CNaviMesh::addRect(float x0, float z0, float x1, float z1, float y, uint16_t areaFlags) {
  const std::lock_guard<std::mutex> lock(m_mutex);
  if (m_count >= kMaxRects)
    return false;
  m_rects[m_count++] = Rect{std::min(x0, x1), std::min(z0, z1), std::max(x0, x1), std::max(z0, z1), y, areaFlags};
  return true;
}

void CNaviMesh::clear() {
  const std::lock_guard<std::mutex> lock(m_mutex);
  m_count = 0;
}

int32_t CNaviMesh::queryCount() const {
  const std::lock_guard<std::mutex> lock(m_mutex);
  return m_queries;
}

bool CNaviMesh::raycast(const float4& from, const float4& halfExtents, float4* out, uint16_t filter, uint8_t* hit) {
  const std::lock_guard<std::mutex> lock(m_mutex);
  ++m_queries;
  for (int32_t i = 0; i < m_count; ++i) {
    const Rect& r = m_rects[i];
    if ((r.areaFlags & filter) == 0)
      continue;
    // NaN coordinates fail every comparison and so never hit.
    const bool inside = from.x >= r.minX - halfExtents.x && from.x <= r.maxX + halfExtents.x &&
                        from.z >= r.minZ - halfExtents.z && from.z <= r.maxZ + halfExtents.z &&
                        std::fabs(from.y - r.y) <= halfExtents.y;
    if (!inside)
      continue;
    if (out != nullptr)
      *out = float4{std::clamp(from.x, r.minX, r.maxX), r.y, std::clamp(from.z, r.minZ, r.maxZ), from.w};
    if (hit != nullptr)
      *hit = 1;
    return true;
  }
  if (hit != nullptr)
    *hit = 0;
  return false;
}

bool CNaviMesh::findNearestPoint(const float4& point, float4* out, uint16_t filter) const {
  const std::lock_guard<std::mutex> lock(m_mutex);
  for (int32_t i = 0; i < m_count; ++i) {
    const Rect& r = m_rects[i];
    if ((r.areaFlags & filter) == 0)
      continue;
    if (point.x >= r.minX && point.x <= r.maxX && point.z >= r.minZ && point.z <= r.maxZ) {
      if (out != nullptr)
        *out = float4{point.x, r.y, point.z, point.w};
      return true;
    }
  }
  return false;
}

} // namespace sysNavi
