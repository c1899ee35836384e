// The co-op command objects of synchronised characters: CChrCmCmdObj for the
// player's, the party's and other members' characters, CEnemyCmCmdObj for
// synchronised enemies. An object lives on the stack of the operation that
// sends: it acquires a node (the owner's queue for queued requests, else a
// pool node of the command manager), builds the command's packet into it and
// hands it to the manager. The same objects execute the commands peers send
// about their owner, from the owner's received list or, for the owner's own
// queued command, locally.
//
// Packet: the 16-byte character head (CmCmdChrHead: command id, flag byte,
// sender = the owner's owner index, serial 0xFFFF, the owner's key and
// placement id), then the body. Half = half-precision float bits; facing =
// signed whole degrees; position = three halves.
//
//   id  size            body (offsets in the packet)
//    3  28              12-byte damage report at 16 (enemy)
//    4  16 + step       action step record at 16
//   17  16              none (enemy)
//   22  20 + 20 n       count at 16, hate entries at 20 (enemy)
//   23  24              target key at 16, placement at 20 (enemy)
//   24  16              none (enemy)
//   25  24              half height at 16, half value at 18, option bits 1-3 at 20
//   26  24              target key at 16, value at 20
//   27  16 + record     appearance or equipment record at 16
//   30  28              values at 16 and 20, byte at 24, option byte at 25
//   42  20              value at 16
//   51  16 + param      hit event at 16 (its parameter byte is its length, 0: the length word)
//   56  24 + text       number at 16, addressee at 20, text at 24 (4-100 bytes)
//   62  16 + param      order record at 16 (its parameter byte is its length)
//   69  16 + record     buff event at 16
//   75  16 + record     value record {1, kind, length, data} at 16
//   81, 82  28          position at 16, facing at 22, value at 24
//   83  20              value at 16; a 6-bit value in the key's flag bits 0-5
//   84  20              kind byte at 16 (enemy)
//
// Received packets are outside input: every field is checked to lie inside
// the node before it is read; a record whose length field is below 4 or
// reaches past the node, or a missing field, answers 10 (the node is dropped).
//
// Result codes are those of cm_cmd_request.h, plus 2 (skipped: chat
// restricted, an enemy not taking part in sync) and 120 (still waiting).
#pragma once

#include <cstdint>

#include "game/online/cm_cmd_request.h"

class CCmCmdNode;
class CChrBase;
class CChrBaseCm_;
class CChrEnemyCm;
class CChrObaseCm;

constexpr uint8_t kCmResultSkipped = 2;
constexpr uint8_t kCmResultAgeWaiting = 120;
constexpr int16_t kCmNodeAgeLimit = 120;
constexpr uint32_t kChatTextMax = 99;
// Numbers 32-63 of command 56 name a fixed phrase: message 518789 + number.
constexpr uint32_t kChatPhraseFirst = 32, kChatPhraseLast = 63;
constexpr int32_t kChatPhraseMessageBase = 518789;
// Buff events of command 69 are handed over in a zero-filled buffer of this size.
constexpr int32_t kBuffEventSize = 120;
constexpr int32_t kBuffEventShortSize = 90;

// What a request carries beside its id, mode and payload record.
struct CmCmdArgTag {
  float fvalue = 0.0f;        // 25: the value sent as a half
  uint32_t value = 0;         // 26, 42, 81, 82, 83 (16 bits), 30 (at 16), 56 (number)
  uint32_t value2 = 0;        // 30 (at 20)
  uint8_t byteValue = 0;      // 30 (at 24), 83 (6-bit value), 84 (kind)
  uint8_t options[3] = {};    // 25: bits 1-3 of byte 20
  bool optionA = false;       // 30
  bool optionB = false;       // 30
  uint32_t targetKey = 0;     // 23, 26
  uint32_t targetPlacement = 0;
  int32_t addressee = -1;     // 56: -1 all, 0-3 a member, else a target tag
  const char* text = nullptr; // 56: own text (null: a fixed phrase or message number)
  uint32_t textLength = 0;
  uint32_t memberMask = 0;    // 75 in mode 2
  const uint8_t* data = nullptr; // 3: damage report, 22: hate entries
  uint32_t dataLength = 0;
};

// ---- Command objects

// The accessor operations both objects share over their owner's command
// queue (a player's or party character's queue, the enemy's command queue).
template <class Owner>
class TCmCmdSendObjBase : public ICmCmdAccessor {
public:
  explicit TCmCmdSendObjBase(Owner& owner) : m_owner(&owner) {}
  TCmCmdSendObjBase(Owner& owner, const CmCmdArgTag& args) : args(args), m_owner(&owner) {}

