#include "game/online/coop_host_copy.h"

#include <atomic>

#include "system/thread/sys_mutex.h"

namespace {
CoopSessionState g_state;

// The session lock and the four member-data locks: named recursive mutexes,
// created on first use.
struct SessionLocks {
  sysMutex session;
  sysMutex members[4];
  std::atomic<int32_t> sessionDepth{0};
  SessionLocks() {
    session.create("CmSessionMtx");
    static constexpr const char* kMemberNames[4] = {"CmMemberMtx0", "CmMemberMtx1", "CmMemberMtx2", "CmMemberMtx3"};
    for (int32_t i = 0; i < 4; ++i)
      members[i].create(kMemberNames[i]);
  }
};

SessionLocks& sessionLocks() {
  static SessionLocks locks;
  return locks;
}

uint32_t ownBit() { return 1u << (NetMatching::getLocalIndex() & 3); }

// The member mask changes while the co-op command thread reads it.
uint32_t loadMemberMask() { return std::atomic_ref<uint32_t>(g_state.memberMask).load(std::memory_order_acquire); }
} // namespace

namespace NetMatching {
bool isInSession() { return g_state.inSession; }
bool isHost() { return g_state.inSession && g_state.isHost; }
bool isAuthority() {
  if (g_state.inSession)
    return g_state.isHost;
  return g_state.cachedOwnIndex == g_state.cachedHostIndex;
}
bool isCoopActive() { return g_state.coopFlag; }
bool isOnlineAllowed() { return g_state.onlineAllowed; }
bool isMatchingThreadRunning() { return g_state.matchingThread; }
bool isCmReady() { return g_state.cmReady; }
bool isMatchingReady() { return g_state.matchingSetUp && !g_state.shuttingDown; }
int32_t getPlatformValue() { return g_state.platformValue; }
bool hasSessionObject() { return g_state.sessionObject; }
void clearJoinByte() {
  if (g_state.sessionObject)
    g_state.joinByte = 0;
}
void abortTransfer() { ++g_state.transferAborts; }
void leaveSession(int32_t reason) {
  g_state.leaveReason = reason;
  ++g_state.leaves;
}

int32_t getLocalIndex() {
  if (g_state.inSession)
    return g_state.localIndex & 3;
  return g_state.cachedOwnIndex < 0 ? 0 : g_state.cachedOwnIndex & 3;
}

int32_t getHostIndex() {
  if (g_state.inSession)
    return g_state.hostIndex & 3;
  return g_state.cachedHostIndex < 0 ? 0 : g_state.cachedHostIndex & 3;
}

uint32_t getMemberMask() { return g_state.inSession ? loadMemberMask() & 0xFu : 0; }
uint32_t getSessionMemberMask() { return (g_state.inSession ? loadMemberMask() : g_state.cachedMemberMask) & 0xFu; }
uint32_t getOtherMemberMask() { return getSessionMemberMask() & ~ownBit(); }
uint32_t getOtherMemberMaskOnline() { return g_state.inSession ? getOtherMemberMask() : 0; }

int32_t toOtherIndex(int32_t index) {
  const int32_t local = getLocalIndex();
  if (index < 0 || index > 3 || index == local)
    return -1;
  return index > local ? index - 1 : index;
}

int32_t countMembers(bool includeSelf) {
  if (!g_state.inSession)
    return 0;
  const uint32_t mask = includeSelf ? getMemberMask() : getMemberMask() & ~ownBit();
  return __builtin_popcount(mask);
}

const MemberInfo* getMemberInfo(int32_t index) {
  if (!g_state.inSession || index < 0 || index > 3 || (getMemberMask() >> index & 1u) == 0)
    return nullptr;
  return &g_state.memberInfo[index];
}

uint64_t getMemberJoinOrder(int32_t index) {
  return g_state.inSession && index >= 0 && index <= 3 ? g_state.joinOrder[index] : 0;
}

void getMemberPlatformId(MemberPlatformId* out, int32_t index) {
  if (out == nullptr)
    return;
  *out = MemberPlatformId{};
  if (getMemberInfo(index) != nullptr && g_state.platformIds[index] != 0)
    *out = MemberPlatformId{g_state.platformIds[index], 1};
}

bool isHostGone() { return g_state.inSession && (loadMemberMask() & 1u) == 0; }

void lockSession() {
  SessionLocks& locks = sessionLocks();
  locks.session.lock();
  locks.sessionDepth.fetch_add(1, std::memory_order_relaxed);
}
void unlockSession() {
  SessionLocks& locks = sessionLocks();
  locks.sessionDepth.fetch_sub(1, std::memory_order_relaxed);
  locks.session.unlock();
}
bool isSessionLocked() { return sessionLocks().sessionDepth.load(std::memory_order_relaxed) > 0; }

void lockMember(int32_t index) {
  if (index >= 0 && index < 4)
    sessionLocks().members[index].lock();
}
void unlockMember(int32_t index) {
  if (index >= 0 && index < 4)
    sessionLocks().members[index].unlock();
}
} // namespace NetMatching

CChrBase* findChrOfMember(uint32_t member) {
  return g_state.inSession && member < 4 ? g_state.memberChrs[member] : nullptr;
}

CChrBase* getPartnerChrOfMember(uint32_t member) {
  return g_state.inSession && member < 4 ? g_state.partnerChrs[member] : nullptr;
}

uint8_t* hostPartyRecord() { return g_state.hostCopy != nullptr ? g_state.hostCopy->partyRecord : nullptr; }

const int32_t* hostLevelOffset() { return g_state.hostCopy != nullptr ? &g_state.hostCopy->levelOffset : nullptr; }

uint8_t* hostChrEntry(int32_t charaId) {
  const int32_t index = charaId - CoopHostCopy::kChrEntryFirst;
  if (g_state.hostCopy == nullptr || index < 0 || index >= CoopHostCopy::kChrEntryCount)
    return nullptr;
  return g_state.hostCopy->chrEntries[index];
}

bool hostScriptFlag(int32_t n) {
  if (g_state.hostCopy == nullptr || n < 0 || n >= CoopHostCopy::kScriptFlagCount)
    return false;
  return (g_state.hostCopy->scriptFlags[n >> 5] >> (n & 31) & 1u) != 0;
}

int32_t* hostScriptGlobal(int32_t n) {
  if (g_state.hostCopy == nullptr || n < 0 || n >= CoopHostCopy::kScriptGlobalCount)
    return nullptr;
  return &g_state.hostCopy->scriptGlobals[n];
}

uint8_t hostScriptWorkByte(int32_t n) {
  if (g_state.hostCopy == nullptr || n < 0 || n >= CoopHostCopy::kScriptWorkCount)
    return 0;
  return g_state.hostCopy->scriptWork[n];
}

const CoopSessionState& coopSessionState() { return g_state; }

void setCoopSessionState(const CoopSessionState& state) { g_state = state; }

void removeCoopSessionMember(int32_t member) {
  if (member >= 0 && member < 4)
    std::atomic_ref<uint32_t>(g_state.memberMask).fetch_and(~(1u << member), std::memory_order_acq_rel);
}

CoopGuestScope::CoopGuestScope(const CoopSessionState& state) : m_previous(g_state) { g_state = state; }
CoopGuestScope::~CoopGuestScope() { g_state = m_previous; }

bool isCoopFlowPending() { return coopSessionState().coopFlowState != 127; }
