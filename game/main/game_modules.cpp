#include "game/main/game_modules.h"

#include "engine/framework/engine_startup.h"
#include "game/data/game_components.h"

namespace {

CustomComponent::UtilityCustomComponent g_customComponentUtility;
Map::MUtilityMap g_mapUtility;
Radad::PUtility* const g_gameModules[] = {&g_customComponentUtility, &g_mapUtility};

} // namespace

Radad::PResult CustomComponent::UtilityCustomComponent::initialize() {
  gameRegisterCustomComponentClasses();
  return Radad::kResultOk;
}

Radad::PResult Map::MUtilityMap::initialize() {
  gameRegisterMapComponentClasses();
  return Radad::kResultOk;
}

void registerGameModules() { Radad::setApplicationModules(g_gameModules, 2); }
