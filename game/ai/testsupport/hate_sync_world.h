// A guest (member 1) of a session hosted by member 0, with the command
// handlers marked registered, the given characters as the world's character
// manager and a hate manager installed; all undone on destruction. Header
// only: its users link the character and co-op test kits already.
#pragma once

#include <memory>
#include <vector>

#include "game/ai/hate_manager.h"
#include "game/character/chr_game_view.h"
#include "game/character/testsupport/chr_query_scene.h"
#include "game/online/testsupport/coop_fixture.h"

struct HateSyncWorld {
  explicit HateSyncWorld(const std::vector<ChrQueryPlacement>& placements)
      : scene(std::make_unique<CChrQueryScene>(placements)) {
    chrGameView().chrManager = &scene->manager;
    chrGameView().currentMapId = 7;
    coop.state.cmReady = true;
    coop.apply();
    coop.manager();
    CHateManager::install(&hate);
  }
  ~HateSyncWorld() {
    CHateManager::install(nullptr);
    resetChrGameView();
  }
  HateSyncWorld(const HateSyncWorld&) = delete;
  HateSyncWorld& operator=(const HateSyncWorld&) = delete;

  CoopFixture coop{1, 0b0011};
  std::unique_ptr<CChrQueryScene> scene;
  CHateManager hate;
};
