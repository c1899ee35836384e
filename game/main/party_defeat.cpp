// Party defeat and return: the watch list of characters whose defeat ends the
// attempt, the defeat sequence (result window, then an event or a retry) and
// its end (the party restored in place, or sent back).
#include "game/main/party_defeat.h"

#include <algorithm>

#include "game/character/chr_manager.h"
#include "game/event/script_globals.h"
#include "game/main/field_world.h"
#include "game/main/game_spine.h"
#include "game/map/field_map_set.h"
#include "system/render/sys_fade.h"

namespace {

constexpr GameOverRetryKey kRetryTable[kGameOverRetryCount] = {
    {101500, 10}, {101530, 2},  {101540, 2},  {101540, 3},  {101560, 2},  {101570, 2},  {101590, 2},
    {101590, 3},  {101600, 2},  {101600, 6},  {101600, 7},  {101610, 2},  {102110, 5},  {102110, 8},
    {102120, 2},  {103061, 5},  {103062, 2},  {104080, 6},  {104080, 9},  {104080, 12}, {105030, 9},
    {105030, 12}, {105030, 13}, {105040, 2},  {105040, 5},  {106070, 2},  {106070, 5},  {106080, 2},
    {106090, 2},  {106110, 3},  {600119, 2},  {600236, 9},  {600305, 4},  {600412, 4},  {600501, 3},
    {600501, 6},  {600501, 9},  {600501, 12}, {600501, 15}, {600502, 4},  {600502, 8},  {600502, 12},
    {600502, 16}, {600502, 20},
};

constexpr int32_t kHeroCharaId = 1;
constexpr int32_t kDownState = 7;
constexpr int32_t kStepStart = 17, kStepWaiting = 18, kStepRetry = 19;
constexpr int32_t kMixerOnlineEntry = 19, kMixerDefeatEntry = 14;
constexpr int32_t kFlagStoryLockA = 1022, kFlagStoryLockB = 1025;
constexpr uint32_t kQuestMapKeyBit = 1u << 30;

bool lessKey(const GameOverRetryKey& a, const GameOverRetryKey& b) {
  return a.questId != b.questId ? a.questId < b.questId : a.objective < b.objective;
}

CChrBase* findByCharaId(const CChrManagerCm* manager, int32_t charaId) {
  if (manager == nullptr || charaId == 0) {
    return nullptr;
  }
  for (CChrBase* chr = manager->first(); chr != nullptr; chr = CChrManagerCm::next(chr)) {
    if (chr->charaId == charaId) {
      return chr;
    }
  }
  return nullptr;
}

bool isDown(const CChrBase* chr) { return chr->param.param.hp < 1; }

} // namespace

const GameOverRetryKey* gameOverRetryTable() { return kRetryTable; }

int32_t findGameOverRetry(int32_t questId, int32_t objective) {
  if ((static_cast<uint32_t>(questId) & kQuestMapKeyBit) != 0) {
    questId &= 0xFFFF;
  }
  const GameOverRetryKey key{questId, objective};
  const GameOverRetryKey* end = kRetryTable + kGameOverRetryCount;
  const GameOverRetryKey* found = std::lower_bound(kRetryTable, end, key, lessKey);
  if (found == end || found->questId != questId || found->objective != objective) {
    return -1;
  }
  return static_cast<int32_t>(found - kRetryTable);
}

void CGameMain::packDefeatWatch() {
  int32_t used = 0;
  for (int32_t i = 0; i < kDefeatWatchCount; ++i) {
    if (defeatWatch[i].charaId != 0) {
      defeatWatch[used++] = defeatWatch[i];
    }
  }
  for (int32_t i = used; i < kDefeatWatchCount; ++i) {
    defeatWatch[i] = GameDefeatWatch{};
  }
  defeatWatchCount = used;
}

void CGameMain::addDefeatWatch(int32_t charaId) {
  bool listed = false;
  for (const GameDefeatWatch& entry : defeatWatch) {
    listed = listed || (charaId != 0 && entry.charaId == charaId);
  }
  if (!listed) {
    for (GameDefeatWatch& entry : defeatWatch) {
      if (entry.charaId == 0) {
        entry = GameDefeatWatch{charaId, -1, -1};
        break;
      }
    }
  }
  packDefeatWatch();
}

