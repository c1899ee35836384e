// The co-op layer as the rest of the game reads it: whether a session runs,
// which member this machine is, the members' masks and records, the session
// and member locks, and the shared state (CCmShareData) with its accessors.
// The session itself (matching, transport) is not made here: tests and tools
// install a session state (game/online/coop_host_copy.h); without one every
// query gives the offline answer.
#pragma once

#include <cstdint>
#include <cstring>

namespace NetMatching {
// A co-op session is established.
bool isInSession();
// This machine hosts the session.
bool isHost();
// This machine's state is authoritative: the host in a session; offline when
// the matching object's cached own index equals its cached host index.
bool isAuthority();
// The co-op matching thread exists and no stop was asked of it.
bool isMatchingThreadRunning();
// The co-op command handlers are registered (session start until release).
bool isCmReady();

// This machine's member index: the session's in a session, offline the
// matching object's cached own index (0 when negative).
int32_t getLocalIndex();
// The host's member index: 0 in a session, offline the cached host index (0 when negative).
int32_t getHostIndex();
// The session's connected members (this machine included); 0 offline.
uint32_t getMemberMask();
// The session's member mask in a session, else the matching object's cached mask.
uint32_t getSessionMemberMask();
// getSessionMemberMask without this machine's bit.
uint32_t getOtherMemberMask();
// The member mask without this machine's bit; 0 outside a session.
uint32_t getOtherMemberMaskOnline();
// A member index as an index among the other members (indices above this
// machine's count one less); -1 for this machine or outside 0-3.
int32_t toOtherIndex(int32_t index);
// The number of members in the session's mask (without this machine when
// includeSelf is false); 0 outside a session.
int32_t countMembers(bool includeSelf);

// The session's record of a member: platform name (at most 31 characters and
// its terminator) and a 32-bit value.
struct MemberInfo {
  char name[32];
  uint32_t value;
};
static_assert(sizeof(MemberInfo) == 36);
// Member index's record, or null outside a session, for an index outside 0-3
// or a member not in the mask.
const MemberInfo* getMemberInfo(int32_t index);
// The 64-bit join-order value of a member (0 when there is none).
uint64_t getMemberJoinOrder(int32_t index);

// The session data lock: the member entries of the shared state and the
// enemy sync tables. Recursive; isSessionLocked answers whether some thread
// holds it.
void lockSession();
void unlockSession();
bool isSessionLocked();
// The member-data lock of member 0-3 (other indices do nothing). A writer of
// any member's record takes that member's lock.
void lockMember(int32_t index);
void unlockMember(int32_t index);

// Holds the session lock for a scope (when take is set).
class SessionLockScope {
public:
  explicit SessionLockScope(bool take = true) : m_taken(take) {
    if (m_taken)
      lockSession();
  }
  ~SessionLockScope() {
    if (m_taken)
      unlockSession();
  }
  SessionLockScope(const SessionLockScope&) = delete;
  SessionLockScope& operator=(const SessionLockScope&) = delete;

private:
  bool m_taken;
};

// Holds member index's member-data lock for a scope.
class MemberLockScope {
public:
  explicit MemberLockScope(int32_t index) : m_index(index) { lockMember(index); }
  ~MemberLockScope() { unlockMember(m_index); }
  MemberLockScope(const MemberLockScope&) = delete;
  MemberLockScope& operator=(const MemberLockScope&) = delete;

private:
  int32_t m_index;
};
} // namespace NetMatching

// ---- Shared state -------------------------------------------------------------------

// A record kept as its transmitted bytes, read and written at offsets.
template <uint32_t N>
struct CmByteRecord {
  uint8_t bytes[N];

  template <class T>
  T read(uint32_t offset) const {
    T v;
    std::memcpy(&v, bytes + offset, sizeof v);
    return v;
  }
  template <class T>
  void write(uint32_t offset, T v) {
    std::memcpy(bytes + offset, &v, sizeof v);
  }
};

