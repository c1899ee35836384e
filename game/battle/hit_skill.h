// What the hit path reads of a skill record, gathered once per lookup: the
// hit count and target mode a window takes when it opens, the target and
// effect bytes collection and damage application test, the kind bytes the
// rolls branch on. A skill id without a record gives false; callers then use
// the built-in default (one hit, target mode 1, target byte 1, no effects).
#pragma once

#include <cstddef>
#include <cstdint>

// Offsets in the 392-byte skill record of the fields only the hit path reads
// (the type byte 22, hit count 156, flags 272 and flag byte 274 are the
// shared ones). The four effect entries are {int16 id, uint8 value, uint8
// condition}, four bytes apart.
namespace HitSkillField {
constexpr size_t kTargetMode = 160, kHitKind = 161, kTargetByte = 162, kFinishingKind = 163,
                 kBreakReactionKind = 164;
constexpr size_t kParentId = 166;  // uint16
constexpr size_t kLinked = 168;    // eight uint16 ids
constexpr size_t kEffects = 228;   // four entries
} // namespace HitSkillField

struct HIT_SKILL_EFFECT {
  int16_t id = 0;
  uint8_t value = 0;
  uint8_t condition = 0;
};

struct HIT_SKILL {
  uint16_t id = 0;
  uint8_t hitCount = 1;
  uint8_t targetMode = 1;
  uint8_t kind = 0;          // 8 gauge skills; 11 and 38-45 break skills; 13 and 15 team-placed shapes
  uint8_t hitKind = 0;
  uint8_t targetByte = 1;    // target condition bits
  uint8_t finishingKind = 0;
  uint8_t breakReactionKind = 0;  // 3-6 roll a break reaction
  uint8_t secondFlags = 0;
  uint32_t flags = 0;
  uint16_t parentId = 0;
  HIT_SKILL_EFFECT effects[4];
  uint16_t linked[8] = {};

  bool hasSkillFlag() const { return (flags & (1u << 26)) != 0 || (secondFlags & 1u) != 0; }
  bool isBreakKind() const { return kind == 11 || (kind >= 38 && kind <= 45); }
};

// The skill's record as the hit path reads it (from the installed skill
// records); false (out set to the built-in default with the id) when there is
// none.
bool findHitSkill(uint16_t id, HIT_SKILL* out);
// The kind of a buff record, or -1 without one (10 marks support effects).
int32_t findBuffKind(int32_t buffId);
