#include "game/character/chr_game_view.h"

namespace {
CChrGameView& g_view = ChrGameViewStore::view;
} // namespace

void resetChrGameView() { g_view = CChrGameView{}; }

bool isChrHeldByGame(const CChrBase* chr) { return g_view.isChrHeldByGame != nullptr && g_view.isChrHeldByGame(chr); }
