// The character manager of the game world and the one driver of the
// characters' frame: a list of at most 64 characters (not owned) sorted by
// their priority word, and the start/wait pairs that run the pre-update and
// the five phases of every listed character as jobs on the engine pool.
//
// One frame, as the game main drives it: startFrameUpdate (end of the
// previous draw step: the window marks, phase 1 of the key-flag-clear
// characters), startPhase1Late, waitPhase1; startPreUpdate, resetModelSets,
// waitPreUpdate; startPhase2, pickNearChrs, waitPhase2; startPhase3,
// waitPhase3; postUpdate (draw state); startPhase4, joinPhase4Chr (player,
// then the others); startPhase5, waitPhase5 (collection queries around the
// joins, then the pending effects).
//
// Threads: everything here runs on the frame thread; a character's frame
// work runs only between its submit and its join. While the hold flag is set
// the phase starts submit nothing (the pre-update still runs).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/job/thread_pool.h"
#include "game/character/chr_base.h"
#include "game/character/chr_list.h"
#include "game/character/chr_push_board.h"

class CChrManagerCm {
public:
  static constexpr int32_t kMaxChrs = 64;
  static constexpr int32_t kWindowSize = 5;
  static constexpr int32_t kPairSize = 2;
  static_assert(kMaxChrs <= CChrPushBoard::kCapacity);

  CChrManagerCm();
  ~CChrManagerCm();
  CChrManagerCm(const CChrManagerCm&) = delete;
  CChrManagerCm& operator=(const CChrManagerCm&) = delete;

  // Inserts a character by its priority word (after those of an equal word),
  // gives it its self handle and list index and tells every other character
  // (onChrInserted). False when it is null, in a list already or the list is full.
  bool insertChr(CChrBase* chr);
  // Joins its job, tells every other character (onChrRemoved), takes it out
  // and empties its self handle.
  void removeChr(CChrBase* chr);
  int32_t count() const { return static_cast<int32_t>(m_chrs.size()); }
  const std::vector<CChrBase*>& chrs() const { return m_chrs; }
  CChrBase* at(int32_t index) const {
    return index >= 0 && index < count() ? m_chrs[static_cast<size_t>(index)] : nullptr;
  }
  CChrBase* first() const { return at(0); }
  // The next character of the list holding chr, or null.
  static CChrBase* next(const CChrBase* chr);
  void setPlayer(CChrBase* chr) { m_player = chr; }
  CChrBase* getPlayer() const { return m_player; }
  CChrBase* getPlayerChr() const { return m_player; }

  // While set, the phase starts submit nothing and the frame-thread steps of
  // phases 2 and 5 are skipped; the pre-update and the draw state still run.
  void setHold(bool hold) { m_hold = hold; }
  bool isHeld() const { return m_hold; }

  // End of the draw step: the 5-character window marks, then phase 1 of every
  // character whose key flag is clear.
  void startFrameUpdate(Radad::PThreadPool* pool, bool fullUpdate);
  // Phase 1 of the characters whose key flag is set.
  void startPhase1Late(Radad::PThreadPool* pool);
  void waitPhase1(Radad::PThreadPool* pool) { joinAll(pool); }
  void startPreUpdate(Radad::PThreadPool* pool);
  // Every character's model-set reset in this pre-update; each runs right
  // after that character's pre-update job is joined, so the frame thread
  // never touches a character while its job runs.
  void resetModelSets() { m_resetPending = true; }
  // Joins every pre-update job (and runs the pending model-set resets).
  void waitPreUpdate(Radad::PThreadPool* pool);
  void startPhase2(Radad::PThreadPool* pool);
  // The per-frame rotation marks: soloMark on one character (round robin over
  // the characters with an AI unit, nearest the player first), pairMark on two
  // consecutive characters (round robin over those without a player, chain or
  // script controller whose current model does not match the set's type test).
  // Picks while the phase-2 jobs run (reading only); waitPhase2 sets the marks
  // of each character after its join.
  void pickNearChrs();
  void waitPhase2(Radad::PThreadPool* pool);
  // Fills the push board from every character, then submits phase 3.
  void startPhase3(Radad::PThreadPool* pool);
  // Joins, then the manager's post-phase step (the push board closes).
  void waitPhase3(Radad::PThreadPool* pool);
  // The push board of this phase 3 (filled when it started); null outside
  // phase 3, when the characters may change.
  const CChrPushBoard* pushBoard() const { return m_pushBoardOpen ? &m_pushBoard : nullptr; }
  // Fills the push board from every character and opens it; closes it. The
  // phase-3 start and wait do both; a caller that runs the map-collision
  // bodies itself brackets them so.
  void openPushBoard();
  void closePushBoard() { m_pushBoardOpen = false; }
  // Frame thread: every character's draw state.
  void postUpdate();
  // The player's character first, then every other one.
  void startPhase4(Radad::PThreadPool* pool);
  // Joins chr's phase 4 and moves its voices to its position.
  void joinPhase4Chr(CChrBase* chr);
  // joinPhase4Chr of the player (playerOnly) or of every other character.
  void waitPhase4(bool playerOnly);
  // Every character's collection queries, then phase 5 of every character.
  void startPhase5(Radad::PThreadPool* pool);
  // Joins each character and runs its collection queries again; then every
  // character applies its pending effects.
  void waitPhase5(Radad::PThreadPool* pool);

  void processEventRequests();
  // Rebuilds the key index from the list (after creations and removals).
  void rebuildIndex();
  // The handle of the listed character with that key as of the last rebuild
  // (the empty handle when none).
  ChrHandle findChrByKey(uint32_t key) const { return m_index.findChrByKey(key); }
  // The listed character with the chara id (and owner peer unless -1), or
  // null; role ids 50000-54999 name no character here.
  CChrBase* resolveChrId(uint16_t charaId, int32_t ownerPeer) const;

  // The first character of the current window and the rotation cursors.
  int32_t windowStart() const { return m_windowStart; }

private:
  void submitPhase(Radad::PThreadPool* pool, int32_t phase);
  void joinAll(Radad::PThreadPool* pool);
  void renumber(int32_t from);

  std::vector<CChrBase*> m_chrs;
  std::vector<CChrBase*> m_scratch;
  CChrKeyIndex m_index;
  CChrBase* m_player = nullptr;
  bool m_hold = false;
  bool m_resetPending = false;
  bool m_pushBoardOpen = false;
  CChrPushBoard m_pushBoard;
  CChrBase* m_soloPick = nullptr;
  CChrBase* m_pairPick[kPairSize] = {};
  int32_t m_windowStart = 0;
  uint32_t m_soloCursor = 0;
  uint32_t m_pairCursor = 0;
};
