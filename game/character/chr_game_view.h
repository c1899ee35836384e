// What the game main shows the characters of itself: the event- and
// scene-direction objects (active or not), the world's tutorial counter and
// revive-wait value, the competition record, the allied skill's state, and
// whether the game holds a down character back. The game main fills it; by
// default nothing is active and nothing is held.
#pragma once

#include <cstdint>

#include "game/battle/util_handle.h"

struct CChrGameView {
  bool eventDirectionActive = false;
  bool sceneDirectionActive = false;
  int32_t tutorialCounter = 0;
  float reviveWait = 0.0f;
  // The party's revive-block query.
  bool reviveBlocked = false;
  // The revive duration of the party rules (whole frames).
  int32_t reviveDuration = 600;
  // Two characters of the fierce competition.
  ChrHandle competition[2];
  // The allied skill: active, its initiator and participants, its target.
  bool alliedSkillActive = false;
  ChrHandle alliedInitiator;
  ChrHandle alliedParticipants[4];
  ChrHandle alliedTarget;
  // Whether the game holds the character back (null: never).
  bool (*isChrHeldByGame)(const CChrBase* chr) = nullptr;
  // Whether the game world exists (handles of other characters are kept only then).
  bool worldExists = true;
  // The game main's mode (2 fade in, 3 field, 4 fade out; 0 before any).
  uint8_t gameMainMode = 0;
  // The game main's fierce-competition mode runs.
  bool fierceCompetitionModeActive = false;
};

// The view (one per process; written between frames).
CChrGameView& chrGameView();
// Back to the default view.
void resetChrGameView();
// The game holds the down character back.
bool isChrHeldByGame(const CChrBase* chr);
