#include "game/main/game_spine.h"

#include <new>

#include "engine/core/tty.h"
#include "game/battle/blt_manager.h"
#include "game/character/chr_boid.h"
#include "game/character/player_action_conditions.h"
#include "game/main/arrangement_commands.h"
#include "game/main/field_world.h"
#include "game/main/party_defeat.h"
#include "game/main/game_battle_links.h"
#include "game/main/game_progress.h"
#include "game/main/game_world.h"
#include "game/map/field_map_set.h"
#include "game/map/game_camera.h"
#include "game/ui/ui_ctrl.h"

namespace {
int32_t g_shutdownThreadId = -1;
CGameMain* g_gameMain = nullptr;
GameAtmosphere* g_atmosphere = nullptr;
GameRequestState g_requestState;
GameLoaderRequest g_loaderRequest;
const AppInputCoopShare* g_coopShare = nullptr;
std::atomic<bool> g_gashaRunning{false};

constexpr float kAtmosphereDefaults[21] = {6296.45f, 0.004f, 10.0f, 7.0f, 3.0f, 6360.0f, 0.01f,
                                           0.7f,     100.0f, 2000.0f, 2.0f, 0.0058f, 0.0135f, 0.0331f,
                                           1.0f,     1.0f,   1.0f,    1.0f, 1.0f,    1.0f,    1.0f};

// The input-action layer's view of the game-main object.
class GameInputLink final : public AppInputGameLink {
public:
  bool gameMainExists() override { return CGameMain::getInstance() != nullptr; }
  int32_t gameMode() override {
    CGameMain* game = CGameMain::getInstance();
    return game ? game->mode : CGameMain::kModeNone;
  }
  float timeRate(uint32_t categoryMask) override {
    CGameMain* game = CGameMain::getInstance();
    return game ? game->getTimeRate(categoryMask) : 1.0f;
  }
  bool gashaProcRunning() override { return ::gashaProcRunning(); }
  const AppInputGameState* localGameState() override {
    CGameMain* game = CGameMain::getInstance();
    return game ? &game->gameState : nullptr;
  }
  AppInputFlagStore localFlags() override {
    return CGameMain::getInstance() != nullptr ? CGameMain::flagStore() : AppInputFlagStore{};
  }
  const AppInputCoopShare* coopShare() override { return g_coopShare; }
  void updatePlayerActionConditions() override { ::updatePlayerActionConditions(); }
};
GameInputLink g_inputLink;
} // namespace

void gameInstallInputLink() { AppInputAction::setGameLink(&g_inputLink); }

bool setupGameData() {
  AppInputAction::setGameLink(&g_inputLink);
  return AppInputAction::loadFiles() && AppInputAction::start();
}

AppInputGameLink* gameInputLink() { return &g_inputLink; }
void gameSetCoopShare(const AppInputCoopShare* share) { g_coopShare = share; }

bool gashaProcRunning() { return g_gashaRunning.load(std::memory_order_acquire); }
void gashaSetProcRunning(bool running) { g_gashaRunning.store(running, std::memory_order_release); }

GameAtmosphere* gameAtmosphere() { return g_atmosphere; }

CGameMain::CGameMain() : sysMtClass(false) {
  // The flag store is the script flags of the live progress block: bind it now.
  liveGameProgress();
  for (int32_t& id : ambientEffectIds) {
    id = -1;
  }
  requestRecord = new (std::nothrow) MAP_CHANGE_REQ();
  if (requestRecord != nullptr) {
    requestRecord->mapId = kMapIdFirstField;
  }
  world = new (std::nothrow) CGameWorld();
  if (world != nullptr) {
    bltManager = world->bltManager;
    damageManager = world->damageManager;
    chrManager = world->chrManager;
  }
  boidMng = new (std::nothrow) CUpdateBoidVecMng(loopPool());
  camera = new (std::nothrow) CGameCamera();
  orthoCamera = new (std::nothrow) COrthoCamera();
  atmosphere = new (std::nothrow) GameAtmosphere();
  if (atmosphere != nullptr) {
    for (int32_t i = 0; i < 21; ++i) {
      atmosphere->values[i] = kAtmosphereDefaults[i];
    }
    g_atmosphere = atmosphere;
  }
  uiCtrl = new (std::nothrow) CUiCtrl();
  installGameBattleLinks();
  createEffectSystems();
  createLoopJobs();
  // Once per object, and only with a running scheduler.
  if (MtGetList(0) != nullptr && (mtId < 0 || MtFind(mtId) == nullptr)) {
    start("game main mt", 0x400000, 128);
  }
}

