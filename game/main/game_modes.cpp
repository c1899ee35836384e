// The game main's mode machine: load, fade in, field, fade out, map change
// and teardown, one transition per frame, driven by requests.
#include <cassert>

#include "engine/core/tty.h"
#include "game/character/chr_game_view.h"
#include "game/event/script_globals.h"
#include "game/main/field_world.h"
#include "game/main/game_spine.h"
#include "game/map/field_map_set.h"
#include "game/map/game_camera.h"
#include "game/ui/ui_ctrl.h"
#include "platform/os/os.h"
#include "system/render/sys_fade.h"

namespace {

bool g_trace = false;

constexpr uint32_t kFadeBlack = 0x000000u;
constexpr uint32_t kFadeWhite = 0xFFFFFFu;
constexpr int32_t kFadeDrawPass = 6;
constexpr int32_t kFadeOrderKey = 999000000;
constexpr int32_t kScriptFlagMapRequest = 9;
constexpr int32_t kScriptWorkByteWhiteFade = 3;

bool fadeMoving() {
  const CSysFade* fade = CSysFade::getInstance();
  return fade != nullptr && fade->isMoving();
}

// The request operations write plain bytes: only main-list micro-threads
// (or the main thread itself) may call them.
void assertMainList() {
  const uint32_t mainThread = MtGetMainThreadId();
  assert(mainThread == 0 || mainThread == Platform::Os::currentThreadId());
  (void)mainThread;
}

} // namespace

void CGameMain::setTrace(bool on) {
  g_trace = on;
  fieldSetTrace(on);
}

bool CGameMain::isModeChanging() const {
  return requestedMode != mode || mode == kModeLoad || mode == kModeFadeIn || mode == kModeFadeOut ||
         mode == kModeMapChange || mode == kModeTeardown;
}

bool CGameMain::isTeardownDone() const {
  if (fieldMapSet != nullptr && fieldMapSet->anyReleasing()) {
    return false;
  }
  if (uiCtrl != nullptr) {
    for (CUiModeCtrl* uiMode : uiCtrl->modes) {
      if (uiMode != nullptr && !uiMode->canLeave()) {
        return false;
      }
    }
    if (uiCtrl->fieldHud != nullptr && !uiCtrl->fieldHud->canLeave()) {
      return false;
    }
  }
  return true;
}

bool CGameMain::isMapReady() {
  // The map must be in play. (Player models: no character manager yet.)
  const CFieldMapSet::Map* map = fieldMapSet != nullptr ? fieldMapSet->currentMap() : nullptr;
  bool ready = map != nullptr && map->state == CFieldMapSet::kStateInPlay;
  if (ready) {
    waitCounter += 1.0f;
    if (assetSettle != 0) {
      if (!fieldMapSet->assetManagerExists || fieldMapSet->assetBusy) {
        ready = false;
      } else {
        fieldMapSet->assetWorkers = 1;
      }
    }
  }
  return ready || waitCounter > kAssetWaitLimit;
}

void CGameMain::stepMode() {
  if (mode == requestedMode) {
    return;
  }
  uint8_t next = mode;
  switch (mode) {
  case kModeNone:
    next = kModeLoad;
    break;
  case kModeLoad:
  case kModeMapChange:
    if (!isMapReady()) {
      break;
    }
    if (fieldMapSet != nullptr) {
      fieldMapSet->entryFlag = 0;
    }
    waitCounter = 0.0f;
    assetSettle = 0;
    if (requestedMode == kModeField) {
      // No event scripts run yet: an entry without fade closes the
      // now-loading screen once the fade allows.
      if (enterWithoutFade != 0) {
        loadingCloseDeferred = true;
        next = kModeField;
      } else {
        next = kModeFadeIn;
      }
      enterWithoutFade = 0;
    } else if (requestedMode == kModeMapChange) {
      next = kModeMapChange;
      requestedMode = kModeField;
    } else {
      next = kModeTeardown;
    }
    break;
  case kModeFadeIn:
    if (fadeMoving()) {
      break;
    }
    next = requestedMode == kModeField ? kModeField : kModeFadeOut;
    break;
  case kModeField:
    next = kModeFadeOut;
    break;
  case kModeFadeOut:
    if (fadeMoving()) {
      break;
    }
    // No player controller exists yet: a return to the field waits, a map
    // change goes ahead.
    if (requestedMode == kModeField) {
      break;
    }
    if (requestedMode == kModeMapChange) {
      next = kModeMapChange;
      requestedMode = kModeField;
    } else {
      next = kModeTeardown;
    }
    break;
  case kModeTeardown:
    if (!isTeardownDone()) {
      break;
    }
    next = requestedMode == kModeField || requestedMode == kModeMapChange ? kModeLoad : kModeNone;
    break;
  default:
    next = kModeNone;
    break;
  }
  setMode(next);
}

