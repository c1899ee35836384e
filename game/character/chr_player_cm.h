// The player's and the party's synchronised character. On the peer that
// drives it (the sync source: a player-input controller in a co-op session)
// it turns the character's state changes into co-op commands for the other
// members; on every peer it runs the commands that reach it through its
// received-command list.
//
// Queues (no lock: used from the character's own phase jobs):
//   command queue (8): nodes of queued (mode 2) requests, completed over
//     later frames by the send machine;
//   latest-state queue (1): the one staged state command (command 4) of this
//     frame, sent in the late phase;
//   hit-event queue (8): staged hit events (command 51), one sent per buff
//     window, the oldest lost when a ninth arrives.
// The received-command list is filled by the co-op command thread and the
// back job (pushReceivedCmCmd) while the character's phase-2 job runs it, so
// it carries a lock: pushes append under it; the run takes the nodes out
// under it, runs them unlocked and puts the ones still waiting back at the
// front under it.
#pragma once

#include <cstdint>

#include "game/character/chr_base_cm.h"
#include "game/character/chr_cm_cmd_obj.h"
#include "game/character/status/util_status.h"
#include "game/online/cm_cmd_node.h"
#include "game/online/cm_cmd_queue.h"
#include "game/online/cm_cmd_request.h"

class CChrBaseCm;

// The request machine of queued co-op commands: submits the front node of
// the owner's command queue, polls its state each frame until the looped-back
// copy marks it, then releases the node and pops the queue.
class CCmCmdSend final : public TUtilStatusLoop<StatusSet, ICmCmdAccessor>, public ICmCmdSendMachine {
public:
  int8_t getStateCount() const override { return 1; }
  bool step(ICmCmdAccessor& accessor) override;
  // Enters state 0 when idle and the owner's queue holds a node.
  void prepareStep(ICmCmdAccessor& accessor) override;
  bool isActive() const override { return TUtilStatusLoop::isActive(); }
  void run(ICmCmdAccessor& accessor) override { TUtilStatusLoop::run(accessor); }
};

// Replacements of the character command object (CChrCmCmdObj) that builds,
// sends and runs the character's co-op commands, for tests and benchmarks
// that record or time what the character asks of it. A null entry uses the
// command object.
struct ChrCmCmdObjHooks {
  // Runs one received command on chr; its result code.
  uint8_t (*run)(CChrBaseCm& chr, CCmCmdNode& node) = nullptr;
  // runCmCmdRequest with the character's command object; true when handed over.
  bool (*send)(CChrBaseCm& chr, const CmCmdRequest& request, const CmCmdArgTag& args) = nullptr;
  // Steps chr's send machine with a command object (the main update).
  void (*step)(CChrBaseCm& chr) = nullptr;
};

class CChrBaseCm : public CChrBaseCm_ {
public:
  static constexpr uint32_t kCmdQueueSize = 8;
  static constexpr uint32_t kHitQueueSize = 8;
  // Link states.
  static constexpr uint8_t kLinkNone = 0, kLinkRequested = 2, kLinkConfirmed = 3;
  // Owner index of a character no member owns.
  static constexpr int32_t kNoOwner = 255;
  // Byte of the parameter record that makes a character a networked one.
  static constexpr size_t kParamNetworkByte = 21;

  // Installs hooks; answers the previous ones.
  static ChrCmCmdObjHooks setCmCmdObjHooks(const ChrCmCmdObjHooks& hooks);
  static ChrCmCmdObjHooks cmCmdObjHooks();

  CChrBaseCm();
  // Releases the received nodes (home, under the list's lock), then the queues.
  ~CChrBaseCm() override;
  CChrBaseCm(const CChrBaseCm&) = delete;
  CChrBaseCm& operator=(const CChrBaseCm&) = delete;

  // ---- Who sends
  // A player-input controller in a co-op session.
  bool isSyncSource() const override;
  // The sync source, or the player's leader character.
  bool isSourceOrLeader() const;
  // 255 outside a session; else the key's owner byte for a character of the
  // chain controller or whose parameter record has its network byte set.
  int32_t getOwnerIndex() const override;

