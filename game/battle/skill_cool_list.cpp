#include "game/battle/skill_cool_list.h"

#include "game/battle/skill_lists.h"
#include "game/character/chr_base.h"
#include "game/data/info_message.h"

namespace {
constexpr int32_t kInfoCoolingGroupA = 1520, kInfoCoolingClass3 = 1521, kInfoCoolingSeconds = 1503,
                  kInfoCoolListFull = 1523;
} // namespace

bool CSkillCoolList::start(int32_t group, uint16_t skillId, float length) {
  for (int32_t i = 0; i < count; ++i)
    if (entries[i].group == group) {
      entries[i] = Entry{group, skillId, length, length};
      return true;
    }
  if (count >= kMaxEntries)
    return false;
  entries[count++] = Entry{group, skillId, length, length};
  return true;
}

void CSkillCoolList::update(float scaledStep) {
  finishedCount = 0;
  int32_t kept = 0;
  for (int32_t i = 0; i < count; ++i) {
    Entry e = entries[i];
    e.remaining -= scaledStep;
    if (e.remaining <= 0.0f) {
      finished[finishedCount++] = e.skillId;
      continue;
    }
    entries[kept++] = e;
  }
  count = kept;
}

const CSkillCoolList::Entry* CSkillCoolList::find(int32_t group) const {
  for (int32_t i = 0; i < count; ++i)
    if (entries[i].group == group)
      return &entries[i];
  return nullptr;
}

uint16_t CSkillCoolList::normaliseSkillId(uint16_t skillId) {
  const SKILL_DATA* record = findSkillData(skillId);
  return record != nullptr && record->baseSkillId() != 0 ? record->baseSkillId() : skillId;
}

bool CSkillCoolList::checkBlocked(uint16_t* skillId, bool notify, const CChrBase* chr) const {
  const uint16_t id = normaliseSkillId(*skillId);
  *skillId = id;
  const Entry* cooling = nullptr;
  for (int32_t i = 0; i < count && cooling == nullptr; ++i)
    if (normaliseSkillId(entries[i].skillId) == id)
      cooling = &entries[i];
  const bool full = count >= kMaxEntries;
  if (!notify)
    return cooling != nullptr || full;
  if (cooling == nullptr && !full)
    return false;
  const int32_t key = chr != nullptr ? static_cast<int32_t>(chr->getKey()) : -1;
  InfoMsgValues values;
  values.values[0] = values.values[1] = values.values[2] = values.values[3] = -1;
  int32_t infoId = kInfoCoolListFull;
  if (cooling != nullptr) {
    const SKILL_DATA* record = findSkillData(id);
    if (isGroupASkill(record) || (record != nullptr && record->skillClass() == 3)) {
      infoId = isGroupASkill(record) ? kInfoCoolingGroupA : kInfoCoolingClass3;
      values.values[0] = key;
      values.values[1] = id;
    } else {
      infoId = kInfoCoolingSeconds;
      values.values[0] = static_cast<int32_t>(cooling->remaining + 59.0f) / 60;
    }
  }
  notifySkillRefusal(infoId, values, chr);
  return true;
}
