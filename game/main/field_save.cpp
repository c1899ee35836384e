// Saving from the game main: when a save may start, the dimmed save on the
// caller's micro-thread, the save itself (what is recorded for each kind,
// then the save job) and the auto-save micro-thread.
#include <algorithm>

#include "game/character/chr_manager.h"
#include "game/event/script_globals.h"
#include "game/main/field_wait.h"
#include "game/main/field_world.h"
#include "game/main/game_progress.h"
#include "game/main/game_spine.h"
#include "game/map/field_map_set.h"
#include "game/save/game_save_job.h"
#include "system/mt/mt.h"
#include "system/render/screen_blur.h"
#include "system/render/sys_fade.h"

namespace {

constexpr int32_t kFlagSavesOff = 2;
constexpr int32_t kFlagStoryLockA = 1022;
constexpr int32_t kFlagStoryLockB = 1025;
constexpr uint8_t kReasonAnyMap = 3;
constexpr int32_t kOnlineStateNoSave = 1;
constexpr int32_t kOnlineStateGuest = 7;
constexpr int32_t kSaveDim = 208;
constexpr int32_t kSaveFadeFrames = 15;
constexpr int32_t kBlurModeSave = 2;
constexpr int32_t kMixerSaveEntry = 2;
constexpr int32_t kMapNoUpkeep = 2000;
constexpr int32_t kAutoSaveStack = 0x10000;
constexpr int32_t kAutoSavePriority = 128;

int32_t currentMapId(const CGameMain& game) {
  const CFieldMapSet::Map* map = game.fieldMapSet != nullptr ? game.fieldMapSet->currentMap() : nullptr;
  return map != nullptr ? map->mapId : -1;
}

// The progress counter passed with reasons 2, 5 and 6: play time / 1000, at least 1.
int32_t saveCounter(uint8_t reason) {
  if (reason != 2 && reason != 5 && reason != 6) {
    return -1;
  }
  const GAME_PROGRESS_DATA* progress = liveGameProgress();
  const int32_t counter = progress != nullptr ? static_cast<int32_t>(progress->playTime / 1000u) : 0;
  return std::max(counter, 1);
}

// Fades to level over the save's frames, restarting at that level only while it still moves.
void fadeTo(CSysFade* fade, int32_t level) {
  if (fade == nullptr) {
    return;
  }
  if (fade->level != static_cast<float>(level) || fade->isMoving()) {
    fade->request(kSaveFadeFrames, level, fade->colour);
  }
}

// The auto-save micro-thread's body.
void autoSaveMain(MTCB* block) {
  CGameMain* game = static_cast<CGameMain*>(block->user);
  game->saveGame(block->result[0], true, nullptr, static_cast<uint8_t>(block->result[1]));
  game->autoSaveThreadId = -1;
}

} // namespace

bool CGameMain::canAutoSave(bool ignoreRunningSave, bool checkOnline, uint8_t reason) {
  CFieldNeighbours* n = fieldNeighbours();
  if (startMapFlag != 0) {
    return false;
  }
  if (getScriptFlag(kFlagStoryLockA)) {
    return false;
  }
  if (getScriptFlag(kFlagStoryLockB) || saveBlocked != 0) {
    return false;
  }
  if (checkOnline && n->onlineSaveState() == kOnlineStateNoSave) {
    return false;
  }
  if (reason != kReasonAnyMap) {
    const MAP_INFO_DATA* info = n->mapInfo(currentMapId(*this));
    if (info == nullptr || MapInfo::byteAt(info, MapInfo::kSavePermission) == 0) {
      return false;
    }
  }
  if (getScriptFlag(kFlagSavesOff)) {
    return false;
  }
  if (!ignoreRunningSave && gameSaveJobRunning()) {
    return false;
  }
  return true;
}

bool CGameMain::saveGame(int32_t kind, bool wait, int32_t* resultOut, uint8_t reason) {
  if (kind == 2) {
    return saveGameNow(kind, wait, resultOut, reason);
  }
  CFieldNeighbours* n = fieldNeighbours();
  // 1.
  const bool mainMenu = n->mainMenuOpen();
  savingNow = 1;
  // 2. Dim the screen.
  CSysFade* fade = mainMenu ? nullptr : CSysFade::getInstance();
  fadeTo(fade, kSaveDim);
  // 3. Blur on.
  ScreenBlurSettings& blur = screenBlurSettings();
  blur.flag = 1;
  blur.params[0] = 1.0f;
  blur.offset = 0.0f;
  blur.mode = kBlurModeSave;
  // 4.
  if (fade != nullptr) {
    fieldWaitWhile("the save fade", [fade] { return fade->isMoving(); });
  }
  // 5. The game's time stands still while it saves.
  CTimeScaleMixer* mixer = fieldWorld != nullptr ? fieldWorld->mixer.get() : nullptr;
  const float kept = mixer != nullptr ? mixer->factor(kMixerSaveEntry) : 1.0f;
  if (mixer != nullptr) {
    mixer->setFactor(kMixerSaveEntry, 0.0f);
  }
  const bool started = saveGameNow(kind, true, resultOut, reason);
  if (mixer != nullptr) {
    mixer->setFactor(kMixerSaveEntry, kept);
  }
  // 6.
  blur.params[0] = 1.0f;
  blur.offset = 0.0f;
  savingNow = 0;
  blur.flag = 0;
  // 7.
  fadeTo(fade, 0);
  return started;
}