void CGameMain::clearDefeatWatch() {
  for (GameDefeatWatch& entry : defeatWatch) {
    entry = GameDefeatWatch{};
  }
  defeatWatchCount = 0;
}

bool CGameMain::isDefeatWatched(const CChrBase* chr) const {
  if (chr == nullptr) {
    return false;
  }
  CFieldNeighbours* n = fieldNeighbours();
  if (defeatMode != 2 && chr->controller != nullptr &&
      chr->controller->getKind() == CChrControllerBase::kKindPlayer && !n->sessionPresent()) {
    return true;
  }
  for (int32_t i = 0; i < defeatWatchCount; ++i) {
    if (defeatWatch[i].charaId == chr->charaId) {
      return true;
    }
  }
  return false;
}

bool CGameMain::isPartyDefeated(int32_t* chapter, int32_t* number) const {
  if (world == nullptr) {
    return false;
  }
  for (int32_t i = 0; i < defeatWatchCount; ++i) {
    const CChrBase* chr = findByCharaId(chrManager, defeatWatch[i].charaId);
    if (chr != nullptr && isDown(chr)) {
      if (chapter != nullptr) {
        *chapter = defeatWatch[i].eventChapter;
      }
      if (number != nullptr) {
        *number = defeatWatch[i].eventNumber;
      }
      return true;
    }
  }
  const CChrBase* player = chrManager != nullptr ? chrManager->getPlayer() : nullptr;
  switch (defeatMode) {
  case 0: {
    const CChrBase* hero = findByCharaId(chrManager, kHeroCharaId);
    return hero != nullptr && hero->param.param.hp <= 0;
  }
  case 1: {
    // The player's character and the operated member (when one is present).
    if (player == nullptr || !isDown(player)) {
      return false;
    }
    const CChrBase* operated = nullptr;
    for (CChrBase* chr = chrManager->first(); chr != nullptr; chr = CChrManagerCm::next(chr)) {
      if (chr != player && chr->controller != nullptr &&
          chr->controller->getKind() == CChrControllerBase::kKindPlayer) {
        operated = chr;
        break;
      }
    }
    return operated == nullptr || isDown(operated);
  }
  case 2: {
    // The leader and the party members present (the player's team).
    if (player == nullptr || !isDown(player)) {
      return false;
    }
    int32_t members = 0;
    for (CChrBase* chr = chrManager->first(); chr != nullptr && members < 7; chr = CChrManagerCm::next(chr)) {
      if (chr == player || chr->controller == nullptr ||
          chr->controller->getKind() != CChrControllerBase::kKindNpc) {
        continue;
      }
      ++members;
      if (!isDown(chr)) {
        return false;
      }
    }
    return true;
  }
  default: return false;
  }
}

bool CGameMain::checkPartyDefeat() {
  if (mode != kModeField || returnState != 0) {
    return false;
  }
  if (downCharaId != 0) {
    int32_t chapter = -1, number = -1;
    for (int32_t i = 0; i < defeatWatchCount; ++i) {
      if (defeatWatch[i].charaId == downCharaId) {
        chapter = defeatWatch[i].eventChapter;
        number = defeatWatch[i].eventNumber;
      }
    }
    return updateDefeat(findByCharaId(chrManager, downCharaId), chapter, number);
  }
  for (int32_t i = 0; i < defeatWatchCount; ++i) {
    const GameDefeatWatch entry = defeatWatch[i];
    // A listed character that is not in the world cannot be down.
    CChrBase* chr = findByCharaId(chrManager, entry.charaId);
    if (chr != nullptr && updateDefeat(chr, entry.eventChapter, entry.eventNumber)) {
      if (returnState == 0) {
        downCharaId = entry.charaId;
      }
      return true;
    }
  }
  return false;
}

Quest::CGameOverRetry* CGameMain::getGameOverRetry() {
  if (gameOverRetry == nullptr) {
    gameOverRetry = fieldNeighbours()->createGameOverRetry();
  }
  return gameOverRetry;
}

