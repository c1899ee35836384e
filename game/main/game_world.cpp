#include "game/main/game_world.h"

#include <new>

#include "game/battle/blt_manager.h"
#include "game/character/chr_manager.h"
#include "game/character/chr_static.h"

namespace {
CChrStatic* g_chrStatic = nullptr;
}

CChrStatic* gameChrStatic() { return g_chrStatic; }

CGameWorld::CGameWorld() {
  chrStatic = new (std::nothrow) CChrStatic();
  if (g_chrStatic == nullptr) {
    g_chrStatic = chrStatic;
  }
  chrManager = new (std::nothrow) CChrManagerCm();
  dataSet = new (std::nothrow) CChrDataSet();
  bltManager = new (std::nothrow) CBltManager();
}

CGameWorld::~CGameWorld() {
  delete bltManager;
  bltManager = nullptr;
  // A new generation of the data set: upper half + 1, lower half 0.
  dataGeneration = ((dataGeneration >> 32) + 1) << 32;
  delete dataSet;
  dataSet = nullptr;
  delete chrManager;
  chrManager = nullptr;
  if (g_chrStatic == chrStatic) {
    g_chrStatic = nullptr;
  }
  delete chrStatic;
  chrStatic = nullptr;
}
