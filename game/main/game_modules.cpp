#include "game/main/game_modules.h"

#include "engine/framework/engine_startup.h"

namespace {

CustomComponent::UtilityCustomComponent g_customComponentUtility;
Map::MUtilityMap g_mapUtility;
Radad::PUtility* const g_gameModules[] = {&g_customComponentUtility, &g_mapUtility};

} // namespace

void registerGameModules() { Radad::setApplicationModules(g_gameModules, 2); }
