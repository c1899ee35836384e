// The entry actions of the load, map change and teardown modes, and the
// new-game reset the first two share. They run on the game-main micro-thread
// and may take many frames.
#include <cstdint>

#include "game/event/script_globals.h"
#include "game/main/field_wait.h"
#include "game/main/field_world.h"
#include "game/main/game_progress.h"
#include "game/main/game_spine.h"
#include "game/map/field_map_set.h"
#include "game/save/game_save_job.h"
#include "system/render/sys_fade.h"

namespace {

constexpr int32_t kNewGameByteFirst = 50;
constexpr int32_t kNewGameByteCount = 21; // bytes 50-69 and byte 70
constexpr int32_t kNewGameFlagFirst = 1045;
constexpr int32_t kNewGameFlagLast = 1048;
// Bit 5 of the state word at byte 896 of the progress block (script work byte 804).
constexpr int32_t kStateWordOffset = 896;
constexpr int32_t kScriptWorkOffset = 92;
constexpr int32_t kMap121000Bit = 5;

// Sets the map-121000 bit of the live progress block.
void setMapStateBit() {
  GAME_PROGRESS_DATA* progress = liveGameProgress();
  if (progress == nullptr) {
    return;
  }
  uint32_t* word = &progress->scriptWork[(kStateWordOffset - kScriptWorkOffset) / 4];
  setBitAtomic(word, kMap121000Bit, true);
}

} // namespace

int32_t CGameMain::requestSlot() const {
  const int32_t slot = requestRecord != nullptr ? requestRecord->targetSlot : 2;
  if (slot == 0 || slot == 1) {
    return slot;
  }
  return fieldMapSet != nullptr ? fieldMapSet->current : 0;
}

bool CGameMain::resetVisitState() {
  CFieldNeighbours* n = fieldNeighbours();
  if (requestRecord == nullptr) {
    return false;
  }
  if (requestRecord->kind == 3) {
    n->note("coop re-entry");
    return true;
  }
  if (startMapFlag != 0 || requestRecord->mapId != kMapIdNewGame) {
    return false;
  }
  requestRecord->mapId = kMapIdFirstField;
  n->note("save substitute released");
  clearScriptGlobals(ScriptArea::ByteVars, kNewGameByteFirst, kNewGameByteCount);
  for (int32_t flag = kNewGameFlagFirst; flag <= kNewGameFlagLast; ++flag) {
    setScriptFlag(flag, false);
  }
  fieldWaitWhile("the save micro-thread", [] { return gameSaveJobRunning(); });
  startGameLoad(gameSaveSlot());
  n->note("start load", gameSaveSlot());
  n->waitFrame();
  fieldWaitWhile("the Load job", [] { return gameSaveJobRunning(); });
  const int32_t result = gameSaveJobResult();
  if (result == 0) {
    return true;
  }
  // The save could not be read: the field ends with end code 3.
  n->note("now loading failed", result);
  requestEnd(3);
  return true;
}

void CGameMain::onEnterLoadMode() {
  CFieldNeighbours* n = fieldNeighbours();
  // 1. Fully dark at once.
  if (CSysFade* fade = CSysFade::getInstance(); fade != nullptr && (fade->level != 255.0f || fade->isMoving())) {
    fade->request(0, 255, 0x000000u);
  }
  // 2. A pending screen transition.
  if (fieldWorld != nullptr && fieldWorld->transitionPending != 0) {
    n->note("screen transition", 2);
    fieldWorld->transitionPending = 0;
  }
  // 3. The request's slot.
  if (fieldMapSet == nullptr || requestRecord == nullptr) {
    return;
  }
  const int32_t slot = requestSlot();
  // 4.
  fullUpdateRequest = false;
  if (startMapFlag == 0) {
    n->note("now loading", requestRecord->mapId);
  }
  // 5. The back job's thread is made once and kept.
  backJob.startThread();
  n->note("back job");
  // 6.
  resetVisitState();
  if (requestedMode == kModeNone) {
    return;
  }
  // 7.
  if (startMapFlag == 0) {
    n->note("back end map load");
  }
  // 8. The slot takes the request.
  markedMap = 0;
  fieldMapSet->current = slot;
  fieldMapSet->load(requestRecord->mapId);
  assetSettle = 1;
  // 9. The key configuration per id.
  if (fieldWorld != nullptr) {
    buildKeyConfig(fieldWorld->keyRecords.data, fieldWorld->keyRecords.count, fieldWorld->keyConfig);
    n->note("key config", fieldWorld->keyRecords.count);
  }
  // 10.
  n->note("skill tables");
  // 11-12. Game speed.
  gameSpeedPercent = gameSpeedPercent < 0 ? 0 : (gameSpeedPercent > 100 ? 100 : gameSpeedPercent);
  gameSpeedFactors[0] = gameSpeedFactors[1] = static_cast<float>(gameSpeedPercent) / 100.0f;
  n->note("game speed", gameSpeedPercent);
  // 13.
  if (fieldWorld != nullptr) {
    fieldWorld->sessionFlag = 1;
    fieldWorld->serverEventFlag = 0;
  }
  // 14.
  enterMap(false);
}

