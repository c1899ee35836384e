#include "game/main/story_clear.h"

#include <string>

#include "game/character/chr_progress_data.h"
#include "game/data/item_create.h"
#include "game/data/item_data.h"
#include "game/data/item_links.h"
#include "game/data/item_registry.h"
#include "game/data/message_table.h"
#include "game/data/owned_items.h"
#include "game/event/script_globals.h"
#include "game/main/game_main_proc.h"
#include "game/main/game_periphery.h"
#include "game/main/game_progress.h"
#include "game/main/game_spine.h"
#include "game/main/trophy_requests.h"
#include "game/map/field_map_set.h"
#include "system/mt/mt.h"
#include "system/render/sys_fade.h"
#include "system/time/sys_rand.h"

namespace {

constexpr int32_t kFlagStoryStage = 5;
constexpr int32_t kFlagStoryPending = 10;
constexpr int32_t kFlagCleared = 2;
constexpr int32_t kFlagClearedMark = 3;
constexpr int32_t kFlagClearRecord = 1990;
constexpr int32_t kVarStoryValue = 1;
constexpr int32_t kWorkByteClearStyle = 15;
constexpr float kSavePosition[3] = {1.0f, 75.0f, 2.5f};
constexpr int32_t kStoryQuests[] = {106070, 106080, 106090, 106100, 106110};
constexpr int32_t kQuestRestarted = 106061;
constexpr int32_t kCharaTown = 50;
constexpr int32_t kCharaTownByte = 238;
constexpr int32_t kMainChara = 1;
constexpr int32_t kQuestEventItem = 2;
constexpr int32_t kSaveReason = 10;
constexpr uint16_t kLastSaveKindClear = 2;
constexpr int32_t kMessageSaveQuestion = 519500;
constexpr int32_t kMessageSaveQuestionAgain = 519501;
constexpr int32_t kMessageRewardPane = 520490;
constexpr int32_t kMessageReward = 7841002;
constexpr int32_t kMessageRewardOverflow = 7841003;
constexpr int32_t kLayerQuestion = 9992;
constexpr int32_t kLayerReward = 9995;
constexpr int32_t kSeReward = 7;
constexpr int32_t kKeyCategoryA = 112, kKeyCategoryB = 113;
constexpr int32_t kChoiceYes = 0;

uint8_t g_storyClearByte = 0;
int32_t g_storyProgressCopy = 0;

// The text of a message with the values at "{0}", "{1}".
std::string messageWith(int32_t id, int32_t first, int32_t second) {
  std::string text = getMessageText(id);
  const int32_t values[2] = {first, second};
  for (int32_t i = 0; i < 2; ++i) {
    const std::string key = "{" + std::to_string(i) + "}";
    for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at)) {
      const std::string value = std::to_string(values[i]);
      text.replace(at, key.size(), value);
      at += value.size();
    }
  }
  return text;
}

// Shows a window and runs it until it is closed; the decided choice.
int32_t runWindow(CGamePeriphery* p, const GameWindowRequest& request) {
  const int32_t window = p->openWindow(request);
  if (window < 0) {
    return -1;
  }
  int32_t choice = -1;
  while (!p->stepWindow(window, &choice)) {
    p->waitFrame();
  }
  p->releaseWindow(window);
  return choice;
}

int32_t askYesNo(CGamePeriphery* p, int32_t messageId, int32_t cursor) {
  GameWindowRequest request;
  request.kind = kGameWindowYesNo;
  request.layer = kLayerQuestion;
  request.text = getMessageText(messageId);
  request.cursor = cursor;
  return runWindow(p, request);
}

void showReward(CGamePeriphery* p, int32_t messageId) {
  GameWindowRequest request;
  request.kind = kGameWindowGeneral;
  request.layer = kLayerReward;
  request.paneMessageId = kMessageRewardPane;
  request.text = messageWith(messageId, kStoryClearRewardCategory, kStoryClearRewardNumber);
  const int32_t window = p->openWindow(request);
  if (window < 0) {
    return;
  }
  p->playSe(kSeReward);
  int32_t choice = 0;
  while (!p->stepWindow(window, &choice)) {
    p->waitFrame();
  }
  p->releaseWindow(window);
}

bool isStoryReward(const ITEM_DATA& item) {
  return item.category == kStoryClearRewardCategory && item.number % 1000 == kStoryClearRewardNumber &&
         isItemKnown(item.category, item.number) && (item.equippedBy == 0 || item.equippedBy == kMainChara);
}

bool anyStoryReward(const ITEM_DATA* store, int32_t count) {
  if (store == nullptr) {
    return false;
  }
  for (int32_t i = 0; i < count; ++i) {
    if (isStoryReward(store[i])) {
      return true;
    }
  }
  return false;
}

// What the reward step did: granted (no reward was owned) and whether the
// item went to the overflow store.
struct RewardResult {
  bool granted = false;
  bool overflowed = false;
};

