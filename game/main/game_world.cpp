#include "game/main/game_world.h"

#include <new>

#include "game/battle/battle_record.h"
#include "game/battle/blt_manager.h"
#include "game/battle/chr_damage_manager.h"
#include "game/battle/hit_chain.h"
#include "game/battle/reaction_mng.h"
#include "game/character/chr_data_set.h"
#include "game/character/chr_game_view.h"
#include "game/character/chr_manager.h"
#include "game/character/model/chr_model_manager.h"
#include "game/character/chr_static.h"
#include "game/main/field_world.h"

CChrStatic* gameChrStatic() { return CChrStatic::instance(); }

CGameWorld::CGameWorld() {
  // The first table made becomes the singleton; its destructor clears it.
  chrStatic = new (std::nothrow) CChrStatic();
  modelManager = new (std::nothrow) CChrModelManager();
  chrManager = new (std::nothrow) CChrManagerCm();
  dataSet = new (std::nothrow) CChrDataSet();
  // The first world's data set is the one every lookup reaches.
  if (dataSet != nullptr && worldChrDataSet() == nullptr)
    setWorldChrDataSet(dataSet);
  damageManager = new (std::nothrow) CChrDamageManager();
  bltManager = new (std::nothrow) CBltManager();
  reactionMng = new (std::nothrow) Reaction::CReactionMng();
  if (reactionMng != nullptr && Reaction::CReactionMng::instance() == nullptr)
    Reaction::CReactionMng::setInstance(reactionMng);
  battleRecodeMng = new (std::nothrow) BattleRecode::CBattleRecodeMng();
  hitChainMng = new (std::nothrow) CHitChainMng();
  if (hitChainMng != nullptr) {
    if (CHitChainMng::instance() == nullptr)
      CHitChainMng::setInstance(hitChainMng);
    // Told by the character manager when a character leaves the world.
    if (chrManager != nullptr)
      hitChainMng->attachRemovalListener(&chrManager->rejectListeners());
  }
  if (chrManager != nullptr)
    chrManager->setBulletManager(bltManager);
  hitView.chrManager = chrManager;
  chrGameView().chrManager = chrManager;
  chrGameView().mapAssetsReady = &fieldMapAssetsReady;
  hitView.damageManager = damageManager;
  if (hitWorld() == nullptr)
    installHitWorld(&hitView);
}

CGameWorld::~CGameWorld() {
  if (hitWorld() == &hitView)
    installHitWorld(nullptr);
  // The records release their watches while the reaction manager still exists;
  // each destructor withdraws its own instance.
  delete hitChainMng;
  hitChainMng = nullptr;
  delete battleRecodeMng;
  battleRecodeMng = nullptr;
  delete reactionMng;
  reactionMng = nullptr;
  if (chrManager != nullptr)
    chrManager->setBulletManager(nullptr);
  delete bltManager;
  bltManager = nullptr;
  // Its job is joined and its mutex closed.
  delete damageManager;
  damageManager = nullptr;
  // A new generation of the data set: upper half + 1, lower half 0.
  dataGeneration = ((dataGeneration >> 32) + 1) << 32;
  if (worldChrDataSet() == dataSet)
    setWorldChrDataSet(nullptr);
  delete dataSet;
  dataSet = nullptr;
  if (chrGameView().chrManager == chrManager)
    chrGameView().chrManager = nullptr;
  delete chrManager;
  chrManager = nullptr;
  // Last of the character side: frees the models still waiting for their deferred delete.
  delete modelManager;
  modelManager = nullptr;
  delete chrStatic;
  chrStatic = nullptr;
}
