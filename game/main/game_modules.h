// The game's two engine modules: custom components and the map. They join
// the engine's module list behind the engine's own modules.
#pragma once

#include "engine/framework/utility.h"

namespace CustomComponent {
class UtilityCustomComponent final : public Radad::PUtility {
public:
  UtilityCustomComponent() : PUtility("CustomComponent") {}
};
} // namespace CustomComponent

namespace Map {
class MUtilityMap final : public Radad::PUtility {
public:
  MUtilityMap() : PUtility("Map") {}
};
} // namespace Map

// Hands the game's modules ("CustomComponent", then "Map") to engine start-up;
// the application calls it before Radad::initializeEngine.
void registerGameModules();
