// A character of another co-op member as this peer sees it: the character
// that member operates (driven by the other-player controller, kind 8) or
// that member's partner. The member's own peer simulates both; this peer
// follows what the member sends and publishes.
//
// Received co-op commands arrive through pushReceivedCmCmd from the co-op
// command thread (under the received list's lock) and run in the character's
// phase-2 step (runReceivedCmCmdsA, from updateMove); command 75 with a
// sub-record kind of 6-11 waits in the deferred list for the character
// manager's post-update (runReceivedCmCmdsB). A command still pending is
// tried again next frame until it is older than 120 frame steps.
//
// Received positions are outside input: unpackHalf3 hands back what the
// halves carry, infinities and NaN included; its callers test the lanes.
#pragma once

#include <cstdint>

#include "game/character/chr_base_cm.h"
#include "game/online/cm_cmd_node.h"
#include "game/online/cm_utils.h"
#include "game/online/net_matching.h"

// The ladders and seats of the map that a published gimmick index names. An
// index is looked up with its bound; an unknown index is refused.
struct ObaseGimmickTable {
  static constexpr int32_t kMax = 64;
  struct Ladder {
    float baseHeight = 0.0f;
    float length = 0.0f;
    uint8_t topWhenFlat = 0;  // grip 1 (else 0) for a length that is not positive
    uint8_t used = 0;
  };
  struct Seat {
    uint32_t holder = 0;  // key of the character sitting, 0 free
    uint8_t used = 0;
  };
  Ladder ladders[kMax];
  Seat seats[kMax];

  const Ladder* findLadder(int32_t index) const;
  // The seat for the character with key; false for an unknown or taken seat.
  bool takeSeat(int32_t index, uint32_t key);
  void releaseSeat(int32_t index, uint32_t key);
};
ObaseGimmickTable& obaseGimmicks();

// The world's target gauges as other members' characters register them:
// a character key and the target word its member published.
struct ChrTargetGauges {
  static constexpr int32_t kMax = 16;
  struct Entry {
    uint32_t key = 0;
    uint16_t word = 0;
    uint8_t used = 0;
  };
  Entry entries[kMax];

  // Stores (or updates) key's entry; false when every entry is taken.
  bool registerTarget(uint32_t key, uint16_t word);
  // Clears the entries pred accepts.
  template <class Pred>
  void removeIf(Pred pred) {
    for (Entry& e : entries)
      if (e.used != 0 && pred(e))
        e = Entry{};
  }
  const Entry* find(uint32_t key) const;
};
ChrTargetGauges& chrTargetGauges();

class CChrObaseCm : public CChrBaseCm_ {
public:
  static constexpr int16_t kPendingAgeLimit = 120;
  static constexpr int16_t kAgeMax = 32767;
  // Command 75 carries a sub-record {1, kind, u16 length} after the character
  // head; kinds 6-11 run in the post-update.
  static constexpr uint8_t kCmdSubRecord = 75;
  static constexpr uint32_t kSubRecordKindOffset = sizeof(CmCmdChrHead) + 1;
  static constexpr uint8_t kDeferredKindFirst = 6, kDeferredKindLast = 11;
  static constexpr uint32_t kOperatedBlockSize = 76, kPartnerBlockSize = 28;
  // Operated-state byte 68 bit 7: the member hides the character.
  static constexpr uint32_t kOperatedHiddenByte = 68;
  static constexpr uint8_t kHiddenBit = 0x80;
  // Warp bits of the two blocks, set when a profile is adopted.
  static constexpr uint32_t kOperatedWarpByte = 64, kPartnerWarpByte = 20;
  static constexpr uint8_t kWarpBit = 0x04;
  // Bytes of the operated block the other-player controller follows.
  static constexpr uint32_t kReceivedFacingByte = 6, kReceivedLadderByte = 56, kReceivedLadderValueByte = 58,
                            kReceivedFlagsByte = 67, kReceivedFlags2Byte = 68;
  static constexpr uint8_t kNoDownValue = 255;
  static constexpr int32_t kAdoptFadePreset = 12;
  // The code a command in progress answers besides the pending codes.
  static constexpr uint8_t kBusy = 26;

  // What applies one received command to the character and answers its code
  // (low three bits 1: pending). The character command object's receipt
  // (runObaseCmCmd) unless replaced; null: every command is done at once.
  using CmCmdApplier = uint8_t (*)(CChrObaseCm& chr, CCmCmdNode& node);
  static CmCmdApplier setCmCmdApplier(CmCmdApplier applier);

