#include "game/online/server_cmd_manager.h"

namespace {
CServerCmdManager* g_manager = nullptr;
GameServerStarter g_starter = nullptr;
} // namespace

CServerCmdManager* CServerCmdManager::getInstance() { return g_manager; }
void CServerCmdManager::setInstance(CServerCmdManager* manager) { g_manager = manager; }

void setGameServerStarter(GameServerStarter starter) { g_starter = starter; }
bool startGameServerThread() { return g_starter != nullptr && g_starter(); }
