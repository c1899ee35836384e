#include "system/navi/navi_query.h"

int32_t findReachablePoint(const sysNavi::CNaviMng* /*navi*/, const float4& /*from*/, const float4& to,
                           int32_t /*filter*/, int32_t /*unused*/, float4* out) {
  if (out == nullptr)
    return 0;
  *out = to;
  return 1;
}

namespace sysNavi {

void CNaviMesh::addRectangle(float x0, float z0, float x1, float z1, float y) {
  const std::lock_guard<std::mutex> lock(m_mutex);
  m_rects.push_back(Rect{x0 < x1 ? x0 : x1, z0 < z1 ? z0 : z1, x0 < x1 ? x1 : x0, z0 < z1 ? z1 : z0, y});
}

bool CNaviMesh::locate(const float4& point, float4* out) const {
  const std::lock_guard<std::mutex> lock(m_mutex);
  for (const Rect& r : m_rects) {
    if (point.x >= r.x0 && point.x <= r.x1 && point.z >= r.z0 && point.z <= r.z1) {
      if (out != nullptr)
        *out = float4{point.x, r.y, point.z, point.w};
      return true;
    }
  }
  return false;
}

bool CNaviMesh::raycast(const float4& from, const float4& /*halfExtents*/, float4* out, int32_t /*filter*/,
                        bool* hit) const {
  const bool found = locate(from, out);
  if (hit != nullptr)
    *hit = found;
  return true;
}

bool CNaviMesh::findNearestPoint(const float4& point, float4* out, int32_t /*filter*/) const {
  return locate(point, out);
}

} // namespace sysNavi
