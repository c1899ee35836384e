// Levels, experience and level-up awards of a character, the parameter
// rebuild, the timed progress effect and the one-time defeat processing.
#include <algorithm>

#include "game/ai/hate_manager.h"
#include "game/battle/blt_services.h"
#include "game/character/chr_base.h"
#include "game/character/chr_controller.h"
#include "game/character/chr_manager.h"
#include "game/character/chr_party.h"
#include "game/character/chr_team.h"
#include "game/character/chr_records.h"
#include "game/data/game_constants.h"
#include "game/data/info_message.h"
#include "game/event/event_triggers.h"
#include "game/event/script_contexts.h"
#include "game/data/item_links.h"
#include "game/online/game_server.h"
#include "game/quest/quest_data_manager.h"
#include "game/ui/ui_ctrl.h"
#include "system/math/math_helpers.h"

namespace {

constexpr int32_t kOtherSideLevelMax = 500, kSecondLevelMax = 300;
constexpr uint32_t kExperienceMax = 0x7FFFFFFFu;
constexpr int32_t kInfoLevelUp = 2005, kInfoLevelUpPoints = 2008;
constexpr uint16_t kHeroChara = 1;
constexpr int32_t kHeroLevelTrophy = 9, kHeroTrophyLevel = 50;
constexpr uint8_t kDefeatWaiting = 1, kDefeatProcessed = 3;
constexpr int32_t kSoundSecondLevelUp = 332;
constexpr int32_t kTriggerKindDefeat = 10;
constexpr int32_t kSubMenuClosableState = 4;

uint16_t clampLevel(uint16_t level, int32_t maximum) {
  return static_cast<uint16_t>(std::clamp<int32_t>(level, 1, std::max(maximum, 1)));
}

} // namespace

void CChrBase::setLevel(uint16_t level, uint32_t experience) {
  const int32_t maximum = getSideRelation(1) == 1 ? getLevelCap() : kOtherSideLevelMax;
  param.param.level = clampLevel(level, maximum);
  param.param.experience = static_cast<int32_t>(std::min(experience, kExperienceMax));
  param.param.setupFromChr(*this);
}

void CChrBase::setSecondLevel(uint16_t level, uint32_t experience) {
  const int32_t maximum = getSideRelation(1) == 1 ? getLevelCap() : kSecondLevelMax;
  param.param.subLevel = clampLevel(level, maximum);
  param.param.subExperience = static_cast<int32_t>(std::min(experience, kExperienceMax));
  param.param.setupFromChr(*this);
}

void CChrBase::gainExperience(uint32_t amount, uint8_t notifyKind) {
  if (charaDataEntry == 0 || dataGrowth == 0 || !isHumanModel() || dataKind != 1 || getSideRelation(1) != 1)
    return;
  if (param.param.hp > 0) {
    const uint16_t oldLevel = param.param.level;
    const ChrExperienceResult r = param.param.addExperience(amount);
    param.param.level = r.level;
    param.param.experience = static_cast<int32_t>(std::min(r.experience, kExperienceMax));
    if (r.rose)
      onLevelUp(oldLevel, notifyKind);
  }
  if (amount != 0 && getCharaId() == kHeroChara && !isRemote() && param.param.level >= kHeroTrophyLevel)
    itemLinks().requestTrophyUnlock(kHeroLevelTrophy);
}

void CChrBase::onLevelUp(uint16_t oldLevel, uint8_t notifyKind) {
  if (!isEventScriptRunning() && notifyKind == 0)
    levelUpEffect = 1;
  const uint16_t level = param.param.level;
  if (getSideRelation(1) == 1 && !isRemote())
    awardLevelUpPoints(level - oldLevel, oldLevel, getCharaId(), notifyKind);
  postInfoMessage(nullptr, kInfoLevelUp, this, static_cast<int32_t>(getKey()), level, 0, 0, notifyKind - 1, -1);
  param.param.setupFromChr(*this);
  if (getSideRelation(1) == 1) {
    param.param.restoreHp();
    refillPools();
  }
  paramsChanged = 1;
}

void CChrBase::awardLevelUpPoints(int32_t levels, uint16_t oldLevel, uint16_t charaId, uint8_t notifyKind) {
  if (charaId != kHeroChara)
    return;
  const CGameConstants& c = gameConstants();
  const int32_t base = truncFloatToInt32(c.levelUpPointBase);
  // The message names the local player's character.
  const CChrBase* player = m_manager != nullptr ? m_manager->getPlayerChr() : nullptr;
  for (int32_t i = 0; i < levels; ++i) {
    int32_t gain = 0;
    {
      std::lock_guard<std::mutex> lock(chrProgressMutex());
      const int32_t before = getMainChrPoints();
      const float level = static_cast<float>(oldLevel + i + 1);
      int32_t add = truncFloatToInt32(level * c.levelUpPointFactor + c.levelUpPointBase);
      add = std::max(base, std::min(add, static_cast<int32_t>(c.levelUpPointCap)));
      setMainChrPoints(before + add);
      gain = getMainChrPoints() - before;
    }
    if (gain > 0)
      postInfoMessage(nullptr, kInfoLevelUpPoints, player, 1, gain, 0, 0, notifyKind - 1, -1);
  }
}