bool CGameMain::updateDefeat(CChrBase* chr, int32_t chapter, int32_t number) {
  CFieldNeighbours* n = fieldNeighbours();
  CTimeScaleMixer* mixer = fieldWorld != nullptr ? fieldWorld->mixer.get() : nullptr;
  // 1.
  if (chr != nullptr && gameOverRetry == nullptr) {
    if (chr->mainStatus.current.state != kDownState) {
      return false;
    }
    defeatStep = chr->mainStatus.current.subState;
  } else if (chr == nullptr && defeatStep < kStepStart) {
    defeatStep = kStepStart;
  }
  // 2-3.
  if (defeatStep == 0) {
    return false;
  }
  if (defeatStep != kStepStart && defeatStep != kStepWaiting && defeatStep != kStepRetry) {
    return true;
  }
  if (defeatStep == kStepStart) {
    if (n->uiModeRequestBusy() || (fieldHiddenFlags & 1u) != 0) {
      return true;
    }
    if (mixer != nullptr) {
      if (!n->sessionPresent()) {
        mixer->setFactor(kMixerOnlineEntry, 0.0f);
      }
      mixer->setFactor(kMixerDefeatEntry, 1.0f);
    }
    gameOverActive = 1;
    n->note("stop all se");
    n->note("ui stop reason", 2);
    n->openResultWindow();
    if (chr != nullptr) {
      chr->mainStatus.current.subState = kStepWaiting;
    }
    const CFieldMapSet::Map* map = fieldMapSet != nullptr ? fieldMapSet->currentMap() : nullptr;
    const int32_t mapKey = map != nullptr ? static_cast<int32_t>(static_cast<uint32_t>(map->mapId) | kQuestMapKeyBit)
                                          : 0xFFFFFFF;
    n->note("server event defeat", mapKey);
    defeatStep = kStepWaiting;
    return true;
  }
  if (defeatStep == kStepWaiting) {
    if (n->resultWindowOpen()) {
      return true;
    }
    if (chapter == -1 || number == -1) {
      Quest::CGameOverRetry* retry = getGameOverRetry();
      if (retry != nullptr && !n->sessionPresent()) {
        int32_t questId = 0, objective = 0;
        if (n->currentQuest(&questId, &objective)) {
          const int32_t index = findGameOverRetry(questId, objective);
          if (index >= 0 && !retry->check(kRetryTable[index].questId, kRetryTable[index].objective)) {
            return true;
          }
        }
      }
    } else if (!n->startEvent(chapter, number)) {
      return true;
    }
    gameOverActive = 0;
    n->note("event guards reset");
    if (chr != nullptr) {
      chr->mainStatus.current.subState = kStepRetry;
    }
    defeatStep = kStepRetry;
    return true;
  }
  // Step 19.
  Quest::CGameOverRetry* retry = gameOverRetry;
  if (retry != nullptr) {
    retry->loop();
  }
  const int32_t kind = n->eventStartKind();
  if ((n->eventScriptRunning() && (kind == 0 || kind == 3)) || (retry != nullptr && retry->busy())) {
    return true;
  }
  const bool again = retry != nullptr && retry->retryChosen();
  finishDefeat(again);
  delete gameOverRetry;
  gameOverRetry = nullptr;
  return true;
}

void CGameMain::finishDefeat(bool retry) {
  CFieldNeighbours* n = fieldNeighbours();
  // The sequence is over: the next check starts from the watch list again.
  downCharaId = 0;
  // 1.
  n->note("player hold flag cleared");
  if (CTimeScaleMixer* mixer = fieldWorld != nullptr ? fieldWorld->mixer.get() : nullptr) {
    mixer->setFactor(kMixerOnlineEntry, 1.0f);
    mixer->setFactor(kMixerDefeatEntry, 1.0f);
  }
  n->note("ui stop reason cleared", 2);
  // 2. A connected session returns through the co-op map return.
  if (n->sessionPresent() && n->coopSession()) {
    n->note("return guards cleared");
    n->note("coop map return", 3);
    return;
  }
  if (retry) {
    // 3. The party is restored in place.
    gameOverActive = 0;
    n->note("bgm volume restored");
    n->note("field ambience", 180);
    defeatStep = 0;
    returnState = 0;
    clearDefeatWatch();
    if (defeatMode == 0) {
      addDefeatWatch(kHeroCharaId);
    }
    if (CSysFade* fade = CSysFade::getInstance(); fade != nullptr && (fade->level != 0.0f || fade->isMoving())) {
      fade->request(0, 0, fade->colour);
    }
    return;
  }
  // 4. Sent back.
  n->note("return guards cleared");
  if (!getScriptFlag(kFlagStoryLockA) && !getScriptFlag(kFlagStoryLockB)) {
    requestMapChangeTo(kMapIdNewGame);
  } else {
    requestEnd(1);
  }
}
