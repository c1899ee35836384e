#include "game/character/chr_hud_records.h"

#include "game/character/chr_base.h"

void initHudRecords(CChrHudRecordGroup* records, int32_t count, uint32_t key, const CChrBase* chr) {
  if (records == nullptr)
    return;
  for (int32_t i = 0; i < count; ++i) {
    CChrHudRecordGroup& group = records[i];
    group.value = 0.0f;
    group.key = chr != nullptr ? key : 0u;
    if (chr == nullptr) {
      group.elementId = -1;
      group.state = 0;
      group.handle.clear();
      continue;
    }
    group.elementId = i;
    group.state = 1;
    group.handle = chr->selfHandle;
  }
}

void updateHudRecords(CChrHudRecordGroup* records, int32_t count, float timeScale) {
  if (records == nullptr)
    return;
  for (int32_t i = 0; i < count; ++i)
    if (records[i].state != 0)
      records[i].value += timeScale;
}
