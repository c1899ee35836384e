// The game main's world record: the character, controller, damage, bullet and
// team managers in their fixed order. Managers whose subsystems do not exist
// yet are null slots; every user checks the pointer. Built and destroyed by
// the game main on the main thread, between frames.
#pragma once

#include <cstdint>

#include "game/battle/hit_world.h"

class CBltManager;
class CHitChainMng;
namespace BattleRecode {
class CBattleRecodeMng;
}
namespace Reaction {
class CReactionMng;
}
class CChrManagerCm;
class CChrStatic;
class CChrDataSet;

class CChrDamageManager;

class CChrModelManager;

class CGameWorld {
public:
  // Builds the members in order; a member that cannot be made stays null.
  CGameWorld();
  // Destroys them in reverse order.
  ~CGameWorld();
  CGameWorld(const CGameWorld&) = delete;
  CGameWorld& operator=(const CGameWorld&) = delete;

  // 1. the character loader's table views (bound by the world set-up).
  struct LoaderViews {
    const uint8_t* playerMotionPacks = nullptr;
    const uint8_t* playerMotionCategories = nullptr;
    const uint8_t* enemyMotionPacks = nullptr;
    const uint8_t* enemyMotionCategories = nullptr;
    int32_t playerPackCount = 0;
    int32_t enemyPackCount = 0;
  } loader;
  CChrModelManager* modelManager = nullptr; // 2. the character model manager
  CChrStatic* chrStatic = nullptr;      // 3. the character static data
  CChrManagerCm* chrManager = nullptr;  // 4. the character manager of networked play
  CChrDataSet* dataSet = nullptr;       // 5. the character data set (bound by the world set-up)
  uint64_t dataGeneration = 0;          //    bumped when the data set goes
  void* opcManager = nullptr;           // 6.
  void* enemyManager = nullptr;         // 7.
  int32_t keyRecordCount = 0;           // 8. the controller input block's key records
  const uint8_t* aiFlowTable = nullptr; // 9.
  void* ctrlManager = nullptr;          // 10. CChrCtrlManager
  CChrDamageManager* damageManager = nullptr; // 11. the damage queue and its job ("damage_sync")
  const uint8_t* avatarColourTable = nullptr; // 12.
  void* uiConnectionKey = nullptr;      // 13.
  CBltManager* bltManager = nullptr;    // 14.
  void* teamManager = nullptr;          // 15.
  void* handsManagers[4] = {};          // 16.
  void* hugManagers[4] = {};
  // The battle record, the hit chains and the reaction manager they register
  // with (each published as its module's instance while this world lives).
  Reaction::CReactionMng* reactionMng = nullptr;
  BattleRecode::CBattleRecodeMng* battleRecodeMng = nullptr;
  CHitChainMng* hitChainMng = nullptr;
  // The hit path's view of this world: its character manager (candidates by
  // the index, damage receivers by key) and its damage manager. Installed
  // while this world lives unless another world's is.
  CHitWorld hitView;
};

// The process-wide character static data: the first world built registers
// its own; a later world leaves it, and a world's destruction clears it only
// when it is that world's (null when none).
CChrStatic* gameChrStatic();
