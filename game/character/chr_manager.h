// The characters' frame work: every character runs its five phases (main
// update, movement, map collision, character collision, late update) and its
// pre-update as jobs on the engine pool, through one job record of its own;
// the character manager submits and joins a phase over all its members.
//
// A character runs one job at a time: a phase is joined before the same
// character submits the next one.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/job/thread_pool.h"
#include "game/character/chr_base.h"
#include "game/character/chr_list.h"

// The character manager of the game world: an intrusive list of characters
// (not owned) and the player's character.
class CChrManagerCm {
public:
  CChrManagerCm() = default;
  ~CChrManagerCm();
  CChrManagerCm(const CChrManagerCm&) = delete;
  CChrManagerCm& operator=(const CChrManagerCm&) = delete;

  // Links a character at the end of the list; false when it is in a list.
  bool add(CChrBase* chr);
  // Unlinks it (its pending job is the caller's to join first).
  void remove(CChrBase* chr);
  int32_t count() const { return m_count; }
  CChrBase* first() const { return m_head; }
  static CChrBase* next(const CChrBase* chr) { return chr->m_next; }
  void setPlayer(CChrBase* chr) { m_player = chr; }
  CChrBase* getPlayer() const { return m_player; }

  // Render time: the frame's pre-steps (fullUpdate: every character's), then
  // phase 1 of every character whose key flag bit 6 is clear.
  void startFrameUpdate(Radad::PThreadPool* pool, bool fullUpdate);
  // Phase 1 of the characters whose key flag bit 6 is set.
  void startPhase1Late(Radad::PThreadPool* pool);
  void waitPhase1(Radad::PThreadPool* pool) { joinAll(pool); }
  void startPreUpdate(Radad::PThreadPool* pool) { submitAll(pool, CChrBase::kPhasePre); }
  void waitPreUpdate(Radad::PThreadPool* pool) { joinAll(pool); }
  void startPhase2(Radad::PThreadPool* pool) { submitAll(pool, 2); }
  // Upkeep between the phase-2 start and join.
  void updateBetweenPhases() {}
  void waitPhase2(Radad::PThreadPool* pool) { joinAll(pool); }
  void startPhase3(Radad::PThreadPool* pool) { submitAll(pool, 3); }
  void waitPhase3(Radad::PThreadPool* pool) { joinAll(pool); }
  void startPhase4(Radad::PThreadPool* pool) { submitAll(pool, 4); }
  // Phase 4 is joined per character: the player's (playerOnly) or everyone
  // else's; the 3D sounds a joined character owns follow it.
  void waitPhase4WithSounds(Radad::PThreadPool* pool, bool playerOnly);
  void startPhase5(Radad::PThreadPool* pool) { submitAll(pool, 5); }
  void waitPhase5(Radad::PThreadPool* pool) { joinAll(pool); }
  // Main thread: every character's draw state.
  void postUpdate();
  void resetModelSets();
  void processEventRequests();
  // Rebuilds the key index from the list (after creations and removals).
  void rebuildIndex();
  // The handle of the listed character with that key as of the last rebuild
  // (the empty handle when none).
  ChrHandle findChrByKey(uint32_t key) const { return m_index.findChrByKey(key); }

private:
  void submitAll(Radad::PThreadPool* pool, int32_t phase);
  void joinAll(Radad::PThreadPool* pool);

  CChrKeyIndex m_index;
  std::vector<CChrBase*> m_scratch;
  CChrBase* m_head = nullptr;
  CChrBase* m_tail = nullptr;
  CChrBase* m_player = nullptr;
  int32_t m_count = 0;
};
