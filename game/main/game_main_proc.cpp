#include "game/main/game_main_proc.h"

#include "game/event/script_globals.h"
#include "game/main/game_spine.h"
#include "game/main/story_clear.h"
#include "game/map/field_map_set.h"
#include "game/save/game_save_job.h"
#include "game/present/time_rate.h"
#include "game/ui/ui_ctrl.h"
#include "system/input/input_action.h"
#include "system/proc/proc_manager.h"
#include "system/render/sys_fade.h"

namespace {

GameSaveStarter g_saveStarter = &startGameSave;
uint8_t g_saveMode = 0;

void resetMapEnvironment() {
  float* vector = mapEnvironmentVector();
  vector[0] = 0.0f;
  vector[1] = 0.0f;
  vector[2] = 0.0f;
  vector[3] = 1.0f;
}

// The input actions go back to the base set 0.
void resetActionSets() {
  CSysInputAction* actions = CSysInputAction::instance();
  if (actions == nullptr) {
    return;
  }
  if (actions->stack().count == 0) {
    actions->pushActionSet(0);
  } else {
    actions->setActionSet(0);
  }
}

bool modeSettled(const CGameMain* game) {
  return game->mode == game->requestedMode &&
         (game->mode == CGameMain::kModeNone || game->mode == CGameMain::kModeField);
}

void waitSettled() {
  for (CGameMain* game = CGameMain::getInstance(); game != nullptr && !modeSettled(game);
       game = CGameMain::getInstance()) {
    MtWait(0);
  }
}

} // namespace

CGameMainProc::CGameMainProc() : sysProc("GameMainProc", 0x40000, false, 0, 0) {}

void CGameMainProc::run(MTCB* /*block*/) {
  resetMapEnvironment();
  if (CGameMain* game = CGameMain::getInstance(); game != nullptr && game->mode == CGameMain::kModeNone) {
    game->requestedMode = CGameMain::kModeField;
    game->endCode = 0;
    game->startMapFlag = 0;
  }
  waitSettled();
  CGameMain* game = CGameMain::getInstance();
  while (game != nullptr && game->mode != CGameMain::kModeNone) {
    // (The co-op session steps here once it exists.)
    MtWait(0);
    game = CGameMain::getInstance();
  }
  if (game == nullptr) {
    resetActionSets();
    return;
  }
  waitSettled();
  game = CGameMain::getInstance();
  const uint8_t code = game != nullptr ? game->endCode : 0;
  stopGameSound();
  finishGameByEndCode(code);
  resetActionSets();
  sysProcManager::changeProc(gameNextProcessName(code));
}

const char* gameNextProcessName(uint8_t endCode) {
  switch (endCode) {
  case 4:
    return "CharaCreate";
  case 5:
  case 6:
  case 7:
    return "MatchingProc ";
  default:
    return "Title";
  }
}

void finishGameByEndCode(uint8_t endCode) {
  if (endCode == 2) {
    storyClear();
    return;
  }
  if (endCode != 7) {
    return;
  }
  g_saveMode = 2;
  const int32_t saveThread = g_saveStarter != nullptr ? g_saveStarter(-1, 0, 1) : -1;
  if (saveThread <= 0) {
    return;
  }
  while (MtFind(saveThread) != nullptr) {
    MtWait(0);
  }
}

void stopGameSound() {
  // Music, field music, ambient and effect sounds and the voice: the ambient
  // layers are the only sound the game has yet.
  stopAmbientSe(180);
}

void resetGameForTitle() {
  resetMapEnvironment();
  setScreenFadeBlack();
  // No event script runs yet: nothing to abort or wait for.
  if (CGameMain* game = CGameMain::getInstance(); game != nullptr && game->uiCtrl != nullptr) {
    game->uiCtrl->pendingBattle = 0;
    for (CUiModeCtrl* mode : game->uiCtrl->modes) {
      if (mode != nullptr) {
        mode->releaseState();
      }
    }
  }
  resetScriptGlobalsByClass(kScriptResetTitle);
}

void setGameSaveStarter(GameSaveStarter starter) { g_saveStarter = starter != nullptr ? starter : &startGameSave; }
uint8_t gameSaveMode() { return g_saveMode; }
GameSaveStarter gameSaveStarter() { return g_saveStarter; }

void setScreenFadeBlack() {
  if (CSysFade* fade = CSysFade::getInstance()) {
    fade->stepPerFrame = 0.0f;
    if (!(fade->level >= 255.0f && fade->state <= 1)) {
      fade->state = 1;
      fade->level = 255.0f;
    }
    fade->target = fade->level;
  }
}
