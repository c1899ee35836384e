// The member-level character commands a member sends about itself: its
// character profiles (80), its partner's profile (55), raid synchronisation
// values (54) and character events for another member's character (69).
// Each send operation builds a ChrCommu::CCharaCmCmdObj on its stack and runs
// one request through runCmCmdRequest.
//
// Packets (sender = the local member index; ids 54, 55, 80 with flag byte
// 0x89: route class 4, reliable, large):
//
//   id  size        body
//   80  872         profile block A (184 bytes) at 8, profile block B (680) at 192
//   55  688         profile block B at 8
//   54  8 + record  raid sync record at 8: sub-kind 0 {u16 value} (length 6),
//                   1 {u8 value} (length 5), 2 {one byte per member 0-3} (length 8)
//   69  16 + record character head (key, placement), event record at 16;
//                   flag byte: route class 1 for mode 2 else 4, bit 0 for
//                   modes 1, 2, 4
//
// The event record of sendCharaEventToPeer is {9, 0, u16 16} and 12 data
// bytes: u32 value at 0, u16 effect id at 4, u16 at 6, u32 at 8 (the second
// 16-bit value, zero-extended).
//
// Status codes are those of cm_cmd_request.h: 0 sent, 18 not sent, 66 not in
// a session, 10 an id the builder does not know or a bad record, 50 or 58 no
// node.
#pragma once

#include <cstdint>

#include "game/character/chr_cm_cmd_route.h"
#include "game/character/chr_coop_identity.h"
#include "game/online/cm_cmd_accessor.h"
#include "game/online/net_matching.h"

namespace ChrCommu {

// Ids 54, 55 and 80 are those of the routing (kCmdRaidSync, kCmdPartnerData,
// kCmdMemberData).
constexpr uint8_t kCmdCharaEvent = 69;

constexpr uint8_t kMemberDataFlags = 0x89;
constexpr uint32_t kProfileASize = CCmShareData::kProfileASize;
constexpr uint32_t kProfileBSize = CCmShareData::kProfileBSize;
constexpr uint32_t kMemberProfileSize = 872;
constexpr uint32_t kMemberProfileBOffset = 192;
constexpr uint32_t kPartnerProfileSize = 688;
constexpr uint32_t kHeaderSize = 8;
constexpr uint32_t kChrHeadSize = 16;

// Raid sync sub-kinds and their record lengths.
constexpr uint8_t kRaidSyncValue = 0, kRaidSyncByte = 1, kRaidSyncMemberBytes = 2;
constexpr uint16_t kRaidSyncValueLength = 6, kRaidSyncByteLength = 5, kRaidSyncMemberBytesLength = 8;

// The character event of sendCharaEventToPeer.
constexpr uint8_t kCharaEventSubKind = 9;
constexpr uint16_t kCharaEventLength = 16;
constexpr uint32_t kCharaEventDataSize = 12;
// sendCharaEventToPeer's answer when the event was sent or needed no sending.
constexpr uint8_t kCharaEventHandled = 12;

// Both profile blocks of command 80, as the request's data.
struct CharaProfileBlocks {
  uint8_t a[kProfileASize];
  uint8_t b[kProfileBSize];
};

class CCharaCmCmdObj : public CCmCmdAccessor {
public:
  // The node the pools gave (null: none).
  CCmCmdNode* acquireNode(const CmCmdRequest& request) override;
  uint8_t submitNode(CCmCmdNode* node, uint8_t option) override;
  uint8_t createCommand(CCmCmdNode* node, const CmCmdRequest& request) override {
    return buildCharaCommand(node, request);
  }
  // Builds request into node. The request's data: 80 CharaProfileBlocks, 55
  // block B, 54 and 69 a CmCmdPayload record. 66 outside a session; 10 for
  // another id, no data, a record whose length is below 4 or does not fit
  // one packet, or an event of sub-kind 0; 50 (54, 69) or 58 (55, 80) when
  // the node cannot hold the packet.
  uint8_t buildCharaCommand(CCmCmdNode* node, const CmCmdRequest& request);
  // Runs request and answers its status code (0 when sent).
  uint8_t run(const CmCmdRequest& request);

  uint32_t targetCharaId = 0; // 69: the addressed character (a packed key or a chara id)
  uint32_t targetPlacement = kPlacementNone;

private:
  uint8_t buildCharaEventCommand(CCmCmdNode* node, const CmCmdRequest& request);

  bool m_gotNode = false;
  uint8_t m_built = kCmResultDone;
  uint8_t m_submitted = kCmResultRefused;
};

// The member's profile blocks, kept simple for now: the default block with
// the chara id at 0 (block A) or at 20 (block B).
void packCharaProfileBlockA(uint16_t charaId, uint8_t* block);
void packCharaProfileBlockB(uint16_t charaId, uint8_t* block);

// Command 80 in mode 4: block A of charaId, block B of partnerId. A partner id
// of 0 clears the partner half (bytes 76-103) of the local member entry under
// the session lock. When sent, both blocks become the local member's under
// its member lock.
uint8_t sendMemberCharacterData(uint16_t charaId, uint16_t partnerId);
// Command 55 in mode 4: block B of partnerId; the same clearing for 0; when
// sent, block B becomes the local member's under its member lock.
uint8_t sendPartnerData(uint16_t partnerId);
// Command 54 sub-kinds 0 and 1 in mode 1: whether the request ran.
bool sendRaidSyncValue(uint16_t value);
bool sendRaidSyncByte(uint8_t value);
// Command 54 sub-kind 2 in mode 0: the byte of every pair whose member is in
// the current member mask (offline: the cached mask) with a nonzero value;
// nothing is sent when none qualifies (false).
struct RaidSyncMemberByte {
  int32_t member;
  uint8_t value;
};
bool sendRaidSyncMemberBytes(const RaidSyncMemberByte* pairs, int32_t count);
// Fills record (12 bytes: value at 0, effectId at 4, a at 6, b at 8 as a
// 32-bit word) and sends it as command 69 sub-kind 9 in mode 3 to the
// character key names, when key is the character of a present other member.
// 12 when sent or not needed, 0 when the send failed.
uint8_t sendCharaEventToPeer(uint8_t* record, uint16_t effectId, uint16_t a, uint16_t b, uint32_t key,
                             uint32_t value);

// On a guest (not authoritative) in game-main modes 2 and 3: asks the
// arrangement manager to reset every slot holding the chara id the party
// operates (the party record to read); nothing for chara id 0.
void resetArrangedOperatedChr();

} // namespace ChrCommu
