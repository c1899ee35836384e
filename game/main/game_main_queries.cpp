// The game main's small queries and services: map records and classes,
// sound categories and voice packs, light, the finish art and the allied
// skill, the UI connection keys, team experience and arrangement requests.
#include "game/main/game_main_queries.h"

#include <cmath>
#include <cstdio>

#include "game/battle/util_handle.h"
#include "game/event/script_globals.h"
#include "game/main/field_world.h"
#include "game/main/game_periphery.h"
#include "game/main/game_spine.h"
#include "game/map/field_map_set.h"
#include "game/map/game_camera.h"

namespace {

constexpr int32_t kMapNotRegular = 121000;
constexpr int32_t kMapExcludedA = 521000;
constexpr int32_t kMapExcludedB = 106900;
constexpr int32_t kTravelExcluded = 422000;
constexpr int32_t kMapSpecialRefused = 611000;
constexpr int32_t kMap680000 = 680000;
constexpr int32_t kMapConnectionRefused = 510990;
constexpr int32_t kFlagSpecialMapUse = 576;
constexpr int32_t kFlagConnectionRefused = 1022;
constexpr int32_t kFlagArrangementCarry = 1006;
constexpr int32_t kVarSharedTeam = 52;
constexpr int32_t kSystemSoundRefused = -4;
constexpr uint32_t kSoundFlagBgmLocked = 1u << 6;
constexpr int32_t kVoiceGroupPlayer = 5;
constexpr int32_t kAlliedSubStatusFirst = 3, kAlliedSubStatusLast = 23;
constexpr int32_t kDrawModeSuspendsMap = 8;
constexpr int32_t kTeamMemberMax = 30;
constexpr int32_t kArrangementIdMax = 4;
constexpr const char* kVoicePackFormats[] = {"%s_vs", "%s_vs_v1", "%s_vs_v2"};
constexpr const char* kVoicePackFolder = "/sound/se/";

enum : int32_t { kKeyClosed = 0, kKeyOpening = 1, kKeyClosing = 2, kKeyOpen = 3, kKeyRequested = 4, kKeyClosingRequested = 5 };

// The entry's close: opening -> closed, open -> closing, requested -> closing after it.
void closeEntry(int32_t& state) {
  if (state == kKeyOpening) {
    state = kKeyClosed;
  } else if (state == kKeyOpen) {
    state = kKeyClosing;
  } else if (state == kKeyRequested) {
    state = kKeyClosingRequested;
  }
}

} // namespace

int32_t mapIdClass(int32_t mapId) { return mapId % 100000 / 1000; }

bool isRegularMapClass(int32_t mapId) {
  if (mapId == kMapNotRegular || mapId < 0) {
    return false;
  }
  const int32_t cls = mapIdClass(mapId);
  return cls >= 20 && cls <= 29;
}

bool isExcludedMapClass(int32_t mapId, bool useActiveEntry) {
  const int32_t cls = mapIdClass(mapId);
  const bool plain = mapId < 0 || ((cls < 30 || cls > 49) && mapId % 10 == 0);
  if (!plain || mapId == kMapExcludedA || mapId == kMapExcludedB) {
    return true;
  }
  return gamePeriphery()->travelDestination(useActiveEntry) == kTravelExcluded;
}

// ---------------------------------------------------------------- map queries

bool CGameMain::isCurrentMapMarked() const {
  const int32_t id = getFirstMapId();
  return id >= 0 && MapInfo::byteAt(fieldNeighbours()->mapInfo(id), MapInfo::kMarked) != 0;
}

bool CGameMain::getMapLimitFlag(int32_t slot) const {
  const auto* map = static_cast<const CFieldMapSet::Map*>(getMapSlot(slot));
  return map != nullptr && MapInfo::byteAt(fieldNeighbours()->mapInfo(map->mapId), MapInfo::kLimitFlag) != 0;
}

bool CGameMain::getMapFlag84() const {
  const CFieldMapSet::Map* map = fieldMapSet != nullptr ? fieldMapSet->currentMap() : nullptr;
  return map != nullptr && MapInfo::byteAt(fieldNeighbours()->mapInfo(map->mapId), MapInfo::kMapFlag84) != 0;
}

bool CGameMain::getMapAreaFlag(bool* isTwo) const {
  const CFieldMapSet::Map* map = fieldMapSet != nullptr ? fieldMapSet->currentMap() : nullptr;
  const uint8_t value = map != nullptr ? MapInfo::byteAt(fieldNeighbours()->mapInfo(map->mapId), MapInfo::kAreaFlag) : 0;
  if (isTwo != nullptr && value == 2) {
    *isTwo = true;
  }
  return value != 0;
}

int32_t CGameMain::getMapSoundCategory() const {
  const MAP_INFO_DATA* info = fieldNeighbours()->mapInfo(getFirstMapId());
  return info != nullptr ? MapInfo::byteAt(info, MapInfo::kEffectBank) : -1;
}

