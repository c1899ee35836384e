#include "game/main/arrangement_commands.h"

#include <cstring>

#include "game/main/field_world.h"

namespace {

constexpr int32_t kGroupMemberMax = 4;
constexpr int32_t kGroupMemberMaxNoFlag84 = 2;
constexpr int32_t kEffectGroup200Default = 8, kEffectGroup200Max = 16;
constexpr int32_t kEffectOtherDefault = 24, kEffectOtherMax = 48;

RaidGroupRecord g_raidGroups[kRaidGroupRecordCount] = {};

int32_t clampLimit(int32_t value, int32_t negative, int32_t maximum) {
  return value < 0 ? negative : (value > maximum ? maximum : value);
}

} // namespace

void initChrArrangementMembers(ChrArrangementMembers* members) {
  members->values[0] = -1;
  members->values[1] = -1;
  for (int32_t i = 2; i < 6; ++i) {
    members->values[i] = 0;
  }
}

void resetChrArrangementCmd(CHR_ARRANGEMENT_CMD* c) {
  std::memset(static_cast<void*>(c), 0, sizeof(*c));
  c->id = -1;
  c->kind = -1;
  for (int32_t i = 0; i < 4; ++i) {
    c->transform[i][i] = 1.0f;
  }
  c->ids[0] = c->ids[1] = c->ids[2] = -1;
  c->id2 = -1;
  c->time = 60.0f;
  c->id3 = -1;
  initChrArrangementMembers(&c->members);
}

void initChrArrangementCmd(CHR_ARRANGEMENT_CMD* command) { resetChrArrangementCmd(command); }

void setChrArrangementMembers(CHR_ARRANGEMENT_CMD* command, const ChrArrangementMembers& members) {
  resetChrArrangementCmd(command);
  command->kind = 0;
  command->members = members;
}

RaidGroupRecord* raidGroupRecords() { return g_raidGroups; }

int32_t getPresetGroupMember(int32_t group, int32_t index) {
  if (group < 0 || group >= kRaidGroupRecordCount || index < 0 || index > 6) {
    return 0;
  }
  return g_raidGroups[group].handles[index];
}

int32_t queuePresetGroups(bool mapFlag84) {
  CFieldNeighbours* n = fieldNeighbours();
  const int32_t limit = mapFlag84 ? kGroupMemberMax : kGroupMemberMaxNoFlag84;
  int32_t queued = 0;
  for (int32_t group = 1; group <= 3; ++group) {
    bool any = false;
    for (int32_t i = 0; i < kGroupMemberMax; ++i) {
      any = any || isChrHandleValid(getPresetGroupMember(group, i));
    }
    if (!any) {
      continue;
    }
    CHR_ARRANGEMENT_CMD command;
    initChrArrangementCmd(&command);
    ChrArrangementMembers members;
    initChrArrangementMembers(&members);
    members.values[0] = queued;
    members.values[1] = g_raidGroups[group].value;
    int32_t count = 0;
    for (int32_t i = 0; i < kGroupMemberMax && count < limit; ++i) {
      const int32_t handle = getPresetGroupMember(group, i);
      if (isChrHandleValid(handle)) {
        members.values[2 + count++] = handle;
      }
    }
    setChrArrangementMembers(&command, members);
    if (n->arrangementQueueExists()) {
      n->queueArrangementCommand(command);
      ++queued;
    }
  }
  return queued;
}

void setEffectLimitGroup200(CFieldWorld* world, int32_t value) {
  if (world != nullptr) {
    world->effectLimitGroup200 = clampLimit(value, kEffectGroup200Default, kEffectGroup200Max);
  }
}
int32_t getEffectLimitGroup200(const CFieldWorld* world) {
  return world != nullptr ? world->effectLimitGroup200 : kEffectGroup200Default;
}
void setEffectLimitOther(CFieldWorld* world, int32_t value) {
  if (world != nullptr) {
    world->effectLimitOther = clampLimit(value, kEffectOtherDefault, kEffectOtherMax);
  }
}
int32_t getEffectLimitOther(const CFieldWorld* world) {
  return world != nullptr ? world->effectLimitOther : kEffectOtherDefault;
}

void setChrManagerLimits(CFieldWorld* world, int32_t first, int32_t second) {
  if (world != nullptr) {
    world->chrLimits[0] = first;
    world->chrLimits[1] = second;
  }
}