// A member entry: the member's published summary of its operated character
// (bytes 0-75) and of its partner (76-103). Read with the accessors below.
struct CmMemberEntry : CmByteRecord<104> {
  static constexpr uint32_t kSize = 104;
  static constexpr uint32_t kPlacement = 8;
  static constexpr uint32_t kCharaId = 16;
  static constexpr uint32_t kValue = 28;
  static constexpr uint32_t kHp = 36;
  static constexpr uint32_t kMaxHp = 44;
  static constexpr uint32_t kWord52 = 52;
  static constexpr uint32_t kWord54 = 54;
  static constexpr uint32_t kLeaveWord = 60;
  static constexpr uint32_t kCondition = 64;
  static constexpr uint32_t kState = 72;
  static constexpr uint32_t kPartnerWord = 76;
  static constexpr uint32_t kPartnerHp = 80;
  static constexpr uint32_t kPartnerMaxHp = 88;
  static constexpr uint32_t kPartnerState = 100;
  static constexpr uint64_t kJoined = 1;            // condition bit 0
  static constexpr uint32_t kStateNotUsable = 0xE000; // state bits 13-15

  // The full status of the operated character (bytes 0-75; all
  // little-endian, half = IEEE half float, bytes not listed are 0).
  static constexpr uint32_t kFullSize = 76;
  static constexpr uint32_t kPosition = 0;     // three halves
  static constexpr uint32_t kFacing = 6;       // i16 whole degrees
  static constexpr uint32_t kMoveSpeed = 12;   // half
  static constexpr uint32_t kMotionSpeed = 18; // half
  static constexpr uint32_t kMotionId = 20;    // u16
  static constexpr uint32_t kHumanBattle = 22; // u16 0 or 1
  static constexpr uint32_t kMotionFrame = 26; // i16
  static constexpr uint32_t kLevel = kValue;   // u16
  static constexpr uint32_t kSequence = 32;    // u32
  static constexpr uint32_t kModeData = 36;    // 20 bytes, by the mode byte
  static constexpr uint32_t kModeDataSize = 20;
  static constexpr uint32_t kSitPosition = 36;    // mode 0xA0: three floats
  static constexpr uint32_t kAttachPoint = 50;    // mode 0xC0: three halves
  static constexpr uint32_t kDownCountdown = 36;  // mode 0x80: u16 frames
  static constexpr uint32_t kDownReviveByte = 38; // mode 0x80
  static constexpr uint32_t kEventValueA = 36, kEventValueB = 40;
  static constexpr uint32_t kSecondary = 56;   // byte: 0 none, 1 ladder, 2 action, 3 seat
  static constexpr uint32_t kSecondaryId = 58; // u16
  static constexpr uint32_t kPlatformValue = kLeaveWord; // u16
  static constexpr uint32_t kMainState = 62;
  static constexpr uint32_t kSubState = 63;
  static constexpr uint32_t kFlags64 = 64, kFlags65 = 65, kFlags66 = 66, kFlags67 = 67, kFlags68 = 68,
                            kFlags69 = 69;
  static constexpr uint32_t kBattleTarget = 70; // u16
  static constexpr uint32_t kHolyCharge = kState; // kind low 4 bits, level high 4 bits
  static constexpr uint32_t kMode = 73;
  static constexpr uint32_t kProgressByte = 74;
  // Secondary actions (byte 56).
  static constexpr uint8_t kSecondaryNone = 0, kSecondaryLadder = 1, kSecondaryAction = 2, kSecondarySeat = 3;
  // Mode byte values; bits 5-7 are the state kind its readers switch on.
  static constexpr uint8_t kModeValues = 0x00, kModeDown = 0x80, kModeSit = 0xA0, kModeHpAttach = 0xC0;
  static constexpr uint8_t stateKind(uint8_t mode) { return static_cast<uint8_t>(mode >> 5); }
  // Byte 64.
  static constexpr uint8_t kF64Valid = 0x01, kF64LowBits = 0x07, kF64Battle = 0x08, kF64Down = 0x10,
                           kF64SitHold = 0x80;
  // Byte 65.
  static constexpr uint8_t kF65Status25 = 0x02, kF65Status26 = 0x04, kF65Skill17 = 0x08, kF65Skill18 = 0x10,
                           kF65SkillCharge = 0x20, kF65KnockOff = 0x40, kF65Slot156 = 0x80;
  // Byte 66.
  static constexpr uint8_t kF66HolyCharging = 0x01, kF66HolyCharged = 0x02, kF66Ladder = 0x20,
                           kF66ControllerLock = 0x40, kF66Formation = 0x80;
  // Byte 67.
  static constexpr uint8_t kF67RateA = 0x01, kF67RateB = 0x02, kF67ActionFlag = 0x04, kF67Walk = 0x08,
                           kF67Run = 0x10, kF67SecondFlag = 0x20, kF67Mode = 0x40;
  // Byte 68.
  static constexpr uint8_t kF68Script = 0x01, kF68Idle = 0x02, kF68UiMode = 0x20, kF68Area = 0x40,
                           kF68Ready = 0x80;

