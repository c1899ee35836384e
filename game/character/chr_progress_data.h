// A character's progress record in the game progress block (420 of them):
// level tracks, equipment slots, chara id, graphic block and flags. Only the
// fields the item and character code use are named; the rest stay raw bytes
// until the code that reads them takes them.
#pragma once

#include <cstddef>
#include <cstdint>

struct CHR_PROGRESS_LEVEL_TRACK {
  int32_t experience;
  int16_t level;
  uint8_t spare[2];
};
static_assert(sizeof(CHR_PROGRESS_LEVEL_TRACK) == 8);

struct CHR_PROGRESS_DATA {
  CHR_PROGRESS_LEVEL_TRACK tracks[13]; // 0: track 0 is the character level
  uint8_t timedEffect[16];             // 104
  uint32_t equipment[8];               // 120: unique numbers of the equipped items, 0 empty
  uint8_t parameters[66];              // 152
  uint16_t charaId;                    // 218: 0 record free
  int16_t graphic[8];                  // 220: the graphic block (override record image)
  uint8_t spare236[4];                 // 236
  uint16_t flags;                      // 240: 2 use the alternative name
  uint8_t rest[94];                    // 242
};
static_assert(sizeof(CHR_PROGRESS_DATA) == 336);
static_assert(offsetof(CHR_PROGRESS_DATA, equipment) == 120 && offsetof(CHR_PROGRESS_DATA, charaId) == 218 &&
              offsetof(CHR_PROGRESS_DATA, graphic) == 220 && offsetof(CHR_PROGRESS_DATA, flags) == 240);
