// The character's skill page block: the five-page skill set list the
// usable-skill lists read, the entry array behind it and whether the
// character has its own skill list (pages 0 and 1 are filled only then).
#pragma once

#include <cstdint>
#include <memory>

#include "game/battle/skill_lists.h"
#include "game/character/chr_base.h"

struct CChrBase::SkillPageBlock {
  CChrSkillSetList list;
  std::unique_ptr<CHR_SKILL_SET_ENTRY[]> entries;
  // The entries the five pages hold together.
  int32_t totalCount = 0;
  uint8_t pageReady = 0;
};

// The book styles in the order the page capacities count them; the last
// three count but give no page entries.
inline constexpr uint8_t kSkillBookStyles[15] = {50, 51, 57, 58, 59, 60, 61, 63, 64, 65, 66, 67, 52, 53, 62};
inline constexpr int32_t kSkillBookStylesFilled = 12;
