// The map entry: brings the map of the current slot into play, step by step,
// on the game-main micro-thread. Frames are paced at 60 per second while it
// runs and at the field's 30 per second once it is done.
#include <cmath>
#include <cstdio>

#include "game/character/chr_data_set.h"
#include "game/event/script_globals.h"
#include "game/main/arrangement_commands.h"
#include "game/main/field_wait.h"
#include "game/main/field_world.h"
#include "game/main/game_spine.h"
#include "game/main/game_world.h"
#include "game/map/field_map_set.h"
#include "game/save/game_save_job.h"

namespace {

constexpr int32_t kPacingEntry = 1; // 60 frames per second
constexpr int32_t kPacingField = 2; // 30 frames per second
constexpr float kNearClip = 0.2f;
constexpr float kFarClip = 3000.0f;
constexpr float kFarClipWide = 5000.0f;
constexpr int32_t kScriptResetMapClass = 5;
constexpr int32_t kFlagArrangementCarry = 1006;
constexpr int32_t kFlagMapArrival = 20;
constexpr int32_t kFlagTimeOfDayA = 1022;
constexpr int32_t kFlagTimeOfDayB = 1024;
constexpr int32_t kFlagTimeOfDayC = 1025;
constexpr int32_t kFlagEntryDone = 72;
constexpr int32_t kTimeOfDaySpecial = 1001;
constexpr uint32_t kLoaderBudget = 0x1F400000u;
constexpr uint32_t kLoaderBudgetWide = 0x32000000u;
constexpr int32_t kCameraSettleUpdates = 50;
constexpr int32_t kSessionMessage = 570093;
constexpr int32_t kSessionMessageWindow = 9995;
// Maps that keep the default limit of other effects without the quality flag.
constexpr int32_t kFullEffectMaps[] = {322000, 511000, 547000, 124000, 680000};
constexpr int32_t kEffectOtherDefault = 24;
constexpr int32_t kEffectGroup200Default = 8;
constexpr int32_t kEffectOtherMax = 48;
constexpr int32_t kEffectGroup200Max = 16;
// The start-trigger kinds tested after a script's map change, in order.
constexpr int32_t kTriggerOrderHead[] = {0, 1, 2, 5, 6, 3, 4};
constexpr int32_t kTriggerLastKind = 22;

int32_t clampLimit(int32_t value, int32_t defaultValue, int32_t maximum) {
  if (value < 0) {
    return defaultValue;
  }
  return value > maximum ? maximum : value;
}

bool anyNaN(const float position[4]) {
  return std::isnan(position[0]) || std::isnan(position[1]) || std::isnan(position[2]) || std::isnan(position[3]);
}

// Tests the start triggers after a script's map change until one starts.
bool checkTriggersAfterScriptChange(CFieldNeighbours* n) {
  for (int32_t kind : kTriggerOrderHead) {
    if (n->checkEventTriggers(kind)) {
      return true;
    }
  }
  for (int32_t kind = 7; kind <= kTriggerLastKind; ++kind) {
    if (n->checkEventTriggers(kind)) {
      return true;
    }
  }
  return false;
}

} // namespace

// Effect limits of a map: (other effects, group-200 effects).
void fieldEffectLimits(int32_t mapId, bool graphicsQuality, int32_t* other, int32_t* group200) {
  int32_t limitOther = kEffectOtherDefault;
  int32_t limitGroup = kEffectGroup200Default;
  if (!graphicsQuality) {
    bool full = false;
    for (int32_t id : kFullEffectMaps) {
      full = full || id == mapId;
    }
    if (!full) {
      limitOther = kEffectOtherDefault / 2;
    }
    limitGroup = kEffectGroup200Default / 2;
    if (mapId == FieldMap::kEffect304000) {
      limitGroup += 1;
    } else if (mapId == FieldMap::kEffect151000) {
      limitGroup += 2;
    }
  }
  *other = clampLimit(limitOther, kEffectOtherDefault, kEffectOtherMax);
  *group200 = clampLimit(limitGroup, kEffectGroup200Default, kEffectGroup200Max);
}

