// The world's bullet manager. No bullet kinds exist yet: the live list stays
// empty and the frame's bullet phases have nothing to run.
#pragma once

#include <cstdint>

class CBltManager {
public:
  static constexpr int32_t kNodeCount = 128;

  // Bullets in the live list.
  int32_t liveCount() const;

private:
  int32_t m_live = 0;
};
