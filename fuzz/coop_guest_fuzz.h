// Pieces the co-op fuzz targets share: a frame counter the input sets, the
// finiteness test of a position, and the session of a guest (member 1 of
// members 0-1).
#pragma once

#include <cmath>
#include <cstdint>

#include "game/online/coop_host_copy.h"
#include "system/math/vec_math.h"

namespace coop_fuzz {

inline uint32_t g_counter = 0;
inline uint32_t counter() { return g_counter; }

inline bool finite(const float4& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

inline CoopSessionState guestState() {
  CoopSessionState state;
  state.inSession = true;
  state.isHost = false;
  state.localIndex = 1;
  state.memberMask = 0b011;
  state.cachedOwnIndex = 1;
  return state;
}

} // namespace coop_fuzz
