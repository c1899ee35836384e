#include "game/main/trophy_requests.h"

#include <atomic>

#include "game/battle/skill_data.h"
#include "game/event/script_globals.h"
#include "game/main/game_progress.h"
#include "system/platform_services/achievement_client.h"
#include "system/platform_services/trophy_queue.h"

namespace {

TrophyLinks g_links;

struct CompanionTrophy {
  int32_t trophy;
  int32_t charaId;
};
constexpr CompanionTrophy kCompanionTrophies[] = {
    {12, 2},  {13, 3},  {14, 50}, {15, 51}, {16, 52}, {17, 53}, {18, 54}, {19, 55}, {20, 6},  {21, 7},
    {22, 5},  {23, 11}, {24, 12}, {25, 13}, {26, 16}, {27, 17}, {28, 20}, {29, 4},  {30, 14}, {31, 15},
};

constexpr int32_t kSkillCountTrophyThreshold = 400;
constexpr uint32_t kSkillAlwaysCounts = 0x1000;

int32_t defeatGroupBit(int32_t id) {
  if (id >= 1802 && id <= 1804)
    return 0;
  if (id == 1812 || id == 1814 || id == 1815)
    return 1;
  if (id >= 1822 && id <= 1824)
    return 2;
  if (id >= 1832 && id <= 1834)
    return 3;
  return -1;
}

int32_t levelOf(int32_t charaId) { return g_links.calcChrLevel != nullptr ? g_links.calcChrLevel(charaId) : 0; }

bool learned(int32_t skillId) { return g_links.isLearnedByMain != nullptr && g_links.isLearnedByMain(skillId); }

// A list type whose skills the full collection needs.
bool isCollectedListType(int32_t type) {
  if ((type >= 50 && type <= 53) || (type >= 57 && type <= 67))
    return false;
  switch (type) {
  case 1: case 2: case 4: case 5: case 6: case 10: case 11: case 14: case 35: return true;
  default: return false;
  }
}

bool isGroupASkill(int32_t skillClass, int32_t skillType) {
  return skillClass == 1 && isSkillTypeGroupA(skillType);
}

// A tree entry's skill counts when it always does (flag 0x1000) or is learned.
bool countsAsLearned(int32_t skillId) {
  if (skillId == 0)
    return false;
  int32_t skillClass = 0, skillType = 0;
  uint32_t flags = 0;
  if (g_links.skillRecord != nullptr && g_links.skillRecord(skillId, &skillClass, &skillType, &flags) &&
      (flags & kSkillAlwaysCounts) != 0)
    return true;
  return learned(skillId);
}

} // namespace

void setTrophyLinks(const TrophyLinks& links) { g_links = links; }

void requestTrophyUnlock(int32_t n) {
  if (getScriptFlag(kScriptFlagNoTrophies))
    return;
  CTrophyUnlockQueue* queue = CTrophyUnlockQueue::getInstance();
  if (queue == nullptr || n == -1)
    return;
  const CAchievementClient* client = CAchievementClient::getInstance();
  const int32_t count = client != nullptr ? client->achievementCount() : 0;
  // A negative number other than -1 lies outside the table as well.
  if (n <= 0 || n >= count || (client->achievementExists(n) && client->achievementUnlocked(n)))
    return;
  queue->push(n);
}

void checkDefeatCollection(int32_t charaId) {
  if (g_links.isKnownChara == nullptr || !g_links.isKnownChara(charaId))
    return;
  const int32_t bit = defeatGroupBit(charaId);
  if (bit < 0)
    return;
  if (orScriptWorkByte(kDefeatCollectionWorkByte, static_cast<uint8_t>(1u << bit)) == 15)
    requestTrophyUnlock(kTrophyDefeatCollection);
}

void countPlayerAction(int32_t flag) {
  if (flag == 0)
    return;
  uint16_t& counter = liveGameProgress()->countedActions;
  if (counter != kCountedActionMax)
    ++counter;
  if (counter >= kCountedActionTrophyThreshold)
    requestTrophyUnlock(kTrophyCountedAction);
}

bool checkSkillCollection(const SkillTreeEntryView* entries, int32_t kind, int32_t entryCount) {
  bool complete = true;
  const SkillListView* lists = nullptr;
  const int32_t listCount = g_links.mainSkillLists != nullptr ? g_links.mainSkillLists(kind, &lists) : 0;
  for (int32_t l = 0; l < listCount && lists != nullptr; ++l) {
    const SkillListView& list = lists[l];
    if (!isCollectedListType(list.listType))
      continue;
    for (int32_t e = 0; e < list.count; ++e) {
      int32_t skillClass = 0, skillType = 0;
      uint32_t flags = 0;
      if (g_links.skillRecord == nullptr ||
          !g_links.skillRecord(list.entries[e].skillId, &skillClass, &skillType, &flags))
        continue;
      if (isGroupASkill(skillClass, skillType) && list.entries[e].state != 1)
        complete = false;
    }
  }

  int32_t learnedCount = 0;
  for (int32_t i = 0; i < entryCount && entries != nullptr; ++i) {
    const SkillTreeEntryView& entry = entries[i];
    if (entry.kind == 2) {
      learnedCount += entry.skillId != 0 && learned(entry.skillId) ? 1 : 0;
      continue;
    }
    learnedCount += countsAsLearned(entry.skillId) ? 1 : 0;
    for (const int32_t followUp : entry.followUps)
      learnedCount += countsAsLearned(followUp) ? 1 : 0;
  }
  if (learnedCount >= kSkillCountTrophyThreshold)
    requestTrophyUnlock(kTrophySkillCount);
  if (complete)
    requestTrophyUnlock(kTrophySkillCollection);
  return complete;
}

void checkCompanionLevels(int32_t charaId) {
  if (levelOf(charaId) < kCompanionTrophyLevel)
    return;
  for (const CompanionTrophy& entry : kCompanionTrophies) {
    if (entry.charaId == charaId)
      requestTrophyUnlock(entry.trophy);
  }
  for (const CompanionTrophy& entry : kCompanionTrophies) {
    if (levelOf(entry.charaId) < kCompanionTrophyLevel)
      return;
  }
  requestTrophyUnlock(kTrophyAllCompanions);
}