CGameMain::~CGameMain() {
  releaseWorld();
  releaseLoopJobs();
  releaseEffectSystems();
  delete camera;
  camera = nullptr;
  if (g_gameMain == this) {
    g_gameMain = nullptr;
  }
  removeGameBattleLinks();
  if (mtId >= 0 && MtGetList(0) != nullptr) {
    kill();
  }
}

void CGameMain::releaseWorld() {
  if (autoSaveThreadId >= 0 && MtGetList(0) != nullptr && MtFind(autoSaveThreadId) != nullptr) {
    MtKill(autoSaveThreadId);
  }
  autoSaveThreadId = -1;
  deleteOwned(gameOverRetry);
  for (void*& object : ownedObjects) {
    object = nullptr;
  }
  delete orthoCamera;
  orthoCamera = nullptr;
  if (g_atmosphere == atmosphere) {
    g_atmosphere = nullptr;
  }
  delete atmosphere;
  atmosphere = nullptr;
  delete requestRecord;
  requestRecord = nullptr;
  delete uiCtrl;
  uiCtrl = nullptr;
  delete fieldMapSet;
  fieldMapSet = nullptr;
  delete fieldWorld;
  fieldWorld = nullptr;
  chrManager = nullptr;
  bltManager = nullptr;
  damageManager = nullptr;
  delete boidMng;
  boidMng = nullptr;
  delete world;
  world = nullptr;
  worldReady = 0;
  quit = 1;
}

void CGameMain::run(MTCB* /*block*/) {
  while (quit == 0) {
    if (fieldMapSet != nullptr) {
      fieldMapSet->frameStep();
    }
    stepMode();
    if (worldActive) {
      updateFrame();
    }
    MtWait(0);
  }
}

float CGameMain::getTimeRate(uint32_t categoryMask) const { return ::getTimeRate(timeRates, categoryMask); }

void CGameMain::setTimeRate(int32_t slot, uint32_t categoryMask, float factor) {
  if (slot < 0 || slot >= TimeRateSet::kMaxFactors) {
    return;
  }
  timeRates.factors[slot] = TimeRateSet::Factor{categoryMask, factor};
  if (timeRates.count <= slot) {
    timeRates.count = slot + 1;
  }
}

AppInputFlagStore CGameMain::flagStore() {
  GAME_PROGRESS_DATA* progress = liveGameProgress();
  return progress != nullptr ? AppInputFlagStore{progress->scriptFlags, kFlagCount} : AppInputFlagStore{};
}

bool CGameMain::getFlag(int32_t flag) const {
  const AppInputFlagStore store = flagStore();
  return store.words != nullptr && flag >= 0 && flag < store.flagCount &&
         ((store.words[flag >> 5] >> (flag & 31)) & 1u) != 0;
}

int32_t gameShutdownThreadId() { return g_shutdownThreadId; }

void gameSetShutdownThreadId(int32_t id) { g_shutdownThreadId = id > 0 ? id : -1; }

CGameMain* CGameMain::getInstance() { return g_gameMain; }
void CGameMain::setInstance(CGameMain* game) { g_gameMain = game; }

GameRequestState& gameRequestState() { return g_requestState; }
GameLoaderRequest& gameLoaderRequest() { return g_loaderRequest; }