void CChrBase::gainSecondExperience(uint32_t amount, uint8_t /*notifyKind*/) {
  if (charaDataEntry == 0 || dataGrowth == 0 || dataKind != 1 || !isHumanModel() || getSideRelation(1) != 1 ||
      param.param.hp < 1)
    return;
  const ChrExperienceResult r = param.param.addSecondExperience(amount);
  param.param.subLevel = r.level;
  param.param.subExperience = static_cast<int32_t>(std::min(r.experience, kExperienceMax));
  if (r.rose)
    onSecondLevelUp();
}

void CChrBase::onSecondLevelUp() {
  if (!isEventScriptRunning()) {
    bltServices()->playSe3d(kSoundSecondLevelUp, position, 1.0f);
    secondLevelUpEffect = 1;
  }
  param.param.setupFromChr(*this);
  paramsChanged = 1;
}

void CChrBase::rebuildParams() {
  buff.paramDirty = 0;
  param.param.setupFromChr(*this);
  if (controller != nullptr && controller->getKind() == CChrControllerBase::kKindPlayer)
    refreshPlayerStatusPanel();
}

void CChrBase::tickProgressTimer() {
  CHR_SECTION* section = chrSection();
  const uint16_t id = getCharaId();
  if (section == nullptr || id == 0)
    return;
  CHR_PROGRESS_DATA* record = nullptr;
  for (CHR_PROGRESS_DATA& r : section->progress)
    if (r.charaId == id) {
      record = &r;
      break;
    }
  if (record == nullptr)
    return;
  const float elapsed = getTimeScaleB17();
  if (advanceProgressTimer(record, elapsed))
    markBuffsDirty(1, false);
}

void CChrBase::processDefeat() {
  if (defeatState != kDefeatWaiting || isEventScriptRunning())
    return;
  if (hasMemberEntries()) {
    for (int32_t i = 0; i < kChildCount && i < kRevivedMemberBits; ++i) {
      if (memberEntries[i].present == 0)
        continue;
      if (CChrBase* member = children[i].get())
        member->ownerWentDown = 1;
    }
  }
  if (subMenuStatus.isActive() && subMenuStatus.current.state <= kSubMenuClosableState)
    subMenuStatus.closeRequested = 1;
  if (Quest::CQuestDataManager* quests = Quest::CQuestDataManager::instance()) {
    Quest::QUEST_EVENT e;
    e.kind = 0;
    e.chrKey = getKey();
    e.level = param.param.level;
    e.kind56Or68 = charaDataEntry != 0 && (dataKind == 56 || dataKind == 68) ? 1 : 0;
    e.respawning = respawnCountdown != -2.0f ? 1 : 0;
    quests->postEvent(e);
  }
  EventTrigger::TriggerRecord trigger;
  trigger.charaId = getCharaId();
  EventTrigger::checkEventTriggers(kTriggerKindDefeat, trigger);
  if (CHateManager* hate = CHateManager::instance())
    hate->pushKind20Request(ChrHandleWithKey{selfHandle, CChrKey{getKey()}});
  defeatWord = 0;
  GameServer::GameEvent event;
  event.kind = 10;
  event.subKind = 12;
  event.chrKey = getKey();
  event.rank = charaDataEntry != 0 ? dataRank : 255;
  GameServer::postEvent(nullptr, event, 0);
  defeatState = kDefeatProcessed;
}

void CChrBase::awardDefeat() {
  if ((defeatRewardFlags & 0x0Fu) == 3u)
    return;
  if (noDefeatReward == 0) {
    CChrBase* killer = lastAttackerHandle.get();
    CChrBase* second = finishingHandle.get();
    if (killer != nullptr && killer->controller != nullptr &&
        killer->controller->getKind() == CChrControllerBase::kKindChain) {
      const CTeamBase* team = killer->getTeam();
      if (CChrBase* leader = team != nullptr ? team->getLeader2() : nullptr)
        killer = leader;
    }
    CChrBase* player = m_manager != nullptr ? m_manager->getPlayerChr() : nullptr;
    if (dataRank >= 2 && dataRank <= 4 && getSideRelation(1) != 1)
      killer = player;
    grantDefeatReward(this, killer, second);
  }
  defeatRewardFlags = static_cast<uint8_t>((defeatRewardFlags & 0xF0u) | 3u);
}
