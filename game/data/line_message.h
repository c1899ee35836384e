// Character lines of sys table 41 ("line_msg.dat"): for a line key and a
// character, the message id that character says, and the value stored with it.
//
// The table is an array of 444-byte records sorted by key. Records that share
// a key stem form a group of variants (each knows its position in the group);
// a caller can ask for a random variant. Each record has one message id per
// character column: the column comes from the speaker kind when one is given,
// else from the character id through fixed rules.
//
// Reads the sys-table store only while it is ready; any thread.
#pragma once

#include <cstdint>

// One record of "line_msg.dat" as stored (little-endian).
struct LINE_MSG_DATA {
  uint32_t key;
  int16_t groupPosition;   // position within its group of variants; -1: none
  uint16_t value;          // handed back with the line
  uint32_t messageIds[109]; // per character column
};
static_assert(sizeof(LINE_MSG_DATA) == 444);

constexpr int32_t kLineMsgTable = 41;
constexpr int32_t kLineColumnCount = 109;
constexpr int32_t kLineMaxVariants = 10;

// Index 0-6 of kind among the speaker kinds {0, 73, 74, 75, 81, 82, 83}; -1
// otherwise (also for a negative kind).
int32_t getLineSpeakerColumnIndex(int32_t kind);

// The character column for a speaker kind (used when it is 0 or more and a
// speaker kind) or else the character id; -1 when neither gives one.
int32_t getLineColumn(int32_t character, int32_t speakerKind);

// The message id of the line key for the character (see getLineColumn); 0 when
// there is no column, the tables are not ready or no record has max(key, 0).
// With pickVariant and a record in a group, one of the group's variants (at
// most 10) chosen at random. Writes the record's value to value when given.
int32_t getLineMessageId(int32_t character, int32_t key, uint32_t* value, bool pickVariant, int32_t speakerKind);

// What the line rules need to know of other modules; each query may be null.
struct LineCharacterQueries {
  // The character's level from its experience (null: 0).
  int32_t (*level)(int32_t charaId) = nullptr;
  // The character's profile kind byte; -1 when it has no profile (null: none).
  int32_t (*profileKind)(int32_t charaId) = nullptr;
  // A random integer 0..count-1 from the game's shared random source (null:
  // a process-wide generator of this module).
  int32_t (*randomBelow)(int32_t count) = nullptr;
};
// Installs the queries (set at start-up or by tests, not while lines are read).
void setLineCharacterQueries(const LineCharacterQueries& queries);
