#include "game/main/game_world.h"

#include <new>

#include "game/battle/blt_manager.h"
#include "game/battle/chr_damage_manager.h"
#include "game/character/chr_manager.h"
#include "game/character/chr_static.h"

CChrStatic* gameChrStatic() { return CChrStatic::instance(); }

CGameWorld::CGameWorld() {
  // The first table made becomes the singleton; its destructor clears it.
  chrStatic = new (std::nothrow) CChrStatic();
  chrManager = new (std::nothrow) CChrManagerCm();
  dataSet = new (std::nothrow) CChrDataSet();
  damageManager = new (std::nothrow) CChrDamageManager();
  bltManager = new (std::nothrow) CBltManager();
}

CGameWorld::~CGameWorld() {
  delete bltManager;
  bltManager = nullptr;
  // Its job is joined and its mutex closed.
  delete damageManager;
  damageManager = nullptr;
  // A new generation of the data set: upper half + 1, lower half 0.
  dataGeneration = ((dataGeneration >> 32) + 1) << 32;
  delete dataSet;
  dataSet = nullptr;
  delete chrManager;
  chrManager = nullptr;
  delete chrStatic;
  chrStatic = nullptr;
}
