// Game constants filled at start-up from the game data and read afterwards.
#pragma once

#include <cstdint>

struct CGameConstants {
  // Percentage of maximum HP a revive gives (0: revives use the character's own amount).
  int16_t revivePercentage = 0;
};

// The process-wide block (written at start-up or by tests, then only read).
CGameConstants& gameConstants();
