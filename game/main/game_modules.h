// The game's two engine modules: custom components and the map. They join
// the engine's module list behind the engine's own modules; initialising each
// registers its reflected component classes (game/data/game_components.h).
#pragma once

#include "engine/framework/utility.h"

namespace CustomComponent {
class UtilityCustomComponent final : public Radad::PUtility {
public:
  UtilityCustomComponent() : PUtility("CustomComponent") {}
  // Registers CustomComponent::Test01Component. 0.
  Radad::PResult initialize() override;
};
} // namespace CustomComponent

namespace Map {
class MUtilityMap final : public Radad::PUtility {
public:
  MUtilityMap() : PUtility("Map") {}
  // Registers the gimmick parameters and the nine map components. 0.
  Radad::PResult initialize() override;
};
} // namespace Map

// Hands the game's modules ("CustomComponent", then "Map") to engine start-up;
// the application calls it before Radad::initializeEngine.
void registerGameModules();