  // The owner's queue holds a node.
  bool hasCurrentNode() const override { return currentNode() != nullptr; }
  // With a node: sends it through the manager (0, 18 refused, 66 without a
  // manager). Without: sends the owner's current node (0, 1 while it is
  // still queued, else 18; 58 without a current node).
  uint8_t submitNode(CCmCmdNode* node, uint8_t option) override;
  // Ages the current node: 120 while below 121 steps in a session; beyond
  // that, and always outside one, the node times out (state 5).
  uint8_t checkWait() override;
  // The current node's state: 1, 2 -> 1; 3 -> 0; 4 -> 26; 5 -> 34; 58 without one.
  uint8_t getNodeResult() override;
  // Executes the owner's current node locally (not as a received command)
  // and answers its code; 58 without one.
  uint8_t checkNode() override;
  // Completes the current node (reset and home) and pops the owner's queue.
  void releaseNode() override;

  // Runs one command about the owner. fromReceivedList: the node came from
  // a peer (or is this machine's looped-back copy, which only completes the
  // front of the owner's queue).
  virtual uint8_t execute(CCmCmdNode& node, bool fromReceivedList) = 0;

  CmCmdArgTag args;

protected:
  // The front node of the owner's queue, null when it is empty.
  CCmCmdNode* currentNode() const;
  void popCurrent();
  Owner* m_owner;
};

class CChrCmCmdObj final : public TCmCmdSendObjBase<CChrBaseCm_> {
public:
  using TCmCmdSendObjBase::TCmCmdSendObjBase;

  // Mode 2: the owner's queue slot (owner slot 296); 3, 4: a fluid node of the
  // manager; others a fixed one; null without a manager.
  CCmCmdNode* acquireNode(const CmCmdRequest& request) override;
  uint8_t createCommand(CCmCmdNode* node, const CmCmdRequest& request) override { return buildChrCommand(node, request); }
  uint8_t buildChrCommand(CCmCmdNode* node, const CmCmdRequest& request);
  uint8_t execute(CCmCmdNode& node, bool fromReceivedList) override;

private:
  uint8_t executeStep(const uint8_t* packet, uint32_t size);
};

class CEnemyCmCmdObj final : public TCmCmdSendObjBase<CChrEnemyCm> {
public:
  using TCmCmdSendObjBase::TCmCmdSendObjBase;

  // Mode 2: the enemy queue's pushSlot unless it is full; others as for characters.
  CCmCmdNode* acquireNode(const CmCmdRequest& request) override;
  uint8_t createCommand(CCmCmdNode* node, const CmCmdRequest& request) override { return buildEnemyCommand(node, request); }
  uint8_t buildEnemyCommand(CCmCmdNode* node, const CmCmdRequest& request);
  uint8_t execute(CCmCmdNode& node, bool fromReceivedList) override;

private:
  uint8_t executeStep(const uint8_t* packet, uint32_t size);
  uint8_t defeat(const uint8_t* packet);
};

// ---- Received-list entry points (the appliers the character classes install)

// Executes a received node about chr (a synchronised character: enemies go
// to CEnemyCmCmdObj, every other one to CChrCmCmdObj).
uint8_t runChrCmCmd(CChrBase& chr, CCmCmdNode& node);
uint8_t runEnemyCmCmd(CChrEnemyCm& enemy, CCmCmdNode* node);
// The received-command applier of other members' characters.
uint8_t runObaseCmCmd(CChrObaseCm& chr, CCmCmdNode& node);

// ---- Dispatch-stage checks

// Command 26: 1 when the target exists, is synchronised and its isSyncPending
// answers 1 (its onSyncHook282 then runs); else 0. Command 82: checkSeatDispatch.
// Any other id, or a node without a packet: 1.
int32_t checkChrDispatch(CChrBase& chr, CCmCmdNode& node);
// Command 82: 1 on the current map when the seat service accepts the value
// for chr; on another map when no other member's character on that
// placement holds the seat value and chr's seat check answers bits 0-2
// clear; else 3.
int32_t checkSeatDispatch(CChrBase& chr, CCmCmdNode& node);

// ---- Packet pieces shared with the senders

// The flag byte of rule R (0x81; 0x21 for mode 2), RB (route class 4, 1 for
// mode 2; bit 0 for modes 1, 2, 4), RB3 (RB, and bit 3 when bit 0) and S (0x81).
uint8_t cmFlagR(uint8_t mode);
uint8_t cmFlagRB(uint8_t mode);
uint8_t cmFlagRB3(uint8_t mode);
// A key whose flag byte bits 0-5 carry value's low 6 bits.
uint32_t cmKeyWithValue(uint32_t key, uint8_t value);
