// The damage manager of the world: a queue of 64 damage records that the hit
// path fills from the attackers' phase-5 jobs, and the damage job that takes
// them in the late stage. The queue is guarded by the named mutex
// "damage_sync"; pushes from several workers never interleave a record.
//
// The damage job hands each queued record to its defender's damage entry
// (which works out the damage over the scratch views), turns the extras'
// three amounts into follow-up events (a heal for the attacker, a heal for
// the defender, a fixed hit) and gives buff 16 on a landed hit; it keeps
// each record's outcome in a fixed table; the queue is empty after the job. Start and join the job on the frame thread; the queue must
// not be pushed to while the job runs.
#pragma once

#include <cstdint>

#include "engine/job/thread_pool.h"
#include "game/battle/battle_param.h"
#include "game/battle/battle_util.h"
#include "game/battle/damage_info.h"

class CAtkObjBase;
class CChrBase;
class CChrDamageManager;

// The scratch views of the damage formula: one attacker, the defender and the
// attacker without its skill, bound to nothing until a record rebinds them.
// Process-wide: only the damage job (one record at a time) uses them.
struct DamageJobViews {
  BattleCalc::CAtkChara attacker{ChrRef{}, 0};
  BattleCalc::CDefChara defender{ChrRef{}};
  BattleCalc::CDefChara second{ChrRef{}};
};
DamageJobViews& damageJobViews();

// The attacker of a damage record: the attack object (a bullet found by its
// id when the attacker key is below 0x10000, else the character of the key),
// the attacking character (the bullet's owner, or that character), the
// direct attacker (before the chain redirect) and whether the attacking
// character is chain-controlled. With the world's chain redirect set, a
// chain-controlled attacker and the attack object become the character the
// chain answers to (its team's second leader).
struct DamageAttacker {
  CAtkObjBase* attackObject = nullptr;
  CChrBase* attacker = nullptr;
  CChrBase* direct = nullptr;
  bool chain = false;
};
DamageAttacker resolveDamageAttacker(const DAMAGE_INFO& info);

// The damage job: one engine job embedded in its manager.
class CChrDamageJob final : public Radad::PThreadPoolJob {
public:
  Radad::PResult execute(void* scratch, uint32_t scratchSize, uint32_t workerIndex) override;
  CChrDamageManager* owner = nullptr;
};

// The outcome the damage job worked out for one record.
struct DAMAGE_RESULT {
  uint32_t attackerKey = 0;
  uint32_t defenderKey = 0;
  uint32_t bulletKey = 0x7fff;
  uint16_t skillId = 0;
  uint8_t flags = 0;
  uint8_t resolved = 0;  // 1 when the defender was found and took the record
  uint8_t outcome = 0;   // the defender's outcome byte (1 landed)
  int64_t damage = 0;    // HP the defender lost
};

class CChrDamageManager {
public:
  static constexpr int32_t kQueueSize = 64;
  static constexpr const char* kMutexName = "damage_sync";

  // Opens "damage_sync" and resets the 64 records.
  CChrDamageManager();
  // Joins a job in flight, then closes the mutex.
  ~CChrDamageManager();
  CChrDamageManager(const CChrDamageManager&) = delete;
  CChrDamageManager& operator=(const CChrDamageManager&) = delete;

  // Copies the record into the queue under the mutex. False (nothing queued)
  // when its defender chara id is 0, the queue is full or the mutex could not
  // be taken.
  bool pushDamage(const DAMAGE_INFO& info);
  // Records queued (taken under the mutex).
  int32_t queuedCount();
  // Record i of the queue (i below queuedCount); frame thread, no pushes running.
  const DAMAGE_INFO& queued(int32_t i) const { return m_queue[i]; }
  // Drops every queued record.
  void clearQueue();

  // Adds the damage job to the pool (frame thread). Nothing when a job is in flight.
  Radad::PResult startJob(Radad::PThreadPool* pool);
  // Waits for the job started last, on the pool it went to; nothing when
  // none is in flight.
  void joinJob();
  // Runs the job's body here (what the job runs on a worker).
  void processQueue();

  // The results of the last job, one per record it took.
  int32_t resultCount() const { return m_resultCount; }
  const DAMAGE_RESULT& result(int32_t i) const { return m_results[i]; }

  // The world's manager, or null when none is installed.
  static CChrDamageManager* instance();
  // Installs the world's manager (null removes it); the previous one.
  static CChrDamageManager* install(CChrDamageManager* manager);

private:
  // Hands one record to its defender into out (keys and flags already
  // copied), then the follow-up events of its extras and buff 16 of a landed hit.
  void computeDamage(const DAMAGE_INFO& info, DAMAGE_RESULT* out);

  MutexGuard m_sync;
  DAMAGE_INFO m_queue[kQueueSize];
  int32_t m_count = 0;
  DAMAGE_RESULT m_results[kQueueSize];
  int32_t m_resultCount = 0;
  CChrDamageJob m_job;
  Radad::PThreadPool* m_pool = nullptr;
  bool m_jobInFlight = false;
};
