// The system data block: the player's settings that outlive a play-through
// (volumes, message speeds, camera and calibration options, the option
// flags, the game speed, the gallery and movie unlock bits, the game marks
// and the two saved key configuration lists), 8,360 bytes that the save code
// writes as the system save.
//
// Layout (byte offsets):
//   2 u16 | 68 u16 x 2 option values | 76-91 byte options: 76 music volume,
//   77/78/81 effect volumes, 79 music-side volume, 80 movie volume, 82
//   message speed index, 90 automatic wait index | 92, 96 f32 calibration |
//   100 u32 option flags (bit 17: controllers) | 104-263 byte settings, with
//   8-byte values from 107 | 123 game speed percentage (top byte of the word
//   at 120) | 136 16 x u32 gallery unlock bits | 200 u32 game marks | 264 u64
//   x 2 | 360 key list one (pad), 4360 key list two (keyboard), 500 x 8 bytes
//   each: the input layer's saved key configuration, kept here as its only copy.
// The 160 byte settings at 104 overlap the game speed, the gallery bits and
// the marks, so the block is bytes with accessors, not a struct of fields.
//
// Threads: the game-main micro-thread, script commands and option screens
// write it; character jobs read the option bits concurrently, so every byte
// and bit write is an atomic read-modify-write of its aligned 32-bit word.
#pragma once

#include <cstdint>

#include "system/input/app_input_action.h"

constexpr int32_t kSystemDataSize = 8360;
constexpr int32_t kSystemDataKeyListOffset = 360;
constexpr int32_t kSystemByteCount = 160;
constexpr int32_t kSystemValue64Count = 19; // 8-byte values that fit in the byte settings
constexpr int32_t kGalleryBitCount = 512;
constexpr int32_t kOptionParamTable = 15;
constexpr int32_t kMemorySubTable = 97;
constexpr int32_t kMovieSubTable = 98;

// Offsets of the fields the game reads.
enum : int32_t {
  kSysOptionValues = 68,
  kSysMusicVolume = 76,
  kSysMessageSpeed = 82,
  kSysMessageAutoWait = 90,
  kSysCalibration1 = 92,
  kSysCalibration2 = 96,
  kSysOptionFlags = 100,
  kSysBytes = 104,
  kSysValues64 = 107,
  kSysGameSpeedWord = 120,
  kSysGameSpeed = 123,
  kSysGalleryBits = 136,
  kSysGameMarks = 200,
  kSysValues264 = 264,
};

// Game marks (the word at 200).
enum : uint32_t {
  kMarkStoryCleared = 1u << 0,
  kMarkWorkByte15 = 1u << 11,
  kMarkFirstClear = 1u << 22,
  kMarkFirstClearPending = 1u << 23,
  kMarkExtra = 1u << 24,
  kMarkExtra2 = 1u << 25,
};

struct SYSTEM_DATA {
  alignas(8) uint8_t bytes[kSystemDataKeyListOffset];
  AppKeyConfig keyConfig; // 360: pad list, then keyboard list
};
static_assert(sizeof(SYSTEM_DATA) == kSystemDataSize);

// One record of "memory_Sub.dat" (table 97), sorted by key.
struct MEMORY_SUB_RECORD {
  uint16_t bit;   // 0
  uint16_t pad2;
  uint32_t key;   // 4
};
static_assert(sizeof(MEMORY_SUB_RECORD) == 8);
// One record of "movie_sub.dat" (table 98), sorted by key.
struct MOVIE_SUB_RECORD {
  uint8_t bit;    // 0
  uint8_t pad1;
  uint16_t key;   // 2
};
static_assert(sizeof(MOVIE_SUB_RECORD) == 4);

// The live block: made on first use, its key lists bound as the input
// layer's saved key configuration. Lives until exit.
SYSTEM_DATA* liveSystemData();

// Writes the defaults: everything zero but the option values (30, 30), the
// byte options at 76-91, the calibration defaults, option flags 0x700, the
// game speed from the character constants and the key lists from the
// default key table.
void resetSystemData();
// Replaces the live block with a loaded system save (exactly 8,360 bytes)
// and applies its key configuration; false (unchanged) for another size.
bool loadSystemData(const void* bytes, int64_t size);

// ---- reads and writes of single fields
uint8_t getSystemByteAt(int32_t offset);       // 0 outside the block
uint32_t getSystemWordAt(int32_t offset);      // aligned offsets; 0 outside
// Stores the byte at 104 + index (0-159).
void setSystemByte(int32_t index, uint8_t value);
// Stores the 8 bytes at 107 + 8 x index (0-18) of block (the live one when null).
void setSystemValue64(int32_t index, uint64_t value, SYSTEM_DATA* block);
uint64_t getSystemValue64(int32_t index, const SYSTEM_DATA* block);

// Music volume 0-10 (above 10 counts as 10) at 76; the music factor becomes
// level / 10 and reaches the music side at once.
void setBgmVolume(uint32_t level);
float bgmVolumeFactor();
// The message speed and automatic wait of the indexes at 82 and 90 (4 when
// above 4) from "option_param.dat"; 2 and 30 without the tables.
int32_t getMessageSpeed();
int32_t getMessageAutoWait();
// Bit 17 of the option flags.
bool getControllerOptionBit();
// The game speed percentage (0-100) at 123.
uint8_t getGameSpeedPercent();
void setGameSpeedPercent(uint8_t percent);

// ---- gallery and movies
// Binary searches; null for a null table, a count of 0 or less, or a key
// outside the first and last record's keys.
const MEMORY_SUB_RECORD* findMemoryRecord(const MEMORY_SUB_RECORD* records, int32_t count, uint32_t key);
const MOVIE_SUB_RECORD* findMovieRecord(const MOVIE_SUB_RECORD* records, int32_t count, uint32_t key);
// table 0: "memory_Sub.dat" by number + group x 1000 (bits from 512 up set
// nothing; no record with key 5051 sets bit 500); table 1: "movie_sub.dat"
// by number; other tables nothing.
void unlockGalleryEntry(int32_t group, int32_t number, int32_t table);
// A movie name "mv" + at least three characters unlocks the "movie_sub.dat"
// entry whose key is its fifth character - '0' ("mv051" and "mv001" both 1);
// a null or shorter name unlocks nothing.
void unlockMovieEntry(const char* name);
bool isGalleryBitSet(int32_t bit);

// ---- marks and key lists
// Bit 24 of the marks, then script flag 4008.
void setExtraMarks();
// Bits 25 and 24 cleared, then script flags 4009 and 4008.
void clearExtraMarks();
uint32_t getGameMarks();
void setGameMarkBits(uint32_t bits);
// Sets setBits and clears clearBits of the marks in one atomic step.
void updateGameMarks(uint32_t setBits, uint32_t clearBits);
// Every entry of both lists: key bytes 0, flags 0, action id 0xFFFF.
void initKeyConfigLists(AppKeyConfig* lists);

// What the block reads of other modules; installed by their owners (null
// members: defaults).
struct SystemDataLinks {
  // The display settings' two calibration defaults (default 1.0 and 1000.0).
  void (*calibrationDefaults)(float* first, float* second) = nullptr;
  // The music side takes a new volume factor (applied to a playing track).
  void (*applyMusicVolume)(float factor) = nullptr;
};
void setSystemDataLinks(const SystemDataLinks& links);