int32_t CGameMain::getFirstMapId() const { return fieldMapSet != nullptr ? fieldMapSet->firstMapId() : -1; }

bool CGameMain::isMapId680000() const { return getFirstMapId() == kMap680000; }

const void* CGameMain::getMapSlot(int32_t index) const {
  if (fieldMapSet == nullptr) {
    return nullptr;
  }
  const CFieldMapSet::Map* map = index == 0 || index == 1 ? &fieldMapSet->maps[index] : fieldMapSet->currentMap();
  return map != nullptr && map->state != CFieldMapSet::kStateEmpty ? map : nullptr;
}

bool CGameMain::updateMapClass() {
  const bool excluded = isExcludedMapClass(getFirstMapId(), true);
  cachedMapClass = excluded ? 1 : 0;
  return excluded;
}

bool CGameMain::isSpecialMapUseAllowed(bool useRequest) const {
  if (allowSpecialMapUse == 0) {
    return false;
  }
  int32_t mapId = getFirstMapId();
  if (useRequest && mode != kModeFadeIn && mode != kModeField && requestRecord != nullptr) {
    mapId = requestRecord->mapId;
  }
  if (getScriptFlag(kFlagSpecialMapUse)) {
    return false;
  }
  return !isRegularMapClass(mapId) && mapId != kMapSpecialRefused;
}

// ---------------------------------------------------------------- sound, light, loading

void CGameMain::startMapSoundCategory() {
  const int32_t category = getMapSoundCategory();
  if (category > 0) {
    gamePeriphery()->loadSoundCategory(category);
  }
}

void CGameMain::releaseMapSounds() { gamePeriphery()->releaseSoundCategories(); }

void CGameMain::requestChrSoundPacks(bool wait) {
  CGamePeriphery* p = gamePeriphery();
  if (fieldWorld != nullptr && fieldWorld->voicePackRequested == 0) {
    fieldWorld->voicePackRequested = 1;
    for (const char* format : kVoicePackFormats) {
      char path[64];
      std::snprintf(path, sizeof(path), format, kVoicePackFolder);
      p->requestVoicePack(path);
    }
    while (wait && !p->voicePacksLoaded()) {
      p->waitFrame();
    }
  }
  if (soundPackRequested == 0) {
    soundPackRequested = 1;
    p->claimSharedSoundBank();
    while (wait && p->soundBanksLoading()) {
      p->waitFrame();
    }
  }
}

void CGameMain::releaseChrSoundPacks() {
  CGamePeriphery* p = gamePeriphery();
  p->stopVoices(kVoiceGroupPlayer);
  if (fieldWorld != nullptr) {
    fieldWorld->voicePackRequested = 0;
  }
  while (!p->soundSlotsReleasable()) {
    p->waitFrame();
  }
  p->releaseSoundSlots();
  soundPackRequested = 0;
}

void CGameMain::requestBgm(int32_t id, int32_t a, int32_t b) {
  CGamePeriphery* p = gamePeriphery();
  if (id > 0) {
    if ((p->globalSoundFlags() & kSoundFlagBgmLocked) != 0) {
      return;
    }
    bgmRequestId = id;
    p->playBgm(id, a, b);
    return;
  }
  bgmRequestId = 0;
  p->stopBgm();
}

void CGameMain::updateLightDirection() {
  if (fieldHiddenFlags != 0 || camera == nullptr) {
    return;
  }
  float direction[3];
  for (int32_t k = 0; k < 3; ++k) {
    direction[k] = camera->target[k] - camera->eye[k];
  }
  const float length = std::sqrt(direction[0] * direction[0] + direction[1] * direction[1] + direction[2] * direction[2]);
  // An eye on its target gives no direction: the light keeps the one it has.
  if (!(length > 0.0f)) {
    return;
  }
  for (float& d : direction) {
    d /= length;
  }
  gamePeriphery()->setLightDirection(0, direction);
}

void CGameMain::showLoadingInField() {
  if (mode != kModeField || gamePeriphery()->runningEventStartKind() == 3) {
    return;
  }
  loadingCloseDeferred = true;
  if (startMapFlag == 0) {
    coopWaitState = 1;
  }
}

// ---------------------------------------------------------------- battle modes

int32_t CGameMain::getFinishArtsPartner() const {
  const FinishArtsState* arts = gamePeriphery()->finishArts();
  if (arts == nullptr) {
    return 0;
  }
  return arts->partnerHandleStale != 0 ? arts->participantPartner : arts->partnerChara;
}

bool CGameMain::addFinishArtsTarget(int32_t chara) {
  CGamePeriphery* p = gamePeriphery();
  FinishArtsState* arts = p->finishArts();
  if (arts == nullptr || chara == 0) {
    return false;
  }
  const int32_t owner = p->ownerOf(chara);
  int32_t target = 0;
  const void* targetObject = nullptr;
  const bool takesPart = owner == arts->actingChara || owner == arts->partnerChara;
  if (!takesPart && p->hasCurrentTarget(owner, &target, &targetObject)) {
    // Eight are kept; the ninth and later all land in the record's last slot.
    const int32_t slot = arts->targetCount < FinishArtsState::kTargetMax ? arts->targetCount : FinishArtsState::kTargetMax;
    arts->targets[slot] = FinishArtsTarget{targetObject, target};
    if (arts->targetCount < FinishArtsState::kTargetMax) {
      ++arts->targetCount;
    }
  }
  return true;
}