  // ---- Published member status (chr_member_status.h)
  // This machine's member index owning the character, with the shared state
  // present: a player-driven character publishes its full status (the next
  // sequence number, the flag bytes kept for slots 278/279) into bytes 0-75
  // of the member's entry; otherwise the player's leader character publishes
  // its short status into bytes 76-103. Under the session lock when lock is set.
  void publishSyncState(bool lock) override;
  // Slot 299: the 76-byte full status into out.
  virtual void writeMemberStatus(uint8_t* out) const;
  // Slot 298: the 28-byte short status into out.
  virtual void writeMemberStatusShort(uint8_t* out) const;
  // The low three bits of the last published mode byte are 4.
  bool isPublishedModeFour() const override;
  // Bit 0 of the last published byte 69 (the current map's flag).
  bool isPublishedMapFlag() const override;

  // ---- Frame steps
  // The send machine, then the base.
  void updateMain() override;
  // processReceivedCmds, then the base.
  void updateMove() override;
  // The base, then flushStagedState and syncBuffsPeriodically.
  void updateLate() override;

  // ---- Received commands
  // Moves node (from whatever list holds it) to the tail of the received
  // list under its lock; false for null.
  bool pushReceivedCmCmd(CCmCmdNode* node) override;
  // Runs one received command through the command object; null.
  CCmCmdNode* runReceivedCmCmd(CCmCmdNode* node) override;
  // The result code of running node (0 without a command object).
  uint8_t runReceivedCommand(CCmCmdNode& node);
  // Runs the received list. A command of another member runs through the
  // command object; waiting (low bits 1) or busy (26) keeps it for the next
  // frame. This machine's own command looped back only marks the front of
  // the command queue (command 4 sub-kind 19 of a source runs instead).
  // Every other node is released. False when the list was empty.
  bool processReceivedCmds();
  // The mark an own looped-back command gives the command queue's front:
  // different command ids 0, no payload after the character head 3, flag
  // byte 0x60 or more 5, flag top bits 2 gives 4, else 3.
  static uint8_t echoMark(const CCmCmdNode& front, const CCmCmdNode& echo);
  const CCmCmdList& receivedList() const { return m_received; }

  // ---- Command queue
  CCmCmdNode* getCmdQueueFront() override;
  const CCmCmdNode* getCmdQueueFront() const override;
  void popCmdQueue() override { m_cmdQueue.pop(); }
  // pushSlot of the command queue, null when it is full.
  CCmCmdNode* getCmdQueueSlot() override;
  bool hasQueuedCmd() const override { return !m_cmdQueue.isEmpty(); }

  // ---- Link state
  uint8_t linkState() const { return m_linkState; }
  void setLinkState(uint8_t state) { m_linkState = state; }
  // Link state 2 becomes 3; true.
  bool confirmLink();

  // ---- Sends
  // runCmCmdRequest with the character's command object (option 3); args
  // carries the values of the commands that take no payload record.
  bool sendCmCmd(const CmCmdRequest& request, const CmCmdArgTag& args = CmCmdArgTag{});
  // Steps the send machine with a fresh command object (the main update).
  void stepSendMachine();
  // Source only: command 75 mode 0, sub-kind 1, parameter kind, the 8 bytes.
  bool sendReactionRequest(uint64_t argument, uint8_t kind);

  // ---- Staged state and the late-phase flush
  // Stages a command-4 record {subKind, data} into the latest-state queue
  // (a record already there is dropped). False outside a session or when
  // the character is not the sync source.
  bool stageState(uint8_t subKind, const uint8_t* data, uint32_t length, bool extraFlag = false);
  // The staged action record (24 data bytes) of a skill use.
  bool stageActionState(uint16_t skillId, uint8_t value, uint8_t mark, uint8_t extra, uint8_t subKind);
  // Stages a hit event (kind 1): attack pair, the target (second, else
  // first), the skill id and the hit's flag. 10 without a target, 66
  // outside a session; 0 staged.
  uint8_t stageHitEvent(uint64_t attackPair, const CChrBase* first, const CChrBase* second, uint16_t skillId,
                        bool flag);
  // Sends what is staged (late phase).
  void flushStagedState();
  // The buff list of this window (late phase, after the flush), then one hit event.
  void syncBuffsPeriodically();
  // Sends the front hit event, if any, and pops it.
  void flushHitEvent();
  // Builds the data of the staged record node as sent: its sub-kind into
  // subKind, the data into out (at most 28 bytes); the data length, or -1
  // when nothing is sent for it.
  int32_t buildFlushRecord(const CCmCmdNode& node, uint8_t* subKind, uint8_t* out, bool* extraFlag) const;

