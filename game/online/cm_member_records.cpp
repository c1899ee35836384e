#include "game/online/cm_member_records.h"

#include "game/battle/chr_key.h"
#include "game/event/script_globals.h"
#include "game/online/coop_host_copy.h"
#include "game/online/net_matching.h"

namespace {
constexpr int32_t kScriptFlagOwner = 26;
CmMemberSummary g_summaryCache[3] = {};

bool isOtherMember(int32_t index) {
  return index >= 0 && index < 4 && (NetMatching::getOtherMemberMask() >> index & 1u) != 0;
}
} // namespace

bool isMemberRecordValid(int32_t index) {
  const CCmShareData* share = GetCmShareData();
  if (share == nullptr || !isOtherMember(index))
    return false;
  return share->peerRecord(index)->isReceived();
}

bool isMemberReady(int32_t index, bool lock) {
  if (!isMemberRecordValid(index))
    return false;
  const CCmShareData* share = GetCmShareData();
  if (lock)
    NetMatching::lockSession();
  const bool joined = share->memberEntry(index)->isJoined();
  if (lock)
    NetMatching::unlockSession();
  return joined && share->peerRecord(index)->ownCharaId() != 0;
}

uint32_t makeMemberChrKey(int32_t index) {
  if (!isMemberRecordValid(index))
    return 0;
  const uint16_t id = GetCmShareData()->peerRecord(index)->ownCharaId();
  return id != 0 ? CChrKey::make(static_cast<uint8_t>(index), 0, id).value : 0;
}

bool readBlockScriptFlag(int32_t n) { return isReadingHostCopy() ? hostScriptFlag(n) : getScriptFlag(n); }

int32_t getLocalOwnerIndex() {
  if (NetMatching::isInSession())
    return NetMatching::getLocalIndex();
  if (!NetMatching::isMatchingReady())
    return 0;
  return readBlockScriptFlag(kScriptFlagOwner) ? NetMatching::getLocalIndex() : 0;
}

bool isMemberCond41(int32_t index) {
  if (index == NetMatching::getLocalIndex())
    return readBlockScriptFlag(kScriptFlagOwner);
  if (!isMemberRecordValid(index))
    return false;
  NetMatching::lockSession();
  const bool set = GetCmShareData()->memberEntry(index)->conditionBit(41);
  NetMatching::unlockSession();
  return set;
}

uint32_t filterMembersBy(bool (*test)(int32_t index)) {
  const uint32_t mask = NetMatching::getSessionMemberMask();
  // Alone in the session: the local answer stands for the whole mask.
  if (NetMatching::getOtherMemberMask() == 0)
    return test(NetMatching::getLocalIndex()) ? mask : 0;
  uint32_t out = 0;
  for (int32_t i = 0; i < 4; ++i)
    if ((mask >> i & 1u) != 0 && test(i))
      out |= 1u << i;
  return out;
}

uint32_t getMembersCond41() { return filterMembersBy(isMemberCond41); }

CmMemberSummary* getMemberSummaryCache(int32_t otherIndex) {
  return &g_summaryCache[otherIndex >= 0 && otherIndex <= 2 ? otherIndex : 0];
}
