// The reaction event manager: companions react to what happens in battle.
// Other modules register watch entries (events a companion may react to)
// and post events as they happen. This simple form keeps the 140 watch entries
// under the named mutex "ReactionMng", records every posted event for the
// callers to inspect, and answers canReact from a kind mask.
//
// Lock order: a caller may hold "BattleRecodeMng" or "HitChainr" when it calls
// in; the manager never calls back out while it holds "ReactionMng".
#pragma once

#include <cstdint>
#include <vector>

#include "game/battle/battle_util.h"

class CChrBase;

namespace Reaction {

// One reaction event (a watch entry or a posted event).
struct REACTION_EVENT {
  static constexpr int32_t kNoPosition = -65536;
  int32_t kind = 0;
  uint16_t charaId0 = 0; // first character id
  uint16_t charaId1 = 0; // second character id
  int32_t ids[2] = {0, 0};
  int32_t value = 0;
  int32_t position[3] = {kNoPosition, kNoPosition, kNoPosition};
  const CChrBase* actor = nullptr; // the acting character (none: null)
  int32_t actorCharaId = 0;
  uint32_t flags = 0;
};

class CReactionMng {
public:
  static constexpr int32_t kEntryCount = 140;

  // Opens "ReactionMng"; every entry free; reactions locked (canReact false).
  CReactionMng();
  ~CReactionMng();
  CReactionMng(const CReactionMng&) = delete;
  CReactionMng& operator=(const CReactionMng&) = delete;

  // Stores the event in the first free entry; its index, or -1 when all are used.
  int32_t addEntry(const REACTION_EVENT& event);
  // Frees entry index (0..139); other indices are ignored.
  void resetEntry(int32_t index);
  // Queues an event (recorded in order).
  void postEvent(const REACTION_EVENT& event);
  // True when reactions are unlocked, the kind's bit is set and a character is given.
  bool canReact(int32_t kind, const CChrBase* chr) const;

  // Unlocks reaction kinds 0..31 (bit n: kind n).
  void setReactionKinds(uint32_t mask) { m_kinds = mask; }
  // Entries in use.
  int32_t usedCount() const;
  // The entry at index, or null when it is free or out of range.
  const REACTION_EVENT* entry(int32_t index) const;
  // Events posted so far.
  std::vector<REACTION_EVENT> postedEvents() const;

  // The manager the battle code uses (null: none).
  static CReactionMng* instance();
  static void setInstance(CReactionMng* manager);

private:
  REACTION_EVENT m_entries[kEntryCount];
  bool m_used[kEntryCount] = {};
  std::vector<REACTION_EVENT> m_posted;
  uint32_t m_kinds = 0;
  mutable MutexGuard m_mutex;
};

// Fills the actor part of an event from a character.
void makeReactionActor(const CChrBase* chr, REACTION_EVENT* event);

} // namespace Reaction
