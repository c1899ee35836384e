// The frame's display-detail order: which characters come first when the
// manager hands out its full-detail budget and the four character light
// slots (CChrManagerCm::updateDetailBudget).
#pragma once

#include <cstdint>

class CChrBase;

// Entries of the monster-model class table (bytes 0-3 indexed by model id);
// ids outside it count as class 1.
inline constexpr int32_t kMonsterModelClassCount = 1000;

// The class byte of a model id in classes (null: every model is class 1).
uint8_t monsterModelClass(const uint8_t* classes, int32_t modelId);

// Whether a comes before b in the detail order: a display rank of -1 first;
// then characters without the always-full-detail flag before those with it;
// within that, non-humanoid rank-1 enemies whose graphic record has 1 at
// byte 29 first, by their model's class ascending; last, display rank
// ascending.
bool compareChrDetailRank(const CChrBase* a, const CChrBase* b, const uint8_t* classes);

// The same order as one unsigned key per character (equal keys for
// characters the comparison leaves unordered), so the budget sorts plain
// integers. The low 6 bits are free for a list position.
uint64_t chrDetailRankKey(const CChrBase& chr, const uint8_t* classes);
