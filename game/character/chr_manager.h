// The characters' frame work: every character runs its five phases (main
// update, movement, map collision, character collision, late update) and its
// pre-update as jobs on the engine pool, through one job record of its own;
// the character manager submits and joins a phase over all its members.
//
// A character runs one job at a time: a phase is joined before the same
// character submits the next one.
#pragma once

#include <cstdint>

#include "engine/job/thread_pool.h"

class CChrBase;
class CChrManagerCm;

// The one engine job of a character; `phase` tells it which body to run
// (0 the pre-update, 1..5 the phases).
class CChrPhaseJob final : public Radad::PThreadPoolJob {
public:
  Radad::PResult execute(void* scratch, uint32_t scratchSize, uint32_t workerIndex) override;

  CChrBase* owner = nullptr;
  int32_t phase = 0;
};

class CChrBase {
public:
  // Key flag bit 6: the character's phase 1 waits for the frame update
  // instead of starting at render time.
  static constexpr uint32_t kKeyFlagLatePhase1 = 6;
  static constexpr int32_t kPhasePre = 0, kPhaseCount = 5;

  CChrBase();
  virtual ~CChrBase();
  CChrBase(const CChrBase&) = delete;
  CChrBase& operator=(const CChrBase&) = delete;

  // Phase bodies (on a pool worker).
  virtual void updatePre() {}
  virtual void updateMain() {}
  virtual void updateMove() {}
  virtual void updateMapCollision() {}
  virtual void updateChrCollision() {}
  virtual void updateLate() {}
  // Main-thread steps of the frame.
  virtual void updateDrawState() {}
  virtual void resetModelSet() {}
  virtual void processEventRequests() {}

  bool isKeyFlagSet(uint32_t bit) const { return bit < 32 && ((keyFlags >> bit) & 1u) != 0; }

  // Submits phase 1..5, or the pre-update (kPhasePre), on the pool; joins a
  // pending one first.
  void submitPhase(Radad::PThreadPool* pool, int32_t phase);
  void submitModelJob(Radad::PThreadPool* pool) { submitPhase(pool, kPhasePre); }
  // Waits for the submitted job; nothing when none is pending.
  void joinPhase(Radad::PThreadPool* pool);
  void waitJob(Radad::PThreadPool* pool) { joinPhase(pool); }
  bool jobPending() const { return m_pending; }
  // The phase of the last submitted job.
  int32_t lastPhase() const { return m_job.phase; }
  const Radad::PThreadPoolJob* job() const { return &m_job; }

  uint32_t keyFlags = 0;
  int32_t charaId = 0;
  // The cell character handles point at (kept by the owner of the
  // character). The destructor clears it when it still holds this character,
  // so a handle never resolves to a destroyed character.
  CChrBase** holderCell = nullptr;
  float timeFactor = 1.0f; // personal time factor (negative: none)

private:
  friend class CChrManagerCm;
  CChrPhaseJob m_job;
  bool m_pending = false;
  CChrBase* m_prev = nullptr;
  CChrBase* m_next = nullptr;
  CChrManagerCm* m_manager = nullptr;
};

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
  // Rebuilds the sorted index (the list order is the index for now).
  void rebuildIndex() {}

private:
  void submitAll(Radad::PThreadPool* pool, int32_t phase);
  void joinAll(Radad::PThreadPool* pool);

  CChrBase* m_head = nullptr;
  CChrBase* m_tail = nullptr;
  CChrBase* m_player = nullptr;
  int32_t m_count = 0;
};
