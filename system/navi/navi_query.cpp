#include "system/navi/navi_query.h"

int32_t findReachablePoint(const sysNavi::CNaviMng* /*navi*/, const float4& /*from*/, const float4& to,
                           int32_t /*filter*/, int32_t /*unused*/, float4* out) {
  if (out == nullptr)
    return 0;
  *out = to;
  return 1;
}