bool CGameMain::isFinishArtsActing() const {
  CGamePeriphery* p = gamePeriphery();
  const FinishArtsState* arts = p->finishArts();
  return arts != nullptr && arts->active != 0 && arts->actingChara != 0 && p->isActingQuery(arts->actingChara);
}

bool CGameMain::getCompetitionPosition(float position[4], float* angle, int32_t chara) const {
  return gamePeriphery()->competitionPosition(chara, position, angle);
}

bool CGameMain::isAlliedSkillActive() const {
  int32_t sub = 0;
  return gamePeriphery()->alliedSkillStatus(&sub) >= 0;
}

bool CGameMain::isMapDrawSuspended() const {
  if (getDrawMode() == kDrawModeSuspendsMap) {
    return true;
  }
  int32_t sub = 0;
  return gamePeriphery()->alliedSkillStatus(&sub) == 0 && sub >= kAlliedSubStatusFirst && sub <= kAlliedSubStatusLast;
}

// ---------------------------------------------------------------- connection keys

void CGameMain::openConnectionMenu() {
  if (getScriptFlag(kFlagConnectionRefused) && getFirstMapId() == kMapConnectionRefused) {
    gamePeriphery()->playSe(kSystemSoundRefused);
    return;
  }
  if (connectionKeys.states[3] == kKeyClosed) {
    connectionKeys.states[3] = kKeyOpening;
  }
}

void CGameMain::openConnectionMenuFromMap() {
  if (getScriptFlag(kFlagConnectionRefused) && getFirstMapId() == kMapConnectionRefused) {
    gamePeriphery()->playSe(kSystemSoundRefused);
    return;
  }
  openConnectionMenu();
  connectionKeys.menuFlag = 1;
  connectionKeys.menuValue = 5;
}

bool CGameMain::isConnectionKeyBusy() const {
  return connectionKeys.active != 0 && connectionKeys.states[0] == kKeyOpening &&
         (connectionKeys.values[0] == 1 || connectionKeys.values[0] == 3);
}

bool CGameMain::isConnectionMenuOpen() const {
  const int32_t state = connectionKeys.states[3];
  return state == kKeyOpening || state == kKeyOpen || state == kKeyRequested;
}

void CGameMain::closeConnectionEntry0() { closeEntry(connectionKeys.states[0]); }
void CGameMain::closeConnectionEntry1() { closeEntry(connectionKeys.states[1]); }

int32_t CGameMain::closeConnectionEntry2() {
  if (!cancelDrawModeRequest()) {
    return 0;
  }
  closeEntry(connectionKeys.states[2]);
  return 1;
}

// ---------------------------------------------------------------- other services

void CGameMain::runMapEntryOnlineSteps() {
  const int32_t kind = requestRecord != nullptr ? requestRecord->kind : 0;
  const int32_t mapId = requestRecord != nullptr ? requestRecord->mapId : -1;
  if (startMapFlag != 0 || kind == 4 || kind == 6 || mapId == 2000 || mapId == 502010) {
    return;
  }
  gamePeriphery()->runOnlineMapEntrySteps();
  gamePeriphery()->setLoadingOnlineFlag();
}

void CGameMain::grantTeamExperience() {
  CGamePeriphery* p = gamePeriphery();
  const int32_t teamId = getScriptVar(kVarSharedTeam);
  if (teamId == -1) {
    return;
  }
  const std::vector<int32_t> members = p->teamMembers(teamId);
  const int32_t amount = p->teamExperienceAmount();
  for (size_t i = 0; i < members.size() && i < static_cast<size_t>(kTeamMemberMax); ++i) {
    if (p->hasPersonalExtra(members[i])) {
      p->giveExperience(members[i], amount);
    }
  }
}

void CGameMain::queueArrangementRequest(int32_t value, const int32_t* charaIds, int32_t count) {
  CGamePeriphery* p = gamePeriphery();
  uint32_t keys[kArrangementIdMax];
  int32_t n = 0;
  for (int32_t i = 0; i < count && i < kArrangementIdMax; ++i) {
    const int32_t id = charaIds[i];
    if (id <= 0) {
      continue;
    }
    keys[n++] = id < 0x10000 ? CChrKey::make(static_cast<uint8_t>(p->ownerPeer()), 0, static_cast<uint16_t>(id)).value
                             : static_cast<uint32_t>(id);
  }
  if (n == 0) {
    return;
  }
  p->queueArrangement(value, keys, n);
  setScriptFlag(kFlagArrangementCarry, true);
}