  // The short status of the partner (bytes 76-103); offsets within it.
  static constexpr uint32_t kShort = 76;
  static constexpr uint32_t kShortSize = 28;
  static constexpr uint32_t kShortLevel = 0, kShortCharaId = 2, kShortHp = 4, kShortMaxHp = 12, kShortFlagsA = 20,
                            kShortFlagsB = 22, kShortMainState = 23, kShortSubState = 24, kShortMode = 25,
                            kShortProgressByte = 26;
  static constexpr uint32_t kShortDownCountdown = 4, kShortDownReviveByte = 6;
  static constexpr uint8_t kShortFlagAction85 = 0x10, kShortFlagLadder = 0x20;

  uint32_t placement() const { return read<uint32_t>(kPlacement); }
  uint16_t charaId() const { return read<uint16_t>(kCharaId); }
  uint64_t condition() const { return read<uint64_t>(kCondition); }
  bool isJoined() const { return (condition() & kJoined) != 0; }
  bool conditionBit(uint32_t bit) const { return bit < 64 && (condition() >> bit & 1u) != 0; }
  // The published values of the operated character may be used.
  bool valuesUsable() const { return (read<uint32_t>(kState) & kStateNotUsable) == 0; }
  uint16_t partnerCharaId() const { return static_cast<uint16_t>(read<uint32_t>(kPartnerWord) >> 16); }
  bool partnerValuesUsable() const { return (read<uint32_t>(kPartnerState) & kStateNotUsable) == 0; }
};
static_assert(sizeof(CmMemberEntry) == 104);

// A member's peer record: the member's party, characters and profile.
struct CmPeerRecord : CmByteRecord<10200> {
  static constexpr uint32_t kSize = 10200;
  static constexpr uint32_t kPartyIds = 0;   // seven 16-bit ids
  static constexpr uint32_t kPartyEighth = 14;
  static constexpr uint32_t kOwnCharaId = 20;
  static constexpr uint32_t kOwnCreation = 22;
  static constexpr uint32_t kRosterValue = 200;
  static constexpr uint32_t kPartnerCharaId = 204;
  static constexpr uint32_t kPartnerCreation = 206;
  static constexpr uint32_t kFlags = 864;
  static constexpr uint32_t kTypedName = 870;
  static constexpr uint32_t kTypedNameChars = 32;
  static constexpr uint8_t kReceived = 1;   // flag bit 0
  static constexpr uint8_t kAnnounced = 2;  // flag bit 1
  static constexpr uint8_t kWaitTimedOut = 4;

  uint16_t ownCharaId() const { return read<uint16_t>(kOwnCharaId); }
  uint16_t partnerCharaId() const { return read<uint16_t>(kPartnerCharaId); }
  uint16_t partyId(int32_t slot) const {
    return slot >= 0 && slot < 8 ? read<uint16_t>(static_cast<uint32_t>(slot) * 2) : 0;
  }
  uint8_t flags() const { return bytes[kFlags]; }
  bool isReceived() const { return (flags() & kReceived) != 0; }
};
static_assert(sizeof(CmPeerRecord) == 10200);

// The co-op shared state. Everything is reached through the accessors: where
// the bytes live is this class's own business.
class CCmShareData {
public:
  static constexpr uint32_t kOnlineSuspended = 1u << 1; // bit of flags
  static constexpr uint32_t kSlotEmpty = 0x4FFFFFFE;
  static constexpr int32_t kMembers = 4;

  CCmShareData();

