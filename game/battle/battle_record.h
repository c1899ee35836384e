// The battle record: which party characters are in battle and whom they fight,
// so that companions can react to it. Up to ten records, each a subject (a
// party character) and an opponent (the empty key: the subject is in battle).
// A record registers eleven watch entries with the reaction manager for its
// pair and releases them when it goes; each record ages by the frame step.
//
// The manager is a loop-phase job (phase 6) the game main starts and joins
// once per frame. Records are changed from the character-collision jobs on the
// workers and aged by the job: every access holds "BattleRecodeMng". Lock
// order: "BattleRecodeMng", then the reaction manager's mutex.
#pragma once

#include <cstdint>

#include "game/battle/battle_util.h"
#include "game/battle/template_job.h"
#include "game/battle/util_handle.h"

namespace BattleRecode {

// One record.
class CBattleRecodeBase {
public:
  static constexpr int32_t kEntryCount = 11;

  CBattleRecodeBase() { clear(); }
  virtual ~CBattleRecodeBase() = default;

  // Releases the registered watch entries (when a reaction manager exists)
  // and clears the slot: free, all entries -1, age 0.
  void release();
  // Clears the slot without touching the reaction manager.
  void clear();
  bool isFree() const { return subject.isEmpty(); }

  int32_t entries[kEntryCount];
  float age = 0.0f;
  CChrKey subject;
  CChrKey opponent;
};

// One character the subject fights, as the collision phase sees it: the key
// (its owner character's when it has one) and whether it is a high-rank enemy.
struct BattleOpponent {
  CChrKey key;
  bool highRank = false;
};

class CBattleRecodeMng final : public CTemplateJobBase {
public:
  static constexpr int32_t kRecordCount = 10;
  static constexpr int32_t kLoopPhase = 6;

  // Opens "BattleRecodeMng"; ten free records. The first manager made is
  // the instance until it is destroyed.
  CBattleRecodeMng();
  // Joins a started job, releases every record and closes the mutex.
  ~CBattleRecodeMng() override;

  // Ages every record in use by the frame step.
  void runPhase6() override { updateRecords(); }
  // start in the manager's loop phase.
  bool startFrame(Radad::PThreadPool* pool = nullptr) { return start(kLoopPhase, pool); }

  void updateRecords();
  // Makes a record for (subject, opponent) unless one exists, with its eleven
  // watch entries. Nothing without a reaction manager or a free slot; a failed
  // registration releases the entries made so far and leaves the slot free.
  // True when a record for the pair exists afterwards.
  bool addBattleRecord(CChrKey subject, CChrKey opponent);
  // Releases the first record of the pair; false when there is none.
  bool removeBattleRecord(CChrKey subject, CChrKey opponent);
  // Releases every record (a saved game is applied).
  void releaseAll();
  // The character-collision phase's step for the local player's character:
  // the in-battle record follows whether any listed character is not a
  // high-rank enemy. The player's records are read once, before anything
  // opens: a high-rank opponent gets its record only while none of those
  // names another opponent (two that qualify in the same frame both open),
  // and a record whose opponent is no longer listed closes.
  void updateForPlayer(CChrKey player, const BattleOpponent* list, int32_t count);

  // The world's manager, or null.
  static CBattleRecodeMng* instance();

  // A copy of record index (0..9) taken under the mutex.
  CBattleRecodeBase record(int32_t index) const;
  // Records in use.
  int32_t usedCount() const;

private:
  int32_t findRecordLocked(CChrKey subject, CChrKey opponent) const;

  CBattleRecodeBase m_records[kRecordCount];
  mutable MutexGuard m_mutex;
};

} // namespace BattleRecode
