// One frame of the character manager's phases on a pool, in the order the
// game's frame runs them, for scenarios over test characters.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/job/thread_pool.h"
#include "game/character/chr_manager.h"

// One push-out of a frame: `pushed` was moved aside by (or, held, recorded)
// `pusher`, both indexes among the scenario's characters.
struct ChrPushOut {
  int32_t frame = 0;
  int32_t pushed = -1;
  int32_t pusher = -1;  // -1: a character outside the scenario
};

// Runs phases 1 to 3 on pool (not null), lists phase 3's push-outs among
// chrs into pushes (cleared first), then the draw step and phases 4 and 5.
template <class Chr>
void runChrFrame(CChrManagerCm& manager, Radad::PThreadPool* pool, const std::vector<std::unique_ptr<Chr>>& chrs,
                 int32_t frame, std::vector<ChrPushOut>* pushes) {
  manager.startFrameUpdate(pool, false);
  manager.startPhase1Late(pool);
  manager.waitPhase1(pool);
  manager.startPhase2(pool);
  manager.pickNearChrs();
  manager.waitPhase2(pool);
  manager.startPhase3(pool);
  manager.waitPhase3(pool);
  pushes->clear();
  const auto indexOf = [&chrs](const CChrBase* chr) {
    for (size_t i = 0; i < chrs.size(); ++i)
      if (chrs[i].get() == chr)
        return static_cast<int32_t>(i);
    return -1;
  };
  for (size_t i = 0; i < chrs.size(); ++i)
    if (const Chr& c = *chrs[i]; c.pushOutResult != 0)
      pushes->push_back(ChrPushOut{frame, static_cast<int32_t>(i), indexOf(c.pushedBy.get())});
  manager.postUpdate();
  manager.startPhase4(pool);
  manager.waitPhase4(true);
  manager.waitPhase4(false);
  manager.startPhase5(pool);
  manager.waitPhase5(pool);
}
