#include "game/data/game_constants.h"

CGameConstants& gameConstants() {
  static CGameConstants constants;
  return constants;
}