// Character-manager limits of a map (first, second) and the loader budget.
void fieldChrLimits(const MAP_INFO_DATA* info, bool graphicsQuality, int32_t limits[2], uint32_t* budget) {
  *budget = kLoaderBudget;
  if (MapInfo::byteAt(info, MapInfo::kMarked) != 0) {
    limits[0] = graphicsQuality ? 32 : 16;
    limits[1] = graphicsQuality ? 48 : 28;
  } else if (MapInfo::byteAt(info, MapInfo::kLimitFlag) != 0) {
    if (MapInfo::byteAt(info, MapInfo::kMapFlag84) != 0) {
      limits[0] = 24;
      *budget = kLoaderBudgetWide;
    } else {
      limits[0] = 20;
    }
    limits[1] = 48;
  } else {
    limits[0] = 16;
    limits[1] = 48;
  }
}

void CGameMain::enterMap(bool newGame) {
  CFieldNeighbours* n = fieldNeighbours();
  CFieldWorld* field = fieldWorld;
  if (fieldMapSet == nullptr || requestRecord == nullptr || field == nullptr) {
    return;
  }
  MAP_CHANGE_REQ& request = *requestRecord;
  const int32_t mapId = request.mapId;
  const MAP_INFO_DATA* info = n->mapInfo(mapId);
  const bool kindKeepsSession = request.kind == 4 || request.kind == 6;
  const uint8_t sessionBefore = field->sessionFlag;
  const uint8_t eventsBefore = field->serverEventFlag;
  n->note("enter map", mapId);

  // 1.
  if (startMapFlag == 0 && !kindKeepsSession) {
    n->note("server save-item sync");
  }
  // 2. Paced at 60 per second for the entry.
  framePacingInterval = framePacingIntervalCopy = kPacingEntry;
  n->setPresentInterval(kPacingEntry);
  clearDefeatWatch();
  field->fieldFlag = 1;
  // 3.
  field->nearClip = kNearClip;
  field->farClip = mapId == FieldMap::kFarClip5000 ? kFarClipWide : kFarClip;
  // 4.
  char path[64];
  std::snprintf(path, sizeof(path), "/ui/world_map_bg/%08d.dat", mapId);
  field->worldMapBgExists = n->fileExists(path) ? 1 : 0;
  // 5. The map's arrangement.
  n->note("arrangement load", mapId);
  fieldWaitWhile("the arrangement loader", [n] { return n->arrangementLoading(); });
  // 6.
  field->arrangementValue = info != nullptr ? MapInfo::byteAt(info, MapInfo::kArrangement) : 6;
  // 7-9.
  resetScriptGlobalsByClass(kScriptResetMapClass);
  n->note("per-visit reset");
  n->note("map resources");
  // 10.
  fieldWaitWhile("the character model manager", [n] { return n->modelThreadBusy(); });
  n->note("model thread stopped");
  // 11. The map streams in; its characters are placed when its sub-state reaches 8.
  {
    int32_t lastSubState = -1;
    int32_t frames = 0;
    for (;;) {
      const CFieldMapSet::Map* map = fieldMapSet->currentMap();
      if (map == nullptr || map->state == CFieldMapSet::kStateInPlay) {
        break;
      }
      fieldWaitWhile("a system dialog", [n] { return n->systemDialogOpen(); });
      if (map->subState == 8 && lastSubState != 8) {
        n->note("place map characters");
      }
      lastSubState = map->subState;
      fieldMapSet->frameStep();
      n->waitFrame();
      if (++frames % kFieldWaitLogFrames == 0) {
        n->waitPending("the map to come into play", frames);
      }
    }
  }
  fieldWaitWhile("the map asset manager", [n] { return n->assetManagerBusy(); });
  n->note("map in play");
  // 12.
  n->note("input action set", 1);
  // 13.
  markedMap = MapInfo::byteAt(info, MapInfo::kMarked);
  const bool areaFlag = MapInfo::byteAt(info, MapInfo::kAreaFlag) != 0;
  const bool flag84 = MapInfo::byteAt(info, MapInfo::kMapFlag84) != 0;
  if (markedMap != 0) {
    n->note("party formation", getScriptVar(52));
  }
  field->arrangementWait = markedMap != 0 ? 100.0f : 60.0f;
  field->chrManagerByte = (markedMap != 0 || n->coopSession() || (areaFlag && !flag84)) ? 1 : 0;
  // 14. The visit flag and the effect bank.
  if (info != nullptr) {
    setScriptFlag(MapInfo::int32At(info, MapInfo::kVisitFlag, -1), true);
  }
  n->note("effect bank", MapInfo::byteAt(info, MapInfo::kEffectBank));
  // 15-16. Parameter records the back end delivered since the last map.
  n->note("server tuning");
  if (world != nullptr && world->dataSet != nullptr)
    world->dataSet->refreshTuningParams(true);
  n->note("quests");
  // 17. Arrangement triggers.
  if (request.kind >= 3 && request.kind <= 6) {
    field->triggersEnabled = 1;
  } else if (areaFlag) {
    field->triggersEnabled = 0;
    if (!n->coopSession()) {
      queuePresetGroups(flag84);
    }
    n->note("preset groups", flag84 ? 4 : 2);
  } else {
    const bool previousHadFlag = MapInfo::byteAt(n->mapInfo(previousMapId), MapInfo::kAreaFlag) != 0;
    if (previousHadFlag || newGame) {
      field->triggersEnabled = 1;
    } else if (getScriptFlag(kFlagArrangementCarry)) {
      setScriptFlag(kFlagArrangementCarry, false);
      field->triggersEnabled = 1;
    } else {
      field->triggersEnabled = mode == kModeLoad ? 1 : 0;
    }
  }
  n->note("arrangement triggers", field->triggersEnabled);
  // 18.
  n->note("ChrModelInitDel");
  // 19. One store sets the full update and clears the three bytes after it.
  if (startMapFlag == 0) {
    n->note("vector save map entry");
  }
  fullUpdateRequest = true;
  saveBlocked = 0;
  mapChangeReason = 0;
  gameOverActive = 0;
  // 20-24.
  n->note("raid commands", areaFlag ? 1 : 0);
  n->note("gimmicks");
  n->note("sky cubemaps");
  if (startMapFlag == 0 && !kindKeepsSession) {
    n->note("server save-item result");
  }
  fieldWaitWhile("a system dialog", [n] { return n->systemDialogOpen(); });
  n->note("ui next mode");
  // 25. The entry position.
  float position[4] = {};
  n->mapStartPosition(mapId, position);
  const float start[4] = {position[0], position[1], position[2], position[3]};
  if (storedPositionFlag != 0) {
    storedPositionFlag = 0;
    for (int32_t i = 0; i < 4; ++i) {
      position[i] = storedPosition[i];
    }
    n->note("entry position", 1);
  } else if (n->routeManagerExists()) {
    int32_t entryPoint = request.entryPoint;
    if (entryPoint < 0) {
      entryPoint = MapInfo::int16At(info, MapInfo::kEntryPoint, -1);
    }
    float found[4];
    if (entryPoint >= 0 && n->routeSearch(mapId, entryPoint, found)) {
      for (int32_t i = 0; i < 4; ++i) {
        position[i] = found[i];
      }
      n->note("entry position", 2);
    } else {
      n->note("entry position", 0);
    }
  }
  if (anyNaN(position)) {
    for (int32_t i = 0; i < 4; ++i) {
      position[i] = start[i];
    }
    n->note("entry position", 3);
  }
  for (int32_t i = 0; i < 4; ++i) {
    field->entryPosition[i] = position[i];
  }
  // 26-27. Loader budget and character limits.
  n->note("recording environment");
  fieldChrLimits(info, n->graphicsQuality(), field->chrLimits, &field->loaderBudget);
  n->note("character limits", field->chrLimits[0]);
  setChrManagerLimits(field, field->chrLimits[0], field->chrLimits[1]);
  // 28. Effect limits.
  {
    int32_t other = 0, group200 = 0;
    fieldEffectLimits(mapId, n->graphicsQuality(), &other, &group200);
    setEffectLimitOther(field, other);
    setEffectLimitGroup200(field, group200);
  }
  n->note("effect limits", getEffectLimitOther(field));
  // 29-30. The party at the entry position.
  n->note("render map 3000", mapId == FieldMap::kRenderFlagMap ? 1 : 0);
  if (startMapFlag == 0) {
    n->placeParty(position);
    n->note("place party");
  }
  // 31. Sound banks.
  n->note("voice banks");
  field->voicePackRequested = 1;
  // 32. Kind-4 triggers, the gimmick entry event.
  n->note("current script map", mapId);
  n->checkEventTriggers(4);
  fieldWaitWhile("the gimmick entry event", [n] { return n->eventScriptRunning(); });
  // 33.
  n->note("area map");
  // 34. Start triggers.
  if (startMapFlag == 0) {
    if (field->scriptMapChange != 0) {
      n->note("defeat state", -1);
      checkTriggersAfterScriptChange(n);
      field->scriptMapChange = 0;
    } else {
      n->checkEventTriggers(3);
    }
  }
  // 35.
  if (!n->eventScriptRunning()) {
    n->note("section check", mapId);
    if (request.kind != 3 && request.kind != 4 && request.kind != 6) {
      n->warpPlayer(position);
    }
  }
  // 36-38.
  if (!n->eventScriptRunning()) {
    n->note("map set entry done");
  }
  fieldWaitWhile("a system dialog", [n] { return n->systemDialogOpen(); });
  n->note("characters map entry");
  setScriptFlag(kFlagEntryDone, false);
  // 39-40. Sounds, or an entry without fade for a kept event.
  const bool eventRuns = n->eventScriptRunning();
  if (!eventRuns) {
    n->note("chr sound packs");
  }
  if (eventRuns) {
    const int32_t kind = n->eventStartKind();
    if (kind == 0 || kind == 3) {
      enterWithoutFade = 1;
    }
  } else if (startMapFlag == 0) {
    n->note("gimmick parameters");
    n->note("field bgm", mapId);
    n->note("field ambience", 180);
  }
  // 41. Environment.
  field->ambientValue = 0.0f;
  n->note("environment");
  // 42. Time of day.
  const bool special = getScriptFlag(kFlagTimeOfDayA) || getScriptFlag(kFlagTimeOfDayB) || getScriptFlag(kFlagTimeOfDayC);
  n->note("time of day", special ? kTimeOfDaySpecial : 0);
  // 43-44. The camera settles.
  for (int32_t i = 0; i < kCameraSettleUpdates; ++i) {
    fieldWaitWhile("a system dialog", [n] { return n->systemDialogOpen(); });
  }
  n->note("camera settled", kCameraSettleUpdates);
  // 45.
  n->warpPlayer(position);
  // 46. Defeat watch and markers.
  if (defeatWatchOn == 0) {
    addDefeatWatch(1);
  }
  if (mapId == FieldMap::kArrivalMarker) {
    setScriptFlag(kFlagMapArrival, true);
    n->note("arrival marker");
  }
  if (areaFlag) {
    n->note("arrival marker");
  }
  // 47-48. The ambient particle instances around the camera.
  n->note("map geometry shown");
  createWeatherInstances();
  n->note("ambient instances", kAmbientEffectCount);
  // 49-50.
  n->note("ui per-map reset");
  request.kind = 0;
  n->note("map entered");
  n->note("damage accepted");
  // 51.
  fieldWaitWhile("the save micro-thread", [n] {
    return gameSaveJobRunning() || n->systemDialogOpen();
  });
  // The back end's login-bonus notices, one window after the other.
  showLoginBonus();
  // 52. Tell the player when the session changed across the change.
  if (startMapFlag == 0) {
    const bool now = n->sessionPresent();
    const bool events = n->serverEventsPending();
    const bool changed = (sessionBefore == 0 && now && events) || (sessionBefore != 0 && !now) ||
                         (events && eventsBefore == 0);
    if (changed) {
      n->showMessage(kSessionMessage, kSessionMessageWindow);
    }
  }
  // 53. The field's 30 per second.
  n->note("server events taken");
  framePacingInterval = framePacingIntervalCopy = kPacingField;
  n->setPresentInterval(kPacingField);
}
