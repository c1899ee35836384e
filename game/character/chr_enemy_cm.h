// The synchronised enemy: every enemy in play. In a co-op session one peer
// simulates an enemy (the sync source) and every other peer holds a replica
// that follows the 64-byte record the source publishes each frame
// (EnemySyncRecord, kept and sent by CEnemyManagerCm). Offline the enemy
// behaves like a plain character.
//
// Frame steps (the character manager calls them):
//   receiveSyncState  frame thread, phase-1 start, inside the session lock;
//   applySyncState    frame thread, after that loop, outside the lock;
//   updateMain/updateMove/updateLate  the enemy's own pool jobs;
//   publishSyncState  frame thread, phase-5 start, inside the session lock.
// The received record doubles as the replica's state bits: byte 52 bit 0
// valid, bit 1 new record, bit 2 warp requested, bit 3 battle status, bit 4
// do not follow; byte 53 bit 0 model shown, bits 3-6 aiming, stance, skill
// charge, bullet knock-off held; byte 54 bits 0/1 (main status 12, holy
// charge 5), bits 2/3 members' finishing-arts marks, bit 7 warp target.
//
// Received positions are outside input: a decoded position with a component
// that is not finite is never walked to, turned toward or placed at; a warp
// to it goes to the far-away default of requestWarp.
#pragma once

#include <cstdint>

#include "game/character/chr_base_cm.h"
#include "game/character/enemy_sync_record.h"
#include "game/online/cm_cmd_node.h"
#include "game/online/cm_cmd_queue.h"

// The 12-byte payload of a damage report (command 3).
struct DamageReport {
  static constexpr uint8_t kPositiveLoss = 0x01;
  static constexpr uint8_t kFromFlaggedObject = 0x02;
  uint32_t attackerKey = 0;
  int32_t loss = 0;
  uint8_t flags = 0;
  uint8_t pad[3] = {};
};
static_assert(sizeof(DamageReport) == 12);

// The decoded position, facing (radians) and speeds of a received record.
struct EnemyReceivedState {
  float4 position{};
  float facing = 0.0f;
  float moveSpeed = 0.0f;
  float targetFacing = 0.0f;
};

class CChrEnemyCm : public CChrBaseCm_ {
public:
  static constexpr uint32_t kCmdQueueSize = 64;
  static constexpr uint32_t kStateQueueSize = 2;
  static constexpr uint8_t kNoDirClass = 255;
  static constexpr uint8_t kNoSubState = 255;
  static constexpr float kCountdownStart = 600.0f;
  static constexpr float kCountdownStopped = -1.0f;
  // Received record state bits.
  static constexpr uint8_t kRecValid = 0x01;     // byte 52
  static constexpr uint8_t kRecNew = 0x02;       // byte 52
  static constexpr uint8_t kRecWarp = 0x04;      // byte 52
  static constexpr uint8_t kRecBattle = 0x08;    // byte 52
  static constexpr uint8_t kRecNoFollow = 0x10;  // byte 52
  static constexpr uint8_t kRecModelShown = 0x01; // byte 53
  static constexpr uint8_t kRecMarkA = 0x04;     // byte 54
  static constexpr uint8_t kRecMarkB = 0x08;     // byte 54
  static constexpr uint8_t kRecWarpTarget = 0x80; // byte 54

  CChrEnemyCm();
  ~CChrEnemyCm() override;

  // ---- Authority (every answer false while isSyncTarget denies)
  // False while the owner handle names a live character; else the
  // arrangement slot's kind is 1 or 2; without a slot the factory sync flag.
  bool isSyncTarget() const;
  // Owner not live and the arrangement slot's kind is 2.
  bool isSharedArrangementEnemy() const;
  // A sync target on the host (offline: the cached own index is the cached host index).
  bool isSyncSource() const override;
  // In a session, a sync target that is not the source.
  bool isSyncReplica() const override;
  // Source or replica; a shared-arrangement enemy also needs its model
  // (authoritative peer) or the received model-shown bit.
  bool isSyncParticipating() const override;
  int32_t getOwnerIndex() const override;
  int32_t getHostIndex() const;
  uint8_t getMoveDirClass() const { return m_moveDirClass; }

