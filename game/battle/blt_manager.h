// The world's bullet manager: the live bullets and their five phases,
// submitted and joined over all of them between the characters' phases. No
// bullet kinds exist yet: the live list stays empty and every phase is free.
#pragma once

#include <cstdint>

namespace Radad {
class PThreadPool;
}

class CBltManager {
public:
  static constexpr int32_t kNodeCount = 128;

  // Bullets in the live list.
  int32_t liveCount() const;

  void submitPhase1(Radad::PThreadPool*) {}
  void submitPhase2(Radad::PThreadPool*) {}
  void submitPhase3(Radad::PThreadPool*) {}
  void submitPhase4(Radad::PThreadPool*) {}
  void submitPhase5(Radad::PThreadPool*) {}
  void joinPhase1(Radad::PThreadPool*) {}
  void joinPhase2(Radad::PThreadPool*) {}
  void joinPhase3(Radad::PThreadPool*) {}
  void joinPhase4(Radad::PThreadPool*) {}
  void joinPhase5(Radad::PThreadPool*) {}
  // Main thread: every live bullet's draw state.
  void updateDrawState() { ++m_drawStateUpdates; }
  // How often the draw state was updated (the frame skips it while the field is hidden).
  uint32_t drawStateUpdates() const { return m_drawStateUpdates; }

private:
  int32_t m_live = 0;
  uint32_t m_drawStateUpdates = 0;
};