  CChrObaseCm();
  // Releases the nodes still held in the two lists.
  ~CChrObaseCm() override;
  CChrObaseCm(const CChrObaseCm&) = delete;
  CChrObaseCm& operator=(const CChrObaseCm&) = delete;

  // ---- Which character it is
  // Another member's character is always on the remote side: departures
  // park the operated character and remove the partner.
  bool isRemoteSide() const override { return true; }
  // The member's operated character: its controller is the other-player controller.
  bool isSyncReplica() const override;
  // The placement id last received with the member's state.
  uint32_t getMapPlacementId(uint32_t* out) const override;
  // The movement state of the operated block: position halves (0-5),
  // facing (6), flags (byte 67), second flags (byte 68), ladder kind (56)
  // and its index (58).
  bool getReceivedMove(CChrReceivedMove* out) const override;

  // ---- Received commands
  // Moves node into the received list and starts its age at 0; false for null.
  bool pushReceivedCmCmd(CCmCmdNode* node) override;
  // Phase 2: runs the received list; step is this frame's frame steps.
  void runReceivedCmCmdsA(int32_t step);
  // Post-update: runs the deferred list; pending commands stay.
  void runReceivedCmCmdsB();
  const CCmCmdList& receivedList() const { return m_received; }
  const CCmCmdList& deferredList() const { return m_deferred; }

  // The received list, then the base movement step.
  void updateMove() override;

  // ---- Drawing, voice and sound
  // The drawing permission: false while a story event of the groups below
  // runs (group 30-39/60-69, 05_9000, 05_0400, 05_5050), while the screen
  // fade is set (state 1), or while the member hides the character.
  bool isDrawAllowed() const;
  bool isDrawable(bool strict) const override;
  // The voice ids and sound cues of the member's character in this peer's banks.
  static int32_t remapVoiceId(int32_t id);
  static int32_t remapSoundCueId(int32_t id);
  // Only while drawing is allowed: the remapped voice at volume, skipped
  // when chance is 0 or more and a roll of 1-100 lands above it (answering
  // the roll); played at the character (0).
  int32_t playVoice(int32_t voice, float volume, bool keep = false, int32_t chance = -1, int32_t unused = 0,
                    bool positioned = false, const float4* at = nullptr) override;
  void playSoundCue(int32_t id);

  // ---- Leader
  // {owner, 0, id}: for the operated character the partner's chara id of the
  // partner-state block, for the partner the operated character's chara id
  // (operated-state bytes 16-17); 0 when that id is 0.
  uint32_t getMemberLeaderKey() const;
  // The other character of the same member (COpcManager), or null.
  CChrBase* getMemberLeaderChr() const;

  // ---- Profile adoption and received state
  // Operated character: the owner's session member record (zero when
  // absent), the warp bit of the operated block and fade preset 12.
  void copyMemberProfileA();
  // Partner: the warp bit of the partner block and fade preset 12.
  void copyMemberProfileB();
  // A received buff event of kind 1-7 to the buff holder: 1, 2 -> A with the
  // kind, 3 -> D, 4, 5 -> B with the kind, 6 -> C, 7 -> E; others ignored.
  static void applyBuffEvent(CChrBase& chr, const uint8_t* event, int32_t kind, int32_t length);
  // The halves of a received position word: the one conversion of the co-op layer.
  static float4 unpackHalf3(uint64_t word) { return unpackHalf4(word); }