  // ---- Frame steps
  void updateMain() override;
  void updateMove() override;
  void updateLate() override;
  void publishSyncState(bool force) override;
  void receiveSyncState(bool lock) override;
  void applySyncState(bool force) override;

  // ---- Received-state setters (replica only)
  void onRemoteSkillKindA(bool on) override;
  void onRemoteSkillKindB(bool on) override;
  void onRemoteSkillCharge(bool on) override;
  void onRemoteBulletKnockOff(bool on) override;
  void onSyncHook288(bool on) override;
  void onSyncHook289(bool on) override;
  void onSyncHook290(const float4& position, float facing, bool on) override;
  // Moves node from its list to the received-command list (false for null).
  bool pushReceivedCmCmd(CCmCmdNode* node) override;
  CCmCmdNode* getCmdQueueFront() override;
  const CCmCmdNode* getCmdQueueFront() const override;

  // ---- Building blocks of the steps
  // Writes this frame's record of the enemy into out (sequence not advanced).
  void buildSyncRecord(EnemySyncRecord& out) const;
  // Follows a received position (see the class comment for non-finite ones).
  void followReceivedPosition(int32_t sequence, int16_t motionValue, const float4& position, bool walk, float speed,
                              float facing);
  // A replica far enough from position to be placed instead of walking
  // (only in the enemy's frame slice).
  bool needsWarp(const float4& position) const;
  void walkToReceivedPosition(const float4& position, float speed, float facing, int16_t motionRequest,
                              int32_t motion);
  // A damage report received from a member (command 3).
  void applyRemoteDamage(const DamageReport& report);
  // Adds a hit's HP loss to the damage report.
  void accumulateDamage(int64_t loss, uint32_t attackerKey, bool fromFlaggedObject);
  void flushEnemyStateEvents();
  void sendEnemyPeriodicUpdates();
  void flushEnemyCmQueue(TCmCmdQueueFixed<kCmdQueueSize>& queue);

  // ---- State
  // The spread number of the frame slices: the spread id modulo 32.
  int32_t spreadNumber() const { return static_cast<int32_t>(spreadId % 32u); }
  const EnemySyncRecord& receivedRecord() const { return m_received; }
  EnemySyncRecord& receivedRecord() { return m_received; }
  const EnemyReceivedState& decodedState() const { return m_decoded; }
  const DamageReport& damageReport() const { return m_damage; }
  int32_t pendingGain() const { return m_pendingGain; }
  float finishArtsWaitCountdown() const { return m_finishArtsWaitCountdown; }
  int32_t publishSequence() const { return m_publishSequence; }
  int32_t lastAppliedSequence() const { return m_lastAppliedSequence; }

  TCmCmdQueueFixed<kCmdQueueSize>& cmdQueue() { return m_cmdQueue; }
  TCmCmdQueueFixed<kStateQueueSize>& stateQueue() { return m_stateQueue; }
  TCmCmdQueueFixed<kCmdQueueSize>& hitQueue() { return m_hitQueue; }
  TCmCmdQueueFixed<kCmdQueueSize>& skillQueue() { return m_skillQueue; }
  CCmCmdList& receivedList() { return m_receivedList; }

  // Set by the character factory for an enemy made without an arrangement slot.
  uint8_t factorySyncFlag = 0;
  // The 16-bit id that spreads the enemy's periodic work over frames.
  uint16_t spreadId = 0;
  // Written by the enemy command object: the received main sub-state (255
  // none) and the state-change-sent flag.
  uint8_t receivedSubState = kNoSubState;
  uint8_t stateChangeSent = 0;
  uint8_t periodicListMarker = 0;

private:
  TCmCmdQueueFixed<kCmdQueueSize> m_cmdQueue;
  TCmCmdQueueFixed<kStateQueueSize> m_stateQueue;
  TCmCmdQueueFixed<kCmdQueueSize> m_hitQueue;
  TCmCmdQueueFixed<kCmdQueueSize> m_skillQueue;
  CCmCmdList m_receivedList;
  EnemySyncRecord m_received;
  uint8_t m_moveDirClass = kNoDirClass;
  DamageReport m_damage;
  int32_t m_pendingGain = 0;
  EnemyReceivedState m_decoded;
  float m_finishArtsWaitCountdown = kCountdownStopped;
  int32_t m_publishSequence = 0;
  int32_t m_lastAppliedSequence = 0;
};
