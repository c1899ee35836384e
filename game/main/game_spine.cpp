#include "game/main/game_spine.h"

namespace {
int32_t g_shutdownThreadId = -1;
CGameMain* g_gameMain = nullptr;
GameRequestState g_requestState;
GameLoaderRequest g_loaderRequest;
} // namespace

void startGameSystems() {}

int32_t gameShutdownThreadId() { return g_shutdownThreadId; }

void gameSetShutdownThreadId(int32_t id) { g_shutdownThreadId = id > 0 ? id : -1; }

CGameMain* CGameMain::getInstance() { return g_gameMain; }
void CGameMain::setInstance(CGameMain* game) { g_gameMain = game; }

GameRequestState& gameRequestState() { return g_requestState; }
GameLoaderRequest& gameLoaderRequest() { return g_loaderRequest; }
