// Point queries on the navigation mesh as the characters ask them. Until the
// mesh is built from map data the way is taken as open: a query answers the
// point it was asked to reach.
#pragma once

#include <cstdint>

#include "system/math/vec_math.h"

namespace sysNavi {
struct CNaviMng;
}

// The point reached along the mesh of navi from `from` toward `to` for the
// query filter (0..15); `unused` is not read. 1 with the point in *out when a
// point was reached, 0 otherwise (out untouched). Without a mesh every point
// is reachable: the answer is `to`.
int32_t findReachablePoint(const sysNavi::CNaviMng* navi, const float4& from, const float4& to, int32_t filter,
                           int32_t unused, float4* out);
