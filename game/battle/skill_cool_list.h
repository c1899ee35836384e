// A character's skill cool-downs: one entry per cool-down group with the
// skill that armed it, its remaining time and its length (frames). The list
// counts down once per frame and remembers which skills finished in that
// frame, so the character can tell the player about each of them.
//
// Threads: owned by one character and changed only by its own jobs.
#pragma once

#include <cstdint>

class CChrBase;

class CSkillCoolList {
public:
  static constexpr int32_t kMaxEntries = 32;

  struct Entry {
    int32_t group = -1;
    uint16_t skillId = 0;
    float remaining = 0.0f;
    float length = 0.0f;
  };

  // Arms the group's cool-down (replacing a running one of the group);
  // false when the list is full.
  bool start(int32_t group, uint16_t skillId, float length);
  // Counts every entry down by the scaled step; an entry that reaches 0 is
  // removed and its skill id added to the finished list. The finished list
  // of the previous frame is emptied first.
  void update(float scaledStep);
  // Empties the finished list.
  void clearFinished() { finishedCount = 0; }
  // The entry of a group, or null.
  const Entry* find(int32_t group) const;
  // The id a skill cools down under: its record's base skill when it names
  // one, else its own id.
  static uint16_t normaliseSkillId(uint16_t skillId);
  // Normalises *skillId in place; true while that skill cools down (an
  // entry's skill has the same base skill) or the list is full. With notify,
  // tells the player why (info message and refusal sound): 1520 (key, skill)
  // for a class-1 group-A skill, 1521 for a class-3 skill, else 1503 with the
  // seconds left rounded up; 1523 for a full list.
  bool checkBlocked(uint16_t* skillId, bool notify, const CChrBase* chr) const;

  Entry entries[kMaxEntries];
  int32_t count = 0;
  uint16_t finished[kMaxEntries] = {};
  int32_t finishedCount = 0;
};