  // ---- Overridden character operations
  // Commands the character runs on receipt replay what another member's
  // character did: while one runs, these operations send nothing.
  bool isReplaying() const { return m_replaying != 0; }
  // Requests state 0xFF00 of the calling status; on success a source stages
  // sub-kind 16.
  bool resetCallingStatus() override;
  // The base skill use (its option forced to 1); on success, in a session,
  // not a replay, source or leader: stages sub-kind 1, or 18 while the first
  // skill status runs the skill.
  bool useSkill(uint16_t skillId, uint8_t* playFlags, int32_t variant, int32_t paletteCode, uint8_t subState,
                uint16_t linkValue, int32_t option) override;
  // A step and a step toward a target: a source stages sub-kind 11 {u16
  // facing in whole degrees, the flags byte} or 12 {target as three halves,
  // the flags byte}.
  void sendCoopHookI(const CCmEnemyStepCmdTechStep& command) override;
  void sendCoopHookJ(const CCmEnemyStepCmdTechStepTarget& command) override;
  // 0 while the shared script byte 3 has bit 2 set; else stages sub-kind 21.
  int32_t stagePositionSync() override;
  // Writes the byte (4); source or leader: command 27 sub-kind 4, length 8.
  int32_t writeAppearanceHeader(uint8_t* buffer, uint8_t value) const override;
  // The 204-byte image; source or leader: command 27 sub-kind 5, length 208.
  int32_t writeAppearance(uint8_t* buffer) const override;
  // The value list of mask bits 0-6; when not empty, source or leader:
  // command 27 sub-kind 2, length 4 + 4n. Mask 0 writes and sends nothing.
  int32_t writeGraphicOverrides(uint8_t* buffer, uint32_t mask) const override;
  // The appearance-and-parts message; source or leader: command 27 sub-kind
  // 3, length 4 + 20 + 20n.
  int32_t writePartEntries(uint8_t* buffer, uint32_t mask) const override;
  // The part entries alone; when not empty, source or leader: command 27
  // sub-kind 1, length 4 + 20n.
  int32_t writePartEntriesOnly(uint8_t* buffer, uint32_t mask) const override;
  // The main state held (main status 7/8) counts as local for the local
  // player's character, and for a character of player input in a session or
  // while shared script work byte 44 has bit 0 set.
  bool isMainStateHeldLocal() const override;
  // A source asks the others first: command 82 as a queued request (mode 2)
  // with the seat state as its value; then the base sit request.
  int32_t requestSitState(int32_t seat) override;
  // In a session, source or leader: command 30 (empty), then the base.
  void resetBattleState() override;
  // In a session, origin 0, with a player-input controller or driven
  // remotely: command 83 mode 0 {index, value}, then the base rule.
  void onBulletEnded(int32_t index, int32_t value, int32_t origin) override;

  TCmCmdQueueFixed<kCmdQueueSize>& cmdQueue() { return m_cmdQueue; }
  TCmCmdQueueFixed<1>& stateQueue() { return m_stateQueue; }
  TCmCmdQueueFixed<kHitQueueSize>& hitQueue() { return m_hitQueue; }
  CCmCmdSend& sendMachine() { return m_send; }

private:
  // Takes the latest-state queue's slot (dropping a record staged earlier)
  // and writes the command-4 head and the record header of length data
  // bytes; the data area, or null outside a session or when too long.
  uint8_t* stageSlot(uint8_t subKind, uint32_t length, bool extraFlag);
  // Script work byte n as every member sees it: the host's copy on a guest.
  static uint8_t sharedScriptWorkByte(int32_t n);
  // Writes the 16-byte character head of command id into out.
  void writeChrHead(uint8_t* out, uint8_t id, uint8_t flags) const;

  CCmCmdSend m_send;
  TCmCmdQueueFixed<kCmdQueueSize> m_cmdQueue;
  TCmCmdQueueFixed<1> m_stateQueue;
  TCmCmdQueueFixed<kHitQueueSize> m_hitQueue;
  // Sends command 27 mode 4 with the record {subKind, 0, length, data}.
  bool sendChrRecord(uint8_t subKind, const uint8_t* data, uint32_t length) const;

  CmCmdListLock m_receivedLock;
  CCmCmdList m_received;
  uint8_t m_linkState = kLinkNone;
  uint8_t m_replaying = 0;
};