RewardResult grantStoryReward(CGamePeriphery* p) {
  RewardResult result;
  if (ownsStoryClearReward()) {
    return result;
  }
  ITEM_DATA item;
  initItemRecord(&item);
  const bool made = createItemDataFromFix(&item, CRandRef{}, kStoryClearRewardCategory, kStoryClearRewardNumber,
                                          kItemCreateRandom, 0, 0, nullptr, 1, nullptr);
  result.granted = true;
  const ITEM_FIX_DATA* record = made ? getItemFixData(&item) : nullptr;
  if (record == nullptr) {
    return result;
  }
  itemChangeFrames = 3;
  bool added = false;
  const int32_t category = item.category;
  if (category != kKeyCategoryA && category != kKeyCategoryB) {
    if (record->trophyOnObtain != 0 && category >= 1 && category <= 60) {
      requestTrophyUnlock(kTrophyRewardObtained);
    }
    ITEM_DATA* bag = ownedItemStores().mainBag;
    added = bag != nullptr && addItemToArray(bag, kMainBagSlots, &item, 1, nullptr, true, kCarriedCapacity) == 0;
    if (added) {
      itemLinks().setPaletteSkillFlag(item.uniqueNumber, category, 0);
      if (category >= 1 && category <= 17) {
        itemLinks().unlockCostume(0, record->costumeId, 3, category, record->appearanceId);
      }
    }
  } else {
    added = setKeyItemBit(category, item.number, true);
  }
  if (p->questManagerExists()) {
    p->postQuestEvent(kQuestEventItem, category, item.number, added ? 1 : 0);
  }
  if (!added) {
    addToOverflow(&item, 1);
    result.overflowed = true;
  }
  return result;
}

} // namespace

uint8_t storyClearByte() { return g_storyClearByte; }
void setStoryClearByte(uint8_t value) { g_storyClearByte = value; }
int32_t storyProgressCopy() { return g_storyProgressCopy; }

bool ownsStoryClearReward() {
  const OwnedItemStores& stores = ownedItemStores();
  return anyStoryReward(stores.mainBag, kMainBagSlots) || anyStoryReward(stores.overflow, kOverflowSlots);
}

void setGameClearMarks() {
  gamePeriphery()->updateSystemMarks(kMarkStoryCleared, 0);
  setScriptFlag(kFlagClearedMark, true);
  setScriptFlag(kFlagCleared, true);
}

void storyClear() {
  CGamePeriphery* p = gamePeriphery();
  CGameMain* game = CGameMain::getInstance();
  // 1.
  setScriptFlag(kFlagStoryStage, true);
  setScriptVar(kVarStoryValue, kStoryClearValue);
  g_storyProgressCopy = kStoryClearValue;
  // 2.
  p->setSavePosition(kStoryClearMap, kSavePosition, 0.0f, 1);
  // 3-4.
  for (int32_t quest : kStoryQuests) {
    p->resetQuest(quest);
  }
  uint8_t type = 0;
  if (p->questType(kQuestRestarted, &type)) {
    const bool open = type == 2 || type == 3 || type == 7 || type == 9 || (type >= 44 && type <= 48) || type >= 60;
    p->setQuestProgress(kQuestRestarted, open ? 0 : 2, 0, 0);
  }
  // 5.
  setScriptFlag(kFlagStoryPending, false);
  // 6.
  countPlayTime(false, true);
  const GAME_PROGRESS_DATA* block = liveGameProgress();
  const uint32_t stored = block != nullptr ? block->playTime : 0;
  if (stored >= kPlayTimeTrophySeconds || playClock().playTime >= kPlayTimeTrophySeconds) {
    requestTrophyUnlock(kTrophyPlayTime);
  }
  // 7.
  if (CHR_PROGRESS_DATA* town = itemLinks().getChrProgressData(kCharaTown)) {
    reinterpret_cast<uint8_t*>(town)[kCharaTownByte] = 0;
  }
  p->handArrangementTrigger(kCharaTown, game != nullptr ? game->getFirstMapId() : -1);
  // 8.
  p->restorePartyState();
  replaceStoryWeapon();
  // 9.
  const RewardResult reward = grantStoryReward(p);
  // 10.
  if (!getScriptFlag(kFlagCleared)) {
    p->updateSystemMarks(kMarkFirstClear, kMarkFirstClearPending);
  }
  // 11.
  setScriptFlag(kFlagClearRecord, true);
  g_storyClearByte = 1;
  setGameClearMarks();
  if (getScriptWorkByte(kWorkByteClearStyle) == 2) {
    p->updateSystemMarks(kMarkWorkByte15, 0);
  }
  // 12.
  float* environment = mapEnvironmentVector();
  environment[0] = environment[1] = environment[2] = 0.0f;
  environment[3] = 1.0f;
  if (CSysFade* fade = CSysFade::getInstance(); fade != nullptr && fade->isMoving()) {
    fade->state = fade->level > 0.0f ? 1 : 0;
    fade->stepPerFrame = 0.0f;
    fade->target = fade->level;
  }
  // 13. The save question until the player saves or declines twice.
  for (;;) {
    if (askYesNo(p, kMessageSaveQuestion, 0) == kChoiceYes) {
      p->notifyStoryClear();
      if (GAME_PROGRESS_DATA* live = liveGameProgress()) {
        live->lastSaveKind = kLastSaveKindClear;
      }
      const GameSaveStarter starter = gameSaveStarter();
      const int32_t saveThread = starter != nullptr ? starter(-1, kSaveReason, 1) : -1;
      while (saveThread > 0 && MtFind(saveThread) != nullptr) {
        p->waitFrame();
      }
      if (reward.granted) {
        showReward(p, kMessageReward);
        if (reward.overflowed) {
          showReward(p, kMessageRewardOverflow);
        }
      }
      break;
    }
    if (askYesNo(p, kMessageSaveQuestionAgain, 1) == kChoiceYes) {
      g_storyClearByte = 0;
      break;
    }
  }
  // 14.
  setScreenFadeBlack();
}