void CGameMain::setMode(uint8_t newMode) {
  if (newMode == mode) {
    return;
  }
  if (g_trace) {
    Radad::ttyPrintf(0, "game main: mode %d -> %d\n", mode, newMode);
  }
  mode = newMode;
  ++modeChanges;
  // The characters' display-level hysteresis reads the mode from their view.
  chrGameView().gameMainMode = newMode;
  const bool active = newMode != kModeNone;
  if (active != worldActive) {
    worldActive = active;
    if (active && camera != nullptr) {
      camera->makeCurrent(true, true);
    }
  }
  CSysFade* fade = CSysFade::getInstance();
  switch (newMode) {
  case kModeLoad:
    onEnterLoadMode();
    break;
  case kModeFadeIn:
    fullUpdateRequest = false;
    if (fade != nullptr) {
      fade->request(fadeFrames, 0, kFadeBlack);
    }
    break;
  case kModeFadeOut:
    if (fade != nullptr) {
      fade->setting = kFadeDrawPass;
      fade->timer = kFadeOrderKey;
      fade->request(fadeFrames, 255, getScriptWorkByte(kScriptWorkByteWhiteFade) != 0 ? kFadeWhite : kFadeBlack);
    }
    break;
  case kModeMapChange:
    onEnterMapChangeMode();
    break;
  case kModeTeardown:
    onEnterTeardownMode();
    break;
  default:
    break;
  }
}

void CGameMain::buildMapRequest(int32_t mapId, MAP_CHANGE_REQ* request) const {
  *request = MAP_CHANGE_REQ{};
  request->mapId = mapId;
  // No time-of-day state yet: slot 0, weather 0.
}

bool CGameMain::requestMapChange(const MAP_CHANGE_REQ& request) {
  assertMainList();
  if (requestRecord != nullptr) {
    *requestRecord = request;
  }
  if (mode == kModeNone) {
    requestedMode = kModeField;
    endCode = 0;
    startMapFlag = 0;
  } else {
    requestedMode = mode == kModeLoad ? kModeField : kModeMapChange;
  }
  setScriptFlag(kScriptFlagMapRequest, false);
  if (uiCtrl != nullptr) {
    uiCtrl->setStopReason(1, true);
  }
  return true;
}

bool CGameMain::requestMapChangeTo(int32_t mapId) {
  if (mode == kModeMapChange) {
    return false;
  }
  MAP_CHANGE_REQ request;
  buildMapRequest(mapId, &request);
  return requestMapChange(request);
}

void CGameMain::setStartMap(int32_t mapId, uint8_t startFlag) {
  assertMainList();
  if (requestRecord != nullptr) {
    buildMapRequest(mapId, requestRecord);
  }
  startMapFlag = startFlag;
  requestedMode = kModeField;
  endCode = 0;
}

void CGameMain::requestEnd(uint8_t code) {
  assertMainList();
  requestedMode = kModeNone;
  endCode = code;
  if (uiCtrl != nullptr) {
    uiCtrl->setStopReason(1, true);
  }
}
