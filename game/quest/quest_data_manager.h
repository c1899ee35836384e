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
  // Kind 14 (a defeat by a player): flag bits (0 kind 56 or 68, 1 flag, 2
  // option, 3 skill type 47, 4 class-1 group-A skill, 5 extra) and the
  // skill record's byte 20.
  uint8_t flags = 0;
  uint8_t skillByte = 0;
  // Kind 22 (a hit on a player): the attacker's key, whether the hit kind
  // is 1, 4 or 8, whether the attacker stands on another side.
  uint32_t attackerKey = 0;
  uint8_t hitKindMatch = 0;
  uint8_t otherSide = 0;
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
