#include "game/online/coop_host_copy.h"

#include <atomic>
#include <mutex>

namespace {
CoopSessionState g_state;
std::mutex g_sessionLock;
std::atomic<bool> g_sessionLocked{false};
} // namespace

namespace NetMatching {
bool isInSession() { return g_state.inSession; }
bool isHost() { return g_state.isHost; }
bool isAuthority() { return g_state.authority; }
bool isCoopActive() { return g_state.coopFlag; }
bool isOnlineAllowed() { return g_state.onlineAllowed; }
bool isMatchingThreadRunning() { return g_state.matchingThread; }
bool isCmReady() { return g_state.cmReady; }
int32_t getLocalIndex() { return g_state.inSession ? g_state.localIndex : 0; }
void lockSession() {
  g_sessionLock.lock();
  g_sessionLocked.store(true, std::memory_order_relaxed);
}
void unlockSession() {
  g_sessionLocked.store(false, std::memory_order_relaxed);
  g_sessionLock.unlock();
}
bool isSessionLocked() { return g_sessionLocked.load(std::memory_order_relaxed); }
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

CoopGuestScope::CoopGuestScope(const CoopSessionState& state) : m_previous(g_state) { g_state = state; }
CoopGuestScope::~CoopGuestScope() { g_state = m_previous; }
