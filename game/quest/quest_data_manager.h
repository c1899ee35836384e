// The quest data manager as the characters reach it: its numbered queries and
// the quest events posted to it. The game main owns the one instance; none
// exists until it is made.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

namespace Quest {

struct QUEST_EVENT {
  int32_t kind = 0;
  uint32_t chrKey = 0;
  int32_t value = 0;
  // Kind 0 (a defeat): the level, whether the chara data kind is 56 or 68,
  // whether a respawn counts down.
  uint16_t level = 0;
  uint8_t kind56Or68 = 0;
  uint8_t respawning = 0;
};

class CQuestDataManager {
public:
  CQuestDataManager();
  ~CQuestDataManager();
  CQuestDataManager(const CQuestDataManager&) = delete;
  CQuestDataManager& operator=(const CQuestDataManager&) = delete;

  // The instance, or null.
  static CQuestDataManager* instance();

  // Numbered query (6: a quest blocks the immediate revive); false unless set.
  bool query(int32_t number, int32_t argument) const;
  // Records a quest event.
  void postEvent(const QUEST_EVENT& event);

  // Answers of the numbered queries 0..15 (set by the quest code or tests).
  bool answers[16] = {};
  // Posted events, in order.
  std::vector<QUEST_EVENT> events() const;

private:
  mutable std::mutex m_mutex;
  std::vector<QUEST_EVENT> m_events;
};

} // namespace Quest