bool CGameMain::saveGameNow(int32_t kind, bool wait, int32_t* resultOut, uint8_t reason) {
  CFieldNeighbours* n = fieldNeighbours();
  // 1.
  if (startMapFlag != 0) {
    return false;
  }
  // 2.
  const int32_t onlineState = n->onlineSaveState();
  if (onlineState == kOnlineStateNoSave) {
    if (resultOut != nullptr) {
      *resultOut = 0;
    }
    return false;
  }
  const bool guest = onlineState == kOnlineStateGuest;
  // 3.
  const uint8_t requestKind = requestRecord != nullptr ? requestRecord->kind : 0;
  const int32_t requestMapId = requestRecord != nullptr ? requestRecord->mapId : -1;
  const bool leavesSession = kind == 2 && (requestKind == 4 || requestKind == 6);
  // 4.
  if (!canAutoSave(wait, true, reason)) {
    if (n->coopSession() && leavesSession) {
      n->note("host progress taken", guest ? 0 : 1);
    }
    if (kind == 1 || kind == 2) {
      n->note("map visit step");
    }
    if (resultOut != nullptr) {
      *resultOut = 0;
    }
    return false;
  }
  // 5. No co-op session here: no co-op save position to take.
  // 6. The save position record for the kind.
  SavePositionRecord* record = fieldWorld != nullptr ? &fieldWorld->savePosition : nullptr;
  if (record == nullptr) {
    if (kind != 4) {
      n->note("map visit step");
    }
  } else if (kind == 1) {
    n->note("arranged save table cleared");
    n->note("gimmick state stored");
    n->note("map visit step");
  } else if (kind == 2) {
    n->note("arranged save table cleared");
    record->mapId = requestMapId;
    record->visitSerial = requestRecord != nullptr ? requestRecord->value68 : 0;
    record->entryPoint = requestRecord != nullptr ? requestRecord->entryPoint : -1;
    for (int32_t i = 0; i < 3; ++i) {
      record->position[i] = storedPosition[i];
    }
    record->angle = storedPosition[3];
    record->flag = storedPositionFlag;
    n->note("map visit step");
  } else if (kind == 3 || kind == 4) {
    const CChrBase* player = chrManager != nullptr ? chrManager->getPlayer() : nullptr;
    record->mapId = currentMapId(*this);
    record->visitSerial = requestRecord != nullptr ? requestRecord->value68 : 0;
    record->entryPoint = -1;
    if (player != nullptr) {
      record->position[0] = player->position.x;
      record->position[1] = player->position.y;
      record->position[2] = player->position.z;
      record->angle = player->yaw;
    }
    record->flag = 1;
    n->note("arranged save table filled");
    n->note("gimmick state stored");
    n->note("characters stored");
    if (kind == 3) {
      n->note("map visit step");
    }
  }
  // 7-8. No co-op session and no save substitute here.
  // 9.
  if (!leavesSession) {
    n->note("server save sync");
  }
  // 10. Whether the back end's map upkeep ran with this save.
  if (resultOut != nullptr) {
    const bool upkeep = startMapFlag == 0 && requestKind != 4 && requestKind != 6 &&
                        requestMapId != kMapNoUpkeep && requestMapId != FieldMap::kNoMapDataSave;
    *resultOut = upkeep ? 1 : 0;
  }
  // 11.
  if (wait) {
    fieldWaitWhile("the save micro-thread", [] { return gameSaveJobRunning(); });
  }
  // 12.
  if (gameSaveJobRunning()) {
    return false;
  }
  // 13.
  if (leavesSession) {
    return false;
  }
  if (GAME_PROGRESS_DATA* progress = liveGameProgress()) {
    progress->lastSaveKind = static_cast<uint16_t>(kind);
  }
  const int32_t writeMapData = kind != 2 || requestMapId != FieldMap::kNoMapDataSave ? 1 : 0;
  startGameSave(saveCounter(reason), reason, writeMapData);
  n->note("save kind", kind);
  n->note("save reason", reason);
  n->note("save write map", writeMapData);
  if (wait) {
    fieldWaitWhile("the save micro-thread", [] { return gameSaveJobRunning(); });
  }
  if (wait) {
    fieldWaitWhile("the vector save requests", [n] { return n->trVectorJobs() > 0; });
  }
  n->note("vector save request", 3);
  if (wait) {
    fieldWaitWhile("the vector save requests", [n] { return n->trVectorJobs() > 0; });
  }
  return true;
}

bool CGameMain::startAutoSave(int32_t kind, uint8_t reason) {
  if (!canAutoSave(true, true, reason)) {
    return false;
  }
  if (autoSaveThreadId >= 0 && MtGetList(0) != nullptr && MtFind(autoSaveThreadId) != nullptr) {
    return false;
  }
  if (MtGetList(0) == nullptr) {
    return false;
  }
  MTCB* block = MtCreate(autoSaveMain, "ActSaveDataSaveMT", kAutoSaveStack, kAutoSavePriority, 0, -1);
  if (block == nullptr) {
    return false;
  }
  block->user = this;
  block->result[0] = kind;
  block->result[1] = reason;
  autoSaveThreadId = block->id;
  return true;
}
