// The fourteen character command kinds. Each kind is a row of four
// operations: the packer that turns the issuer's request into the node's
// argument bytes, the process step the manager runs until it finishes, and
// the two callbacks that say whether a pending command concerns a character
// or a character key.
//
// Codes (one byte): low three bits 1 pending, 0 done, 10 bad request or
// unsupported kind, 18 refused, 26 busy, 34 failed, 50 no memory for the
// payload, 58 no node or character, 66 no manager or world.
//
// Argument bytes: the 4-byte header (marker 1, kind, two zero bytes), then
//   kinds 2, 4, 5, 7, 8, 12: the character key (u32)
//   kind 6: key A, value, key B (u32 each)
//   kind 14: the length (u32), then the data
//   kind 1: 12 reserved bytes, then a copy of the creation record
//   kind 10: 12 reserved bytes, then a copy of the bullet creation record
// Kinds 1, 10 and 14 need a fluid node.
#pragma once

#include <cstdint>

#include "game/battle/util_handle.h"
#include "game/character/chr_cmd_create_info.h"

class CChrCmdNode;
class CChrManagerCm;

namespace ChrCmd {
constexpr uint8_t kDone = 0, kBadRequest = 10, kRefused = 18, kBusy = 26, kFailed = 34, kNoMemory = 50,
                  kNotFound = 58, kNoManager = 66;
// A code whose low three bits are 1: not yet, try later.
constexpr bool isPending(uint8_t code) { return (code & 7u) == 1; }
constexpr bool isSuccess(uint8_t code) { return (code & 7u) == 0; }
constexpr uint8_t kFirstKind = 1, kLastKind = 14, kKindCount = 15;
constexpr uint32_t kHeaderSize = 4;
constexpr uint32_t kReservedSize = 12;
} // namespace ChrCmd

// The issuer's command request. Only the fields of its kind are read.
struct ChrCmdDesc {
  static constexpr uint8_t kFlagFluid = 1u << 0;  // needs a fluid node
  static constexpr uint8_t kFlagDirect = 1u << 1; // a pool node, submitted at once
  static constexpr uint8_t kFlagKeep = 1u << 2;   // the node stays with the manager after a direct submission

  uint8_t kind = 0;
  uint8_t unused[2] = {};
  uint8_t flags = 0;
  // Kinds 2 and 4: the character (its key when the handle resolves, else
  // key); kinds 5, 7, 8, 12: key.
  ChrHandle handle;
  uint32_t key = 0;
  // Kind 6: handle A / key A (above), the party slot value, handle B / key B.
  uint32_t value = 0;
  ChrHandle handleB;
  uint32_t keyB = 0;
  // Kind 1.
  const CChrCreateInfo* createInfo = nullptr;
  // Kind 10: the bullet creation record (copied as bytes).
  const void* bulletRecord = nullptr;
  uint32_t bulletRecordSize = 0;
  // Kind 14.
  const void* data = nullptr;
  uint32_t dataLength = 0;
};

// One kind's row; null members mean the shared unsupported-kind answers (10, false).
struct ChrCmdKindRow {
  uint8_t (*pack)(CChrCmdNode& node, const ChrCmdDesc& request) = nullptr;
  uint8_t (*process)(CChrCmdNode& node) = nullptr;
  bool (*concernsHandle)(const CChrCmdNode& node, const ChrHandle& handle) = nullptr;
  bool (*concernsKey)(const CChrCmdNode& node, uint32_t key) = nullptr;
};

// The row of a kind (0-14); kinds outside answer the unsupported row.
const ChrCmdKindRow& chrCmdKindRow(uint32_t kind);
// Replaces a kind's row (tests); answers the previous one.
ChrCmdKindRow setChrCmdKindRow(uint32_t kind, const ChrCmdKindRow& row);

// The row operations over a node's arguments: 10 / false when the node has
// none or their kind is outside 1-14.
uint8_t packChrCmd(CChrCmdNode& node, const ChrCmdDesc& request);
uint8_t processChrCmd(CChrCmdNode& node);
bool chrCmdConcernsHandle(const CChrCmdNode& node, const ChrHandle& handle);
bool chrCmdConcernsKey(const CChrCmdNode& node, uint32_t key);

// Key equality of the commands: same chara id, owner peer and bit 14.
constexpr bool isChrCmdKeyEqual(uint32_t a, uint32_t b) { return ((a ^ b) & 0xFFFF40FFu) == 0; }

// What the kinds reach outside the character manager. The operated-character
// change, the player creation and the party steps are installed by their
// owners; until then recorders stand in (they count calls and answer success).
struct ChrCmdLinks {
  // The world's character manager (null: none).
  CChrManagerCm* (*worldChrManager)() = nullptr;
  // Kind 4: the operated-character change; its code.
  uint8_t (*changeOperated)(CChrManagerCm& manager, const ChrHandle& chr) = nullptr;
  // Kind 5: creates the player character for the key.
  void (*createPlayer)(CChrManagerCm& manager, uint32_t key) = nullptr;
  // Kind 6: the game state's party entry of a chara id; the party-member
  // command for a slot (true when it was issued).
  void (*setPartyEntry)(uint16_t charaId) = nullptr;
  bool (*partyMemberCommand)(uint32_t slot, int32_t flag) = nullptr;
};
void setChrCmdLinks(const ChrCmdLinks& links);
// The links in use, recorders filled in for the null steps.
const ChrCmdLinks& chrCmdLinks();

// What the recorders saw.
struct ChrCmdLinkRecord {
  int32_t operatedChanges = 0;
  uint32_t lastOperatedKey = 0;
  int32_t playerCreations = 0;
  uint32_t lastPlayerKey = 0;
  int32_t partyEntries = 0;
  uint16_t lastPartyEntry = 0;
  int32_t partyCommands = 0;
  uint32_t lastPartySlot = 0;
};
ChrCmdLinkRecord& chrCmdLinkRecord();
