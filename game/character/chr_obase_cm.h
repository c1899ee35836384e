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
  // Only while drawing is allowed: the remapped voice, skipped when chance is
  // 0 or more and a roll of 1-100 lands above it; played at the character.
  void playVoice(int32_t voice, float chance) override;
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
  // Runs the nodes of list; defer moves command-75 kinds 6-11 to the deferred list.
  void runList(CCmCmdList& list, int32_t step, bool defer);
  static bool isDeferredCommand(const CCmCmdNode& node);
  uint8_t applyCmCmd(CCmCmdNode& node);

  CmCmdListLock m_receivedLock;
  CmCmdListLock m_deferredLock;
  CCmCmdList m_received;
  CCmCmdList m_deferred;
};