  // Member entry i; an index at or past the count (or negative) reads entry 0.
  CmMemberEntry* memberEntry(int32_t index);
  const CmMemberEntry* memberEntry(int32_t index) const;
  uint32_t memberEntryCount() const { return m_entryCount; }
  void setMemberEntryCount(uint32_t count) { m_entryCount = count <= kMembers ? count : kMembers; }
  // Peer record of member 0-3, null otherwise.
  CmPeerRecord* peerRecord(int32_t index);
  const CmPeerRecord* peerRecord(int32_t index) const;
  // Mask of the members whose entry is joined and carries value at its
  // placement, or whose alternate map value equals it; under the session lock
  // when lock is set.
  uint32_t getMembersOnMap(uint32_t value, bool lock) const;
  void setAlternateMapValue(int32_t index, uint64_t value);
  // Member slot 0-3 (0x4FFFFFFE empty).
  void setMemberSlot(int32_t slot, uint32_t id);
  uint32_t memberSlot(int32_t slot) const;
  // This machine's display name of the first block (UTF-16, terminated).
  const char16_t* localName() const { return m_localName; }
  void setLocalName(const char16_t* name);
  // Clears every member record and slot.
  void clear();
  // Member 0-3's block of profiles: block A (184 bytes) at 0, block B (680
  // bytes) at 184. Storing a block also writes the peer record's fields read
  // from it: block A whole at 20, block B's chara id (its 16-bit at 20) at
  // 204. The caller holds the member's lock. Nothing for another index.
  static constexpr uint32_t kProfileASize = 184, kProfileBSize = 680, kMemberBlockSize = 10236;
  void storeMemberProfileA(int32_t member, const uint8_t* block);
  void storeMemberProfileB(int32_t member, const uint8_t* block);
  const uint8_t* memberBlock(int32_t member) const;
  // Clears member 0-3's shared record: its peer record and block.
  void clearMemberRecord(int32_t member);
  // How long member 0-3's shared record has been waited for (ticks); null
  // for another index.
  float* memberWaitTimer(int32_t index) { return index >= 0 && index < kMembers ? &m_waitTimers[index] : nullptr; }
  // Storing member 0-3's profile A or B sets its changed mark; taking the
  // mark answers it and clears it (false for another index).
  bool takeMemberBlockChanged(int32_t member);
  // A whole member block received from member 0-3 (kMemberBlockSize bytes):
  // becomes the member's block and is marked complete. The caller holds the
  // member's lock. Nothing for another index or null.
  void storeIncomingMemberBlock(int32_t member, const uint8_t* block);
  bool isIncomingBlockComplete(int32_t member) const;
  // When member 0-3's incoming block is complete: its profiles become the
  // peer record's fields (as the profile stores write them), the record is
  // marked received and the complete mark is cleared; true then. The caller
  // holds the member's lock.
  bool copyIncomingBlockToPeer(int32_t member);
  // The raid member byte of member 0-3 in the session member table (0xFF:
  // none; another index reads 0xFF and writes nothing).
  uint8_t raidMemberByte(int32_t index) const { return index >= 0 && index < kMembers ? m_raidMembers[index] : 0xFF; }
  void setRaidMemberByte(int32_t index, uint8_t value) {
    if (index >= 0 && index < kMembers)
      m_raidMembers[index] = value;
  }

  uint32_t flags = 0;
  // The host's option byte (what a guest reads in place of its own).
  uint8_t hostOptionByte = 0;

private:
  CmMemberEntry m_entries[kMembers];
  uint32_t m_entryCount = kMembers;
  CmPeerRecord m_peers[kMembers];
  uint64_t m_alternateMap[kMembers];
  uint32_t m_slots[kMembers];
  char16_t m_localName[CmPeerRecord::kTypedNameChars];
  float m_waitTimers[kMembers] = {};
  uint8_t m_raidMembers[kMembers] = {0xFF, 0xFF, 0xFF, 0xFF};
  uint8_t m_memberBlocks[kMembers][kMemberBlockSize];
  bool m_blockChanged[kMembers] = {};
  bool m_incomingComplete[kMembers] = {};
};

// The shared state, or null when it does not exist (tests may remove it).
CCmShareData* GetCmShareData();
// Whether the shared state holds the online-suspended bit.
bool cmOnlineSuspended();

// The game-state block for reading: the party's 7 chara ids, the local
// player's chara id and the selected party index (the party record's leading
// layout).
struct CmShareReadBlock {
  uint16_t partyCharaIds[7];  // bytes 0-13
  uint16_t playerCharaId;     // byte 14
  uint8_t reserved[2];        // bytes 16-17
  uint8_t selectedIndex;      // byte 18
  uint8_t pad;
};
static_assert(sizeof(CmShareReadBlock) == 20);

// The block every reader of shared game state uses: a co-op guest (in a
// session: not the host; offline: cached own index differs from the cached
// host index) reads the host's copy when the shared state exists and the
// matching object's co-op flag is on; every other case reads the local block.
// Null when that block is absent.
CmShareReadBlock* getCmShareDataForRead();
// Whether getCmShareDataForRead answers the host's copy.
bool isReadingHostCopy();
// Tests: whether the local block is present (true at start).
void setCmShareReadBlockPresent(bool present);
