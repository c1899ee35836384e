#include "game/data/craft_skill.h"

#include <cmath>

#include "game/data/limited_value.h"

namespace {

CraftSkillEntry ownEntries[kCraftSkillCount] = {};
CraftSkillEntry* boundEntries = ownEntries;

void reportByte(uint8_t oldValue, uint8_t newValue, uint8_t maximum, char op, uint64_t site) {
  if (limitReportSink == nullptr)
    return;
  char line[128];
  formatLimitValueOverU8U8(line, oldValue, newValue, maximum, 0, site, op);
  limitReportSink(line);
}

void reportFloat(uint8_t oldValue, float newValue, char op, uint64_t site) {
  if (limitReportSink == nullptr)
    return;
  char line[128];
  formatLimitValueOverU8Float(line, oldValue, newValue, 255, 0, site, op);
  limitReportSink(line);
}

uint64_t siteOf(const void* address) { return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(address)); }

} // namespace

void bindCraftSkills(CraftSkillEntry* entries) { boundEntries = entries != nullptr ? entries : ownEntries; }

CraftSkillEntry* craftSkills() { return boundEntries; }

uint8_t getCraftSkillLevel(uint32_t i) { return i < kCraftSkillCount ? boundEntries[i].level : 0; }

void setCraftSkillExp(uint32_t i, int32_t exp) {
  if (i >= kCraftSkillCount)
    return;
  CraftSkillEntry& entry = boundEntries[i];
  entry.experience = entry.level >= kCraftSkillLevelCap ? 0u : static_cast<uint32_t>(exp);
}

void setCraftSkillFlag(uint32_t value) {
  uint8_t& flag = boundEntries[0].spare[0];
  if (value > 1) {
    reportByte(flag, static_cast<uint8_t>(value), 1, '>', siteOf(__builtin_return_address(0)));
    flag = 1;
    return;
  }
  flag = static_cast<uint8_t>(value);
}

uint8_t getCraftSkillFlag() { return boundEntries[0].spare[0]; }

int32_t calcCraftSkillExp(uint8_t level, float offset, float exponent) {
  const int32_t capped = level < kCraftSkillLevelCap ? level : kCraftSkillLevelCap;
  const float base = static_cast<float>(capped - 1) / 255.0f;
  const float value = std::pow(base, exponent) * (65536.0f - offset) + 1.0f;
  return truncFloatToInt32(std::round(value));
}

void assignLimitedU8FromFloat(uint8_t* field, float value) {
  if (value < 0.0f) {
    reportFloat(*field, value, '<', siteOf(__builtin_return_address(0)));
    *field = 0;
  } else if (value > 255.0f) {
    reportFloat(*field, value, '>', siteOf(__builtin_return_address(0)));
    *field = 255;
  } else {
    // In range, or NaN: the explicit conversion gives INT32_MIN, whose low byte is 0.
    *field = static_cast<uint8_t>(truncFloatToInt32(value));
  }
}
