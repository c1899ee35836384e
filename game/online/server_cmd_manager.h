// The back-end command manager. It exists only when the game-server thread
// started; until the back-end client exists it queues nothing.
#pragma once

#include <cstdint>

class CServerCmdManager {
public:
  // The manager (null when the game-server thread did not start).
  static CServerCmdManager* getInstance();
  static void setInstance(CServerCmdManager* manager);

  uint32_t commands = 0;
};

// Starts the game-server thread "game_server_thread" (priority 3, stack
// 0x8000). False when it does not start: headless runs have no back end, so
// the default starter refuses; tests install their own.
using GameServerStarter = bool (*)();
void setGameServerStarter(GameServerStarter starter);
bool startGameServerThread();