  // ---- Received member state (chr_obase_apply.cpp)
  // Condition bits of operated-state bytes 64-71.
  static constexpr uint64_t kCondNew = 1u << 1, kCondWarp = 1u << 2, kCondBattle = 1u << 3,
                            kCondGauge2 = 1u << 4, kCondKeepSit = 1u << 7, kCondKeepHolyCharge = 1u << 17,
                            kCondSuperArts = 1u << 22, kCondForcePlacement = 1u << 23;
  // Partner byte 20: new state, warp, second gauge mode.
  static constexpr uint8_t kPartnerNew = 0x02, kPartnerWarp = 0x04, kPartnerGauge2 = 0x10;
  // Where a character waits while its member is on another map.
  static constexpr float kParkX = 10000.0f;
  static constexpr int32_t kFadeOutPreset = 12, kFadeInPreset = 11;
  static constexpr uint32_t kPlacementNone = 0x4FFFFFFE, kPlacementNoOwner = 0x4FFFFFFD;
  // Slot 276: copies the owner member's entry into the two blocks (under the
  // session lock when lock is set); nothing without the co-op shared state.
  void receiveSyncState(bool lock) override;
  // Slot 277: the operated character or the partner follows its block.
  void applySyncState(bool force) override;
  // The ordered steps 1-20 for the operated character; the steps that ran
  // are recorded in appliedSteps (bit n: step n).
  void applyOperatedChrState(bool force);
  // The ordered steps 1-9 for the partner (recorded the same way).
  void applyPartyChrState(bool force);
  // Whether the character should warp rather than walk to position: false
  // outside its frame slice (5 bits, offset 0) or during a skill that
  // forbids it; true from a height difference of 3.0001 or a horizontal
  // squared distance of limit + 0.0001.
  bool needsWarpWithin(const float4& position, float limit) const;
  // The newest usable node of chr's trail (flag none of bits 1, 2, 5, 6, 7;
  // not the start of a segment), walked back four at a time while four
  // remain; null when none is usable.
  static const SR_SPOOR_NODE* findLastValidSpoor(const CChrBase& chr);
  // The controller's move speed; the run rate while the move status is in state 28.
  float getReplicaMoveSpeed() const;
  // Slot 280: HP 0 and no received down value.
  void applyBattleStateReset() override;
  // Slots 283-290 (operated character only): the held-status bits of the operated block.
  void onRemoteSkillKindA(bool on) override;
  void onRemoteSkillKindB(bool on) override;
  void onRemoteSkillCharge(bool on) override;
  void onRemoteBulletKnockOff(bool on) override;
  void onSyncHook287(bool on) override;
  void onSyncHook288(bool on) override;
  void onSyncHook289(bool on) override;
  void onSyncHook290(const float4& position, float facing, bool on) override;
  // The state kind of a block (bits 5-7 of its kind byte).
  uint8_t operatedStateKind() const { return CmMemberEntry::stateKind(operatedState.bytes[CmMemberEntry::kMode]); }
  uint8_t partnerStateKind() const { return CmMemberEntry::stateKind(partnerState.bytes[CmMemberEntry::kShortMode]); }
  uint64_t operatedCondition() const { return operatedState.read<uint64_t>(64); }

  // The display gauge of state kind 4 (value and its byte).
  uint16_t displayGauge = 0;
  uint8_t displayGaugeByte = 0;
  // The ladder grip taken from the published height (0..1).
  float ladderGrip = 0.0f;
  uint32_t appliedSteps = 0;
  uint32_t publishedPlacementId = kPlacementNone;
  // The member's record's placement id, read with the entry.
  uint32_t memberPlacementId = kPlacementNone;
  uint32_t previousPlacementId = kPlacementNone;
  uint32_t previousPublishedPlacementId = kPlacementNone;
  bool memberAway = false;

  CmByteRecord<kOperatedBlockSize> operatedState{};
  CmByteRecord<kPartnerBlockSize> partnerState{};
  // Decoded received state.
  float4 receivedPosition{};
  float receivedFacing = 0.0f;
  float receivedMoveSpeed = 0.0f;
  uint32_t receivedPlacementId = 0x4FFFFFFE;
  uint32_t pendingPlacementId = 0x4FFFFFFE;
  int32_t lastAppliedState = -1;
  int32_t receivedTargetIndex = -1;
  NetMatching::MemberInfo memberName{};
  uint8_t resyncPending = 0;
  uint8_t syncPendingValue = 0;
  uint8_t holdState = 0;
  uint8_t receivedDownValue = kNoDownValue;

private:
  uint32_t publishedPlacementOf(int32_t owner) const;
  // Step 9: the published target word to the target gauges.
  void applyTargetWord(uint16_t word);
  // Steps 19-20 of applyOperatedChrState.
  void finishOperatedState();
  // The published gimmick (kind 1 ladder, 3 seat) taken on a warp.
  void applyGimmick(uint8_t kind, int16_t index, bool positionUsable);
  // Step 16's held statuses: aiming, stance, skill charge follow the bits.
  void applyHeldStatuses();
  // Parks the character at (kParkX, 0, 0) without main status.
  void park();
  // Runs the nodes of list; defer moves command-75 kinds 6-11 to the deferred list.
  void runList(CCmCmdList& list, int32_t step, bool defer);
  static bool isDeferredCommand(const CCmCmdNode& node);
  uint8_t applyCmCmd(CCmCmdNode& node);

  CmCmdListLock m_receivedLock;
  CmCmdListLock m_deferredLock;
  CCmCmdList m_received;
  CCmCmdList m_deferred;
};
