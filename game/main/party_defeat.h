// Party defeat: the retry object the quest module supplies and the table of
// quest objectives that offer a retry.
#pragma once

#include <cstdint>

namespace Quest {
// The retry offered after a defeat: a status machine of the quest module.
class CGameOverRetry {
public:
  virtual ~CGameOverRetry() = default;
  // Whether to offer the retry for the table entry (false: keep waiting).
  virtual bool check(int32_t questId, int32_t objective) = 0;
  // One loop of its status machine.
  virtual void loop() = 0;
  virtual bool busy() const = 0;
  // The player chose to retry.
  virtual bool retryChosen() const = 0;
};
} // namespace Quest

// One (quest id, objective) pair of the retry table.
struct GameOverRetryKey {
  int32_t questId;
  int32_t objective;
};
constexpr int32_t kGameOverRetryCount = 44;
// The 44 pairs, ordered by quest id, then objective.
const GameOverRetryKey* gameOverRetryTable();
// The index of the pair in the table (the quest id cut to 16 bits when bit 30
// is set); -1 when it is not listed.
int32_t findGameOverRetry(int32_t questId, int32_t objective);
