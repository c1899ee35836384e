#include "game/main/game_world.h"

#include <new>

#include "game/battle/blt_manager.h"

CGameWorld::CGameWorld() { bltManager = new (std::nothrow) CBltManager(); }

CGameWorld::~CGameWorld() {
  delete bltManager;
  bltManager = nullptr;
  // A new generation of the data set: upper half + 1, lower half 0.
  dataGeneration = ((dataGeneration >> 32) + 1) << 32;
}
