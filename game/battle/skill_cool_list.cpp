#include "game/battle/skill_cool_list.h"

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
