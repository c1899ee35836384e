// Achievement requests: every achievement the game grants goes through
// requestTrophyUnlock, which filters the request and queues its number for the
// platform's trophy thread. Beside it, four checks that lead to achievements:
// a defeat collection, a counted player action, the skill collection and the
// companions' levels.
//
// requestTrophyUnlock may be called from any thread (the queue locks); the
// checks run on the game-main micro-thread, the defeat check also from
// character jobs (its bits change by atomic read-modify-write).
#pragma once

#include <cstdint>

// Achievement numbers requested here.
enum : int32_t {
  kTrophyCountedAction = 11,
  kTrophyAllCompanions = 32,
  kTrophySkillCount = 8,
  kTrophySkillCollection = 10,
  kTrophyDefeatCollection = 54
};
constexpr int32_t kScriptFlagNoTrophies = 29;
constexpr int32_t kDefeatCollectionWorkByte = 740;
constexpr int32_t kCountedActionTrophyThreshold = 500;
constexpr int32_t kCompanionTrophyLevel = 4;

// Queues achievement n for the trophy thread, unless script flag 29 is set,
// the queue is missing, n is -1 or 0, n lies outside the platform's table or
// is already unlocked there. A full queue drops the request.
void requestTrophyUnlock(int32_t n);

// A skill list of the main character as the collection check reads it.
struct SkillListEntryView {
  int32_t skillId;
  int32_t state; // 1 learned
};
struct SkillListView {
  int32_t listType;
  const SkillListEntryView* entries;
  int32_t count;
};
// One entry of a skill tree screen.
struct SkillTreeEntryView {
  int32_t kind;
  int32_t skillId;
  int32_t followUps[8]; // 0: none
};

// What the checks read of the character and skill code. A null member
// answers as when the module has nothing: no known characters, level 0, no
// skill lists, no skill records, nothing learned.
struct TrophyLinks {
  bool (*isKnownChara)(int32_t charaId) = nullptr;
  int32_t (*calcChrLevel)(int32_t charaId) = nullptr;
  // The main character's skill lists of a kind; their count.
  int32_t (*mainSkillLists)(int32_t kind, const SkillListView** lists) = nullptr;
  // The skill record's class, type and flags; false without a record.
  bool (*skillRecord)(int32_t skillId, int32_t* skillClass, int32_t* skillType, uint32_t* flags) = nullptr;
  // Whether the main character has learned the skill (its list entry or its skill set in state 1).
  bool (*isLearnedByMain)(int32_t skillId) = nullptr;
};
void setTrophyLinks(const TrophyLinks& links);

// Sets the defeated enemy's group bit in script work byte 740 (groups
// 1802-1804, 1812/1814/1815, 1822-1824, 1832-1834) and requests achievement
// 54 once all four are set. Ids the character data set does not know do nothing.
void checkDefeatCollection(int32_t charaId);
// With flag non-zero: counts one action (at most 60000) and requests
// achievement 11 at 500 and on.
void countPlayerAction(int32_t flag);
// Checks the skill collection of the main character for a skill tree screen's
// entries (entryCount of them): achievement 8 at 400 learned, 10 when every
// required skill of the lists of that kind is learned. Returns the latter.
bool checkSkillCollection(const SkillTreeEntryView* entries, int32_t kind, int32_t entryCount);
// When the character has reached level 4: its companion achievement, and 32
// once every companion of the table has.
void checkCompanionLevels(int32_t charaId);
