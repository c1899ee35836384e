// The co-op layer's answers to the character records: whether a session
// runs, which peer is authoritative, and the host's copies of the shared
// game state a guest must read instead of its own: the party record, the
// per-character entries of chara ids 2-99, the script flags, work bytes and
// globals. Readers go through these accessors, never through offsets of the
// shared block, so the co-op layer alone decides where the copies live.
//
// No co-op session exists yet: every query gives the offline answer (no
// session, authoritative, no host copy). Tests install a guest state with a
// host copy of their own (CoopGuestScope). Main thread; installs happen
// between frames.
#pragma once

#include <cstdint>

#include "game/online/net_matching.h"

class CChrBase;

// The host's copy of the shared state that the character records read.
struct CoopHostCopy {
  static constexpr int32_t kChrEntryFirst = 2;
  static constexpr int32_t kChrEntryCount = 98; // chara ids 2-99
  static constexpr int32_t kScriptFlagCount = 4096;
  static constexpr int32_t kScriptGlobalCount = 256;
  static constexpr int32_t kScriptWorkCount = 896;
  // The party record (24 bytes, the character code's party layout).
  alignas(4) uint8_t partyRecord[24] = {};
  // Per-character entries, entry (chara id - 2): byte 2 condition state,
  // byte 3 side, byte 4 flags.
  uint8_t chrEntries[98][6] = {};
  uint32_t scriptFlags[128] = {};
  int32_t scriptGlobals[256] = {};
  uint8_t scriptWork[896] = {};
  uint8_t scriptByteVars[256] = {};
  // The level offset of side-kind-3 characters.
  int32_t levelOffset = 0;
};

// What this machine is in the co-op session, and the matching object's
// cached answers used offline.
struct CoopSessionState {
  bool inSession = false;  // a session is established
  bool isHost = false;     // this machine hosts it
  bool coopFlag = false;   // the matching object's co-op flag
  bool onlineAllowed = true; // the session's restriction query
  bool matchingThread = false; // the matching thread runs
  bool cmReady = false;        // the co-op command handlers are registered
  bool matchingSetUp = false;  // the matching object is set up
  bool shuttingDown = false;   // the matching object is shutting down
  bool shareData = true;       // the shared state exists
  CoopHostCopy* hostCopy = nullptr;
  int32_t localIndex = 0;      // this machine's member index in a session
  int32_t hostIndex = 0;       // the host's member index in a session
  uint32_t memberMask = 0;     // the session's connected members, this machine included
  // The matching object's cached own index, host index and member mask.
  int8_t cachedOwnIndex = 0;
  int8_t cachedHostIndex = 0;
  uint32_t cachedMemberMask = 1;
  // The session's member records and join order.
  NetMatching::MemberInfo memberInfo[4] = {};
  uint64_t joinOrder[4] = {};
  // Each member's operated character and partner (none until members join).
  CChrBase* memberChrs[4] = {};
  CChrBase* partnerChrs[4] = {};
  // The session platform's value (3 or more: the shorter member wait).
  int32_t platformValue = 3;
  // The session object exists, and its join byte.
  bool sessionObject = true;
  uint8_t joinByte = 1;
  // What leaving asked of the session: transfers aborted, the last leave
  // reason (-1: none) and the number of leaves.
  int32_t transferAborts = 0;
  int32_t leaveReason = -1;
  int32_t leaves = 0;
  // The members' platform ids (0: not valid).
  uint64_t platformIds[4] = {};
  // The co-op flow object's state value (127: idle).
  uint8_t coopFlowState = 127;
  // The session flows sent their start request; the session object's
  // transport is ready.
  bool syncStarted = false;
  bool transportReady = false;
};

namespace NetMatching {
// The matching object exists and its co-op flag is set.
bool isCoopActive();
// Online play is allowed (restrictions of the platform account).
bool isOnlineAllowed();
} // namespace NetMatching

namespace NetMatching {
// The matching object is set up and not shutting down.
bool isMatchingReady();
// The session platform's value (its slot 61).
int32_t getPlatformValue();
// The session object exists.
bool hasSessionObject();
// Clears the session object's join byte (nothing without one).
void clearJoinByte();
// Aborts the session's data transfer.
void abortTransfer();
// Leaves the session for reason.
void leaveSession(int32_t reason);
// A member's platform id: its 64-bit id and whether it is valid.
struct MemberPlatformId {
  uint64_t id = 0;
  uint8_t valid = 0;
};
void getMemberPlatformId(MemberPlatformId* out, int32_t index);
// In a session: member 0 is not in the member mask.
bool isHostGone();
} // namespace NetMatching

// The co-op flow object is busy (its state is not the idle 127): departures
// post no message then.
bool isCoopFlowPending();
// The operated character and the partner of co-op member 0-3: null outside
// a session, for other indices and for members without one.
CChrBase* findChrOfMember(uint32_t member);
CChrBase* getPartnerChrOfMember(uint32_t member);

// The host's party record; null offline or without a host copy.
uint8_t* hostPartyRecord();
// The host's 6-byte entry of chara id 2-99; null otherwise or offline.
uint8_t* hostChrEntry(int32_t charaId);
// Script flag n of the host's copy (false offline or outside 0-4095).
bool hostScriptFlag(int32_t n);
// The word of script global n of the host's copy; null offline or outside 0-255.
int32_t* hostScriptGlobal(int32_t n);
// Script work byte n of the host's copy (0 offline or outside 0-895).
uint8_t hostScriptWorkByte(int32_t n);
// The host's level offset; null offline or without a host copy.
const int32_t* hostLevelOffset();

// The current state (offline by default).
const CoopSessionState& coopSessionState();
// Installs the session layer's state (game thread, while no other thread
// reads the session; the session keeps its own copy to restore).
void setCoopSessionState(const CoopSessionState& state);
// Takes member 0-3 out of the session's member mask (atomically: the co-op
// command thread reads the mask meanwhile); other indices do nothing.
void removeCoopSessionMember(int32_t member);
// Installs a state for the scope of a test and restores the previous one.
class CoopGuestScope {
public:
  explicit CoopGuestScope(const CoopSessionState& state);
  ~CoopGuestScope();
  CoopGuestScope(const CoopGuestScope&) = delete;
  CoopGuestScope& operator=(const CoopGuestScope&) = delete;

private:
  CoopSessionState m_previous;
};
