// The six craft skills: their entries live in the saved game's progress
// block, which binds them here (bindCraftSkills); until it does they are this
// module's own. Each holds a level byte (255: unavailable) and the experience;
// the byte after the first entry's level is the craft notice flag.
// Game-main thread only.
#pragma once

#include <cstdint>

constexpr int32_t kCraftSkillCount = 6;
constexpr int32_t kCraftSkillLevelCap = 50;

// A craft skill: level and experience (the craft code reads an integer there).
struct CraftSkillEntry {
  uint8_t level;       // 0
  uint8_t spare[3];    // 1: entry 0's first spare byte is the craft notice flag
  uint32_t experience; // 4
  float values[4];     // 8
};
static_assert(sizeof(CraftSkillEntry) == 24);

// Binds the six entries (null: this module's own).
void bindCraftSkills(CraftSkillEntry* entries);
CraftSkillEntry* craftSkills();

// The level of entry i, 0 for an index above 5.
uint8_t getCraftSkillLevel(uint32_t i);
// Stores exp as the experience of entry i (0-5), or 0 once the level is 50 or
// more; other indexes do nothing.
void setCraftSkillExp(uint32_t i, int32_t exp);
// Stores the craft notice flag; a value above 1 is reported and stored as 1.
void setCraftSkillFlag(uint32_t value);
uint8_t getCraftSkillFlag();

// The experience threshold of a level: with L = min(level, 50),
// ((L - 1) / 255)^exponent x (65536 - offset) + 1 in single precision,
// rounded half away from zero. Level 0 makes the base negative; a
// non-integer exponent then gives NaN, which converts as x86 does (INT32_MIN).
int32_t calcCraftSkillExp(uint8_t level, float offset, float exponent);

// Stores (int)value when it lies in 0..255; below stores 0 and above 255,
// each reported ("<", ">"); NaN passes neither test and stores 0 unreported.
void assignLimitedU8FromFloat(uint8_t* field, float value);