bool CGameMain::onEnterMapChangeMode() {
  CFieldNeighbours* n = fieldNeighbours();
  // 1.
  if (fieldMapSet == nullptr || requestRecord == nullptr) {
    return false;
  }
  const int32_t slot = requestSlot();
  // 2. The session state before the change, compared after the entry.
  if (fieldWorld != nullptr) {
    fieldWorld->sessionFlag = n->sessionPresent() ? 1 : 0;
    fieldWorld->serverEventFlag = n->serverEventsPending() ? 1 : 0;
  }
  // 3. Every entry to 121000 sets its bit.
  if (requestRecord->mapId == FieldMap::kStateBitMap) {
    setMapStateBit();
  }
  // 4-5.
  n->note("now loading", requestRecord->mapId);
  if (n->coopSession()) {
    n->note("coop map change notice");
  }
  // 6.
  leaveMap();
  // 7.
  if (const CFieldMapSet::Map* map = fieldMapSet->currentMap(); map != nullptr) {
    previousMapId = map->mapId;
  }
  n->note("previous map", previousMapId);
  // 8-9. Co-op commands (none without a session); the visit serial stays
  // the request's until a random generator exists here.
  // 10. The map change's own save unless this is a new game.
  const int32_t keptMapId = requestRecord->mapId;
  bool produced = false;
  if (!resetVisitState()) {
    int32_t result = 0;
    saveGame(2, true, &result, mapChangeReason);
    n->note("map change save", mapChangeReason);
    produced = result != 0;
  }
  // 11.
  if (requestedMode == kModeNone) {
    return false;
  }
  // 12.
  if (!produced) {
    n->note("map change upkeep");
  }
  // 13. Leaving a session (none here).
  // 14. The slot takes the request.
  fieldMapSet->current = slot;
  fieldMapSet->load(requestRecord->mapId);
  n->note("sound scene", 5);
  // 15.
  assetSettle = 1;
  enterMap(keptMapId == kMapIdNewGame);
  return false;
}

void CGameMain::onEnterTeardownMode() {
  CFieldNeighbours* n = fieldNeighbours();
  // 1.
  if (fieldWorld != nullptr) {
    fieldWorld->fieldFlag = 0;
  }
  leaveMap();
  n->note("ui mode", 7);
  // 2. Model work first, then the map slots.
  fieldWaitWhile("the character model manager", [n] { return n->modelThreadBusy(); });
  n->note("model thread stopped");
  if (fieldMapSet != nullptr) {
    fieldMapSet->releaseCurrent();
  }
  n->note("maps released");
  n->note("ChrModelInitDel");
  // 3.
  n->note("field sound fade", 180);
  // 4.
  if (startMapFlag == 0) {
    n->note("pending quests cleared");
  }
  startMapFlag = 0;
  // 5. Events that outlive a map change stop with the field.
  n->stopKeptEvents();
  fieldWaitWhile("an event script", [n] { return n->eventScriptRunning(); });
  // 6-7.
  n->note("adv closed");
  n->note("hands and hug reset");
  // 8.
  if (n->coopSession()) {
    n->note("coop session closed");
  }
}
