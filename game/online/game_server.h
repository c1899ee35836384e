// The game-side back-end services the application drives each frame: the
// game-server thread and the coin and login-bonus checkers. Without a back
// end the game-server thread does not exist and the checkers do nothing.
#pragma once

#include <cstdint>

namespace GameServer {
class CGameServer {
public:
  // The game-server thread singleton (none yet).
  static CGameServer* getInstance();
  // The hand-off of the application's render: steps timers and wakes the thread.
  void handFrame(float frameScaleAverage);
};
} // namespace GameServer

// Create the checkers at the application's initialisation (once each).
void createCoinChecker();
void createLoginBonusChecker();
// Their per-frame steps (counted, nothing to check yet).
void coinCheckerFrameStep();
void loginBonusCheckerFrameStep();
// Steps taken since the checkers were created (tests).
uint32_t coinCheckerSteps();
uint32_t loginBonusCheckerSteps();
// Releases the game's online objects at exit (the checkers).
void releaseOnlineObjects();
