// The party record and the per-character side, condition state and flags,
// with the availability tests menus, events and AI use.
//
// In co-op play the host's copy counts: a guest reads the host's party
// record, and for chara ids 2-99 a machine that is not authoritative reads
// the host's per-character entry (byte 2 condition state, byte 3 side, byte
// 4 flags) instead of its progress record. Everything runs on the game-main
// thread; character jobs only read.
#pragma once

#include <cstdint>

#include "game/character/chr_progress_data.h"

// The party record to read: the host's copy for a co-op guest, else the
// section's own; null when neither exists.
CHR_PARTY_DATA* getReadPartyData();

uint16_t getPartyOperatedChrId(const CHR_PARTY_DATA* party);
uint16_t getReadPartyOperatedChrId();
uint16_t getPartyMainSlotChrIdOf(const CHR_PARTY_DATA* party);
uint16_t getPartyMainSlotChrId();
uint16_t swapMainAndOperatedChrId(uint16_t charaId);
uint16_t getPartyMemberId(int32_t n);
// Script flag n as the party rules read it: the host's copy for a co-op
// guest without authority (when the copy exists), the local flags otherwise.
bool readScriptFlagShared(int32_t flag);
int32_t countPartyMembers();
int32_t getPartyMainSlot();
int32_t getPartyMemberIds(uint16_t* out, int32_t capacity);
int32_t getPartyOrder(uint16_t* out, int32_t capacity);
bool isPartyMember(uint16_t charaId);
int32_t getPartySlotOfChr(uint16_t charaId);
// Puts id into slot n (0 empties it); false for n of 7 or more, for an id
// already in the party or equal to the main chara id.
bool setPartyMember(uint16_t charaId, int32_t n);
bool addPartyMember(uint16_t charaId);
bool removePartyMember(uint16_t charaId);
void clearParty();
bool movePartyMainSlotToChr(uint16_t charaId);

// Called after a member slot changed: (old id, new id, slot).
using PartyChangeListener = void (*)(uint16_t oldId, uint16_t newId, int32_t slot);
bool addPartyChangeListener(PartyChangeListener listener);
void removePartyChangeListener(PartyChangeListener listener);

// The shared bytes of a character: the host entry's or the progress record's.
uint8_t* getChrConditionStateByte(uint16_t charaId);
uint8_t* getChrSideByte(uint16_t charaId, bool skipDummy);
uint8_t* getChrProgressFlags(uint16_t charaId);

int32_t getChrSide(uint16_t charaId, const CHR_PROGRESS_DATA* record = nullptr, bool skipDummy = false);
void setChrSide(uint16_t charaId, int32_t side);
int32_t getChrConditionState(uint16_t charaId);
void setChrConditionState(uint16_t charaId, int32_t state);
bool isChrAltNameFlagged(uint16_t charaId);
bool isChrSpecialListFlagSet(uint16_t charaId);

// Told when a character's condition state was set: (chara id).
using ConditionChangeNotice = void (*)(uint16_t charaId);
void setConditionChangeNotice(ConditionChangeNotice notice);

bool isChrAvailable(uint16_t charaId);
bool isChrRecruitable(uint16_t charaId);
bool isChrRecordRecruitable(const CHR_PROGRESS_DATA* record);
