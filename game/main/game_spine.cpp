#include "game/main/game_spine.h"

#include "game/character/player_action_conditions.h"

namespace {
int32_t g_shutdownThreadId = -1;
CGameMain* g_gameMain = nullptr;
GameRequestState g_requestState;
GameLoaderRequest g_loaderRequest;
const AppInputCoopShare* g_coopShare = nullptr;
std::atomic<bool> g_gashaRunning{false};

// The input-action layer's view of the game-main object.
class GameInputLink final : public AppInputGameLink {
public:
  bool gameMainExists() override { return CGameMain::getInstance() != nullptr; }
  int32_t gameMode() override {
    CGameMain* game = CGameMain::getInstance();
    return game ? game->gameMode : CGameMain::kModeNone;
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
    CGameMain* game = CGameMain::getInstance();
    return game ? AppInputFlagStore{game->flags, CGameMain::kFlagCount} : AppInputFlagStore{};
  }
  const AppInputCoopShare* coopShare() override { return g_coopShare; }
  void updatePlayerActionConditions() override { ::updatePlayerActionConditions(); }
};
GameInputLink g_inputLink;
} // namespace

void startGameSystems() { AppInputAction::setGameLink(&g_inputLink); }

bool setupGameData() {
  AppInputAction::setGameLink(&g_inputLink);
  return AppInputAction::loadFiles() && AppInputAction::start();
}

AppInputGameLink* gameInputLink() { return &g_inputLink; }
void gameSetCoopShare(const AppInputCoopShare* share) { g_coopShare = share; }

bool gashaProcRunning() { return g_gashaRunning.load(std::memory_order_acquire); }
void gashaSetProcRunning(bool running) { g_gashaRunning.store(running, std::memory_order_release); }

float CGameMain::getTimeRate(uint32_t categoryMask) const {
  float product = 1.0f;
  for (const TimeRate& rate : timeRates)
    if ((rate.categoryMask & categoryMask) != 0)
      product *= rate.factor;
  return product;
}

void CGameMain::setTimeRate(int32_t slot, uint32_t categoryMask, float factor) {
  if (slot >= 0 && slot < kTimeRateSlots)
    timeRates[slot] = TimeRate{categoryMask, factor};
}

bool CGameMain::getFlag(int32_t flag) const {
  return flag >= 0 && flag < kFlagCount && ((flags[flag >> 5] >> (flag & 31)) & 1u) != 0;
}

int32_t gameShutdownThreadId() { return g_shutdownThreadId; }

void gameSetShutdownThreadId(int32_t id) { g_shutdownThreadId = id > 0 ? id : -1; }

CGameMain* CGameMain::getInstance() { return g_gameMain; }
void CGameMain::setInstance(CGameMain* game) { g_gameMain = game; }

GameRequestState& gameRequestState() { return g_requestState; }
GameLoaderRequest& gameLoaderRequest() { return g_loaderRequest; }
