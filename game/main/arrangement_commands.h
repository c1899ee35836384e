// The character arrangement command record that the map entry fills for the
// raid groups and queues with the field's arrangement system, the raid group
// records it reads, and the small limit accessors of the map entry.
#pragma once

#include <cstdint>

struct CFieldWorld;

// A member list: group number, group value, then up to four character handles.
struct ChrArrangementMembers {
  int32_t values[6];
};
static_assert(sizeof(ChrArrangementMembers) == 24);

// One command for the arrangement command queue. Fields in record order.
struct CHR_ARRANGEMENT_CMD {
  uint32_t command;
  int32_t id;
  void* object;
  uint64_t value;
  int32_t kind;            // -1; 0 for a raid-group command
  float transform[4][4];   // placement, identity
  int32_t ids[3];
  uint32_t values[9];
  int32_t id2;
  uint64_t value2;
  uint32_t value3;
  float time;              // 60.0
  uint32_t value4;
  uint64_t values2[2];
  void* object2;
  uint64_t value5;
  uint32_t value6;
  int32_t id3;
  ChrArrangementMembers members;
};

// Constructs a command with the defaults.
void initChrArrangementCmd(CHR_ARRANGEMENT_CMD* command);
// Sets every field of an existing command back to the defaults.
void resetChrArrangementCmd(CHR_ARRANGEMENT_CMD* command);
// Resets the command, sets kind 0 and copies the member list.
void setChrArrangementMembers(CHR_ARRANGEMENT_CMD* command, const ChrArrangementMembers& members);
// -1, -1, 0, 0, 0, 0.
void initChrArrangementMembers(ChrArrangementMembers* members);

// A raid group as the raid mode's set-up screen leaves it: seven character
// handles, one further value and the group's value.
struct RaidGroupRecord {
  int32_t handles[7];
  int32_t extra;
  int32_t value;
};
static_assert(sizeof(RaidGroupRecord) == 36);
constexpr int32_t kRaidGroupRecordCount = 4;
// The process-wide raid group records (records 1 to 3 are groups 1 to 3).
RaidGroupRecord* raidGroupRecords();
// The group's character handle at index; 0 for an index above 6 (or a group
// outside the records).
int32_t getPresetGroupMember(int32_t group, int32_t index);
// A character handle that names a character (0 names none).
inline bool isChrHandleValid(int32_t handle) { return handle != 0; }

// Queues one command per raid group 1 to 3 that has a valid handle among its
// first four: the members in order, at most four, two when mapFlag84 is
// clear; the group number counts the groups queued. The number queued.
int32_t queuePresetGroups(bool mapFlag84);

// The effect manager's limits: group-200 effects (negative: 8, at most 16)
// and other effects (negative: 24, at most 48).
void setEffectLimitGroup200(CFieldWorld* world, int32_t value);
int32_t getEffectLimitGroup200(const CFieldWorld* world);
void setEffectLimitOther(CFieldWorld* world, int32_t value);
int32_t getEffectLimitOther(const CFieldWorld* world);
// The character manager's first and second character limits.
void setChrManagerLimits(CFieldWorld* world, int32_t first, int32_t second);

// Deletes an owned object through its virtual destructor and clears the pointer.
template <class T>
void deleteOwned(T*& owner) {
  T* object = owner;
  owner = nullptr;
  delete object;
}
