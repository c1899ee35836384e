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
#include "game/character/chr_cm_cmd_obj.h"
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
  static constexpr uint8_t kMoveBitWalk = 0x01;  // byte 55: walk to the received position
  // Hit-queue nodes: payload {kind, flag byte, data}; kind 1 data is the
  // 64-bit hit word, the attacker key, the placement id, the 16-bit skill id
  // and a flag byte; kind 2 a key, a 32-bit and a 16-bit value; kind 3 the
  // 16-bit skill id. Bit 3 of the flag byte becomes the request's extra flag.
  static constexpr uint32_t kHitEventSize = 19;
  static constexpr uint32_t kValueEventSize = 10;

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
  // Decodes the received record's position, facing, move speed and target
  // facing into the decoded state.
  const EnemyReceivedState& decodeReceived();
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
  // Adds a hit's HP loss to the damage report (in a session; not for a hit
  // of an attack object with flag 0x20 on a replica): the loss summed within
  // 32 bits, the attacker's key, flag bit 1 for an object with flag bit 0,
  // else bit 0 for a positive loss.
  void accumulateDamage(int64_t loss, uint32_t attackerKey, bool fromFlaggedObject, bool objectFlag20);
  // The run motion when the received motion is the run motion or speed is
  // above the middle of the walk and run speeds, else the walk motion.
  int32_t pickMoveMotion(float speed) const;
  void flushEnemyStateEvents();
  void sendEnemyPeriodicUpdates();
  void flushEnemyCmQueue(TCmCmdQueueFixed<kCmdQueueSize>& queue);

  // ---- Action overrides
  // In a session every action below either runs here (the sync source, or
  // an enemy nobody else simulates), is asked of the source, or is refused
  // on a replica; what happened reaches the peers as a state event (the
  // two-node latest-state queue, sent in the late phase) or as a request.
  // Offline each behaves as the plain character's operation. replay: the
  // call replays a peer's command, nothing is sent.
  //
  // Source gate: in a session, not a replay, a participating sync source.
  // Replica gate: the same with the enemy not the source.
  bool passesSourceGate(bool replay) const;
  bool passesReplicaGate(bool replay) const;
  // A sync target, or script flag 26 is clear.
  bool passesFlag26Gate() const;
  // Builds state event {kind, 0, u16 length + 4, data} as a command 4 into
  // the latest-state queue; a full queue completes and drops its oldest
  // node first. The build's code (0 built); a failed build leaves the queue as it was.
  uint8_t pushEnemyStateEvent(uint8_t kind, const uint8_t* data, uint32_t length);
  // Sends request id/mode with the payload record (its own header) and the
  // command's arguments now; true when the manager took it.
  bool sendEnemyRequest(uint8_t id, uint8_t mode, const uint8_t* record, const CmCmdArgTag& args);
  // The peers' event-13 record {event word, partner key and placement id
  // (both 0 without a partner), position, facing} into the state queue.
  uint8_t sendEnemyStateEvent13(uint32_t eventWord, const CChrBase* partner);
  // Queues hit event kind 1 {hit word, key, placement id, skill id, flag}
  // into the hit queue: key and placement of the attack object's owner
  // when there is one, else of the attacker. False when neither is given.
  bool buildEnemyHitEvent(uint64_t hitWord, const CChrBase* attacker, const CChrBase* objectOwner, uint16_t skillId,
                          bool flag);

  // Holy charge: admission (0 yes, 1 no), start, state (2 on a replica),
  // the source's notice of its current charge.
  using CChrBase::canHolyCharge;
  using CChrBase::getHolyChargeState;
  using CChrBase::startHolyCharge;
  int32_t canHolyCharge(int32_t index, int32_t origin) override;
  bool startHolyChargeSynced(int32_t index, int32_t value1, int32_t value2, bool replay);
  void startHolyCharge(int32_t value, int32_t startValue, int32_t flag, int32_t origin) override {
    startHolyChargeSynced(value, startValue, flag, origin != 0);
  }
  int32_t getHolyChargeState(int32_t origin) override;
  void notifyHolyCharge();
  // A hit reaction: a participating replica asks the source (62/1) and
  // answers false; an enemy nobody simulates tells the peers (62/0) unless
  // script flag 26 is set. The local request needs a live attacker.
  bool requestAttackedState(const CAttackedStateMachine::Request& request) override;
  // Waits (bounded) while the matching layer is busy, then: a replica takes
  // the received down value once; anyone else reports the defeat (30/1)
  // once until the state-change notice clears the sent flag.
  void resetBattleState() override;
  // A replica of a sync target queues the skills its peers must know of.
  void setSkillActionValue(uint16_t skillId) override;
  // Attack events: the effect record (kind 1), a posture (2), a move (3),
  // the end of a wait (4). The answer is 0 sent (or nothing to send), 18 refused.
  uint8_t sendAttackEffectEvent(const uint8_t* record, uint32_t length);
  uint8_t sendPostureEvent(uint8_t index, bool b, bool c);
  uint8_t sendMoveEvent(uint8_t index, const float4& target, const float* objectAngle);
  uint8_t sendWaitEndEvent(uint8_t index);
  // Buff events built by the buff holder: the source's list event (kind 7)
  // and a buff source's event about chr (kind 5 on the local party's side, else 4).
  bool sendBuffListEvent(const uint8_t* event, uint32_t length);
  bool sendBuffSourceEvent(const CChrBase* chr, const uint8_t* event, uint32_t length);
  // An event request of the enemy (slot 1 kind 5, slot 2 kind 6, else 1)
  // and an event scene it starts (0 started, 1 not now, 7 refused on a
  // replica, 18 refused by the event system).
  bool requestEventSynced(int32_t chapter, int32_t number, int32_t slotIndex, bool replay);
  uint8_t startEventScene(int32_t chapter, int32_t number, bool replay);
  // A skill use: a participating replica answers false without acting.
  bool useSkillSynced(uint16_t skillId, uint8_t targetSlot, bool replay);
  // Hate-link refreshes (second: the second kind), values and positions.
  void refreshHateLinksSynced(bool second, const float4& at, float angle, int32_t value, bool replay);
  void sendHateValueEvent(float value, uint8_t slotAnswer);
  void sendHatePositionEvent(const float4& at, uint8_t slotAnswer);
  // The controller's plan notice (a, AI kind): the source tells the peers
  // the AI kind (84/1), then the controller resets its plan.
  void notifyAiKind(uint8_t a, uint8_t kind);
  // Target chosen (23/1) and released (24/1) on the source.
  bool sendTargetEvent(uint32_t targetKey, uint32_t targetPlacement);
  bool sendTargetReleaseEvent();
  // The attacked state ends (the source tells the peers) and its pending end.
  void endAttackedStateSynced();
  void sendAttackedEndPending();
  // The main state changed: the defeat may be reported again unless value is 7.
  int32_t onStateChangeNotice(int32_t value);
  // A hit report: base with replay set; a reported hit (bit 1) the peers
  // must know of goes into the hit queue. The base's answer.
  uint32_t reportHitSynced(uint64_t hitWord, CChrBase* attacker, const CChrBase* objectOwner, uint16_t skillId,
                           bool flag, bool replay);
  // Gains: mode 2 during an attacked state above 5 answers that state and
  // adds nothing; a replica's mode-0 gain is also kept for the source.
  int32_t addPendingGainSynced(int32_t amount, bool show, int32_t mode);
  void reportPendingGainSynced(bool force);
  // The position the peers should see: state event 21 (unless script flag
  // 26 is set, 0); the build's code.
  int32_t stagePositionSync() override;
  void onBulletEnded(int32_t index, int32_t value, int32_t origin) override;
  // Slot-free finishing-arts answers and the interaction check.
  bool isFinishArtsAgreed();
  bool isFinishArtsAgreedWaiting(bool wait);
  bool isFinishArtsFree() const;
  bool canInteractSynced(bool base) const;
  void setSecondHitSource(CChrBase* chr) override { secondHitSourceHandle = chr != nullptr ? chr->selfHandle : ChrHandle{}; }

  // The matching layer's busy state (null: never busy); resetBattleState
  // waits in 1 ms sleeps at most kMatchingWaitLimit times.
  static constexpr int32_t kMatchingWaitLimit = 50;
  static bool (*matchingBusy)();
  // The base answers of operations whose plain-character form lives
  // elsewhere: the hit report (its result bits) and the hate-link refresh.
  uint32_t (*hitReportBase)(CChrEnemyCm& enemy, uint64_t hitWord, CChrBase* attacker, bool replay) = nullptr;
  void (*hateLinkRefresh)(CChrEnemyCm& enemy, bool second, const float4& at, float angle, int32_t value) = nullptr;
  // The handle setSecondHitSource fills; the event request slot's busy
  // flag; the attacked state's end-pending byte; the event's character.
  ChrHandle secondHitSourceHandle;
  bool eventRequestArmed = false;
  uint8_t attackedEndPending = 0;
  uint16_t eventCharaId = 0;
  // Skill-action entries 73 and 74 of the current skill set for a skill
  // id and its skill type (null: 0, no type).
  int32_t (*skillSetEntry)(const CChrEnemyCm& enemy, uint16_t skillId, int32_t entry) = nullptr;
  int32_t (*skillTypeOf)(uint16_t skillId) = nullptr;
  // The character of the enemy's event (slot 39), null for none.
  CChrBase* eventPartner = nullptr;

  // ---- Inputs other parts of the game fill in
  // Applies one received command node (the enemy command object's receipt
  // unless replaced): a result with low bits 1 or 26 keeps the node for the
  // next frame. Null: every node completes.
  uint8_t (*receivedCmdApplier)(CChrEnemyCm& enemy, CCmCmdNode* node) = &runEnemyCmCmd;
  // Writes the enemy's periodic hate entries (at most capacity bytes) and
  // its next list marker; the bytes written. Null: no list is sent.
  uint32_t (*hateEntryCollector)(CChrEnemyCm& enemy, uint8_t* out, uint32_t capacity, uint8_t* marker) = nullptr;
  // The collision test between two points (true: the way is clear). Null:
  // only the distances decide needsWarp.
  bool (*collisionTest)(const CChrEnemyCm& enemy, const float4& from, const float4& to) = nullptr;
  // The move and turn speeds the last move and turn steps kept.
  float lastStepMoveSpeed = 0.0f;
  float lastStepTurnSpeed = 0.0f;
  // The displacement the collision phases gave this frame.
  float collisionDisplacement = 0.0f;
  // The value addPendingGain fills up to its cap (published truncated).
  float pendingValue = 0.0f;
  // The move step's motion request value and the controller model's form letter.
  int16_t moveMotionRequest = 0;
  uint8_t modelFormLetter = 0;
  // Bits 3-6: aiming, stance, skill charge and bullet knock-off statuses held.
  uint8_t heldStatusBits = 0;
  // The holy charge's level (high four bits) and index (low four bits).
  uint8_t holyChargeByte = 0;
  // Held by a gimmick; the current skill forbids warps; the down byte.
  bool heldByGimmick = false;
  bool skillForbidsWarp = false;
  uint8_t downByte = 0;
  // What the enemy asked of the services that answer later: the move motion
  // requested, holy-charge cancels, defeats, hit flashes and sends tried.
  int32_t requestedMoveMotion = -1;
  int32_t holyChargeCancels = 0;
  int32_t defeats = 0;
  int32_t hitFlashes = 0;
  int32_t sendsTried = 0;

  // ---- State
  // The spread number of the frame slices: the spread id modulo 32.
  int32_t spreadNumber() const { return static_cast<int32_t>(spreadId % 32u); }
  const EnemySyncRecord& receivedRecord() const { return m_received; }
  EnemySyncRecord& receivedRecord() { return m_received; }
  const EnemyReceivedState& decodedState() const { return m_decoded; }
  const DamageReport& damageReport() const { return m_damage; }
  int32_t pendingGain() const { return m_pendingGain; }
  // A gain a replica takes for the source: kept (summed within 32 bits)
  // until the periodic send hands it over.
  void keepGainForSource(int32_t amount);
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
  // Written by the enemy command object on a peer's defeat: the defeat flags
  // byte, the removal byte (cleared by the defeat); the wait a peer's order
  // starts (value and byte) and ends.
  uint8_t defeatFlags = 0;
  uint8_t removalByte = 0;
  uint8_t waitByte = 0;
  float waitValue = 0.0f;

private:
  bool isOwnerLive() const;
  bool isMainStatusNeutral() const;
  bool isMainStatusState3() const;
  // The owner's placement id while the owner is live, else the enemy's own.
  uint32_t syncPlacementId() const;
  uint8_t distanceToPlayerByte() const;
  void lookAhead(const EnemySyncRecord& record, float4& published) const;
  static float battleFrameStepOf();
  void runReceivedEnemyCmCmds();
  void receiveMarks(bool lock);
  void changeHpBy(int64_t delta);
  void rememberDirClass(const float4& target);
  void turnToward(float facing);
  float turnTargetYaw() const;
  bool sendCommand(uint8_t id, uint8_t mode, const uint8_t* record, uint32_t length, bool extraFlag);
  void sendStateEvent(uint8_t kind, const uint8_t* data, uint32_t length);
  void setReceivedBit(uint32_t offset, uint8_t bit, bool on);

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
