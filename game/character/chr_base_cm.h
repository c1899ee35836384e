// The synchronised character base: the class every character in co-op play
// derives from (the player and party characters, enemies, other players'
// characters). It holds no data of its own; it adds the operations through
// which the co-op layer reaches any character (who drives or mirrors it, the
// received appearance and equipment records, bullet ends, the command
// queues) and answers a few character operations the same way for all its
// subclasses. The defaults here are those of a character that nobody
// mirrors; the subclasses override what their role needs.
//
// Received records (all little-endian), applied by the character's owner
// thread (the co-op command thread between the character's jobs):
//   sub-kind 4, appearance byte: a 4-byte word whose first byte is the byte;
//   sub-kind 2, value list: 4-byte items {u16 value, u8 value index 0-6,
//     u8 appearance byte for indexes 0 and 1};
//   sub-kind 3, equipment record: appearance byte, 3 reserved, the 16-byte
//     value array, then 20-byte part entries;
//   sub-kind 1, equipment list: 20-byte part entries only;
//   sub-kind 5, appearance image: the 204 bytes writeAppearance writes.
// The value array holds the seven appearance values in the order of the
// graphic override fields (value i in field kAppearanceValueField[i]) and an
// eighth word carried unchanged. Every applier reads only inside the length
// it is given and ignores a record too short for its fixed part.
#pragma once

#include <cstdint>

#include "game/character/chr_base.h"

class CCmCmdNode;

// Fixed parts of the received records.
constexpr int32_t kAppearanceByteRecordSize = 4;
constexpr int32_t kAppearanceValueItemSize = 4;
constexpr int32_t kEquipmentRecordHeader = 20;
constexpr int32_t kAppearanceRecordHeader = 44;
// The compact list-0 record of writeBuffListRecord kind 3: 30 entries of 3 bytes.
constexpr int32_t kBuffListCompactSize = 90;
// Result of the co-op operations this character does not handle.
constexpr int32_t kCmResultNotHandled = 66;

class CChrBaseCm_ : public CChrBase {
public:
  CChrBaseCm_() = default;
  ~CChrBaseCm_() override = default;

  // ---- Character operations answered for every synchronised character
  bool isSynchronised() const override { return true; }
  // Driven by a remote peer: remote side and replica.
  bool isDrivenRemotely() const override { return isRemoteSide() && isSyncReplica(); }
  // Mirrored from a remote peer: remote side, not a replica.
  bool isMirroredRemotely() const override { return isRemoteSide() && !isSyncReplica(); }
  // A replica on the local party's side stands beside its target (or where
  // it is without one), facing it; false while its party-member entry is in
  // state 2. Every other character: true at once.
  bool placeAfterRevive() override;
  // The base model-set step, then the replica skill rule.
  void applyModelSetRequests() override;
  // A replica playing a skill action whose skill record has bit 0 of byte
  // 274 set gets bits 0-2 of its replica motion flags: true then.
  bool applyReplicaSkillFlag();

  // ---- The co-op block
  virtual bool isRemoteSide() const { return false; }
  // The current map's placement id (also written to out when given).
  virtual uint32_t getMapPlacementId(uint32_t* out) const;
  // Sub-kind 4: only a length of exactly 4 stores the byte and refreshes the models.
  virtual void applyAppearanceByte(const uint8_t* data, int32_t length);
  // Sub-kind 2: length / 4 items by value index: 0, 1 and 6 kept within
  // -1..9999, 2 and 3 within -3..9999 (range report outside), 4 and 5 as
  // they are; 0 and 1 also set the appearance byte; other indexes skipped.
  // Then refreshes the models.
  virtual void applyAppearanceValues(const uint8_t* items, int32_t length);
  // Sub-kind 3 (length 20 or more): appearance byte, value array, the
  // entries after them; models refreshed, buffs marked dirty and re-applied.
  virtual void applyEquipmentRecord(const uint8_t* record, int32_t length);
  // Sub-kind 5 (length 44 or more): the first 28 bytes of the appearance
  // record, the value array, the entries after them; models refreshed, buffs
  // marked dirty and re-applied.
  virtual void applyAppearanceRecord(const uint8_t* record, int32_t length);
  virtual int32_t applyHolySelect(const uint8_t* /*data*/, int32_t /*length*/) { return kCmResultNotHandled; }
  virtual int32_t stagePositionSync() { return kCmResultNotHandled; }
  // A bullet of this character ended on its owner's machine (origin 2):
  // value non-zero ends the local copy with it; value 0 bursts a copy still
  // in flight. Other origins do nothing.
  virtual void onBulletEnded(int32_t index, int32_t value, int32_t origin);
  virtual bool isSyncParticipating() const { return isSyncSource() || isSyncReplica(); }
  virtual bool isPublishedModeFour() const { return false; }
  virtual bool isPublishedMapFlag() const { return false; }
  virtual void applyBattleStateReset() {}
  virtual void onSyncHook282() {}
  virtual void onRemoteSkillKindA(bool /*on*/) {}
  virtual void onRemoteSkillKindB(bool /*on*/) {}
  virtual void onRemoteSkillCharge(bool /*on*/) {}
  virtual void onRemoteBulletKnockOff(bool /*on*/) {}
  virtual void onSyncHook287(bool /*on*/) {}
  virtual void onSyncHook288(bool /*on*/) {}
  virtual void onSyncHook289(bool /*on*/) {}
  virtual void onSyncHook290(const float4& /*position*/, float /*facing*/, bool /*on*/) {}
  virtual bool pushReceivedCmCmd(CCmCmdNode* /*node*/) { return false; }
  virtual CCmCmdNode* runReceivedCmCmd(CCmCmdNode* /*node*/) { return nullptr; }
  virtual CCmCmdNode* getCmdQueueFront() { return nullptr; }
  virtual const CCmCmdNode* getCmdQueueFront() const { return nullptr; }
  virtual void popCmdQueue() {}
  virtual CCmCmdNode* getCmdQueueSlot() { return nullptr; }
  virtual bool hasQueuedCmd() const { return false; }

  // The charge level of holy art kind for this character: on the local
  // party's side the highest level 3, 2 of which its skill list holds a
  // skill, else 1; 3 for every other character.
  int32_t getHolyChargeLevel(int32_t kind, bool flag) const;
};

// Sub-kind 1: up to 8 entries of the list (length / 20). When an entry of
// slot 0 or 1 changes the item's category, or, while the slot's appearance
// value (4 for slot 0, 5 for slot 1, low 10 bits, 1023 none) is none, the
// item's model number, the models are refreshed after the entries; the buffs
// are always marked dirty and re-applied.
void applyEquipmentList(CChrBase& chr, const uint8_t* entries, int32_t length);

// Writes the 204-byte appearance image of a character with no look yet:
// bytes 0-7 0xFF, 8-27 0, the value array all 0xFF (every value -1) and
// eight prepared part entries. Answers 204.
int32_t writeEmptyAppearanceRecord(uint8_t* out);

// Serialises one list of chr's buff holder into out: kinds 1 and 2 are the
// holder's own records of lists 1 and 2; kind 3 writes, into 90 zero-filled
// bytes, {u16 buff id, kind & 0x0F} for each list-0 entry with time left
// whose buff kind is not 1. Answers the bytes written (0 for other kinds).
int32_t writeBuffListRecord(const CChrBase& chr, uint8_t* out, int32_t kind);
