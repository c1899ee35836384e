#include "game/character/chr_enemy_cm.h"

#include <cstring>

#include "game/map/chr_arrangement.h"
#include "game/online/coop_host_copy.h"
#include "game/online/net_matching.h"

CChrEnemyCm::CChrEnemyCm() {
  // All 64 bytes zero (the record's own default names no placement).
  std::memset(m_received.bytes, 0, sizeof m_received.bytes);
}

CChrEnemyCm::~CChrEnemyCm() {
  // The phase jobs touch the queues and the received list: join them first.
  waitJob();
  m_receivedList.releaseAll();
}

// ---- Authority

bool CChrEnemyCm::isSyncTarget() const {
  if (ownerHandle.get() != nullptr)
    return false;
  if (arrangementSlot != nullptr)
    return arrangementSlot->kind == 1 || arrangementSlot->kind == 2;
  return factorySyncFlag != 0;
}

bool CChrEnemyCm::isSharedArrangementEnemy() const {
  return ownerHandle.get() == nullptr && arrangementSlot != nullptr && arrangementSlot->kind == 2;
}

bool CChrEnemyCm::isSyncSource() const {
  if (!isSyncTarget())
    return false;
  if (NetMatching::isInSession())
    return NetMatching::isHost();
  const CoopSessionState& state = coopSessionState();
  return state.cachedOwnIndex == state.cachedHostIndex;
}

bool CChrEnemyCm::isSyncReplica() const {
  return NetMatching::isInSession() && isSyncTarget() && !isSyncSource();
}

bool CChrEnemyCm::isSyncParticipating() const {
  if (!isSyncSource() && !isSyncReplica())
    return false;
  if (!isSharedArrangementEnemy())
    return true;
  if (NetMatching::isAuthority())
    return hasModel();
  return (m_received.bytes[EnemySyncRecord::kStateB] & kRecModelShown) != 0;
}

int32_t CChrEnemyCm::getOwnerIndex() const { return NetMatching::getLocalIndex(); }

int32_t CChrEnemyCm::getHostIndex() const { return NetMatching::getHostIndex(); }

// ---- Frame steps

void CChrEnemyCm::updateMain() { CChrBase::updateMain(); }
void CChrEnemyCm::updateMove() { CChrBase::updateMove(); }
void CChrEnemyCm::updateLate() { CChrBase::updateLate(); }
void CChrEnemyCm::publishSyncState(bool /*force*/) {}
void CChrEnemyCm::receiveSyncState(bool /*lock*/) {}
void CChrEnemyCm::applySyncState(bool /*force*/) {}

// ---- Received-state setters

void CChrEnemyCm::onRemoteSkillKindA(bool /*on*/) {}
void CChrEnemyCm::onRemoteSkillKindB(bool /*on*/) {}
void CChrEnemyCm::onRemoteSkillCharge(bool /*on*/) {}
void CChrEnemyCm::onRemoteBulletKnockOff(bool /*on*/) {}
void CChrEnemyCm::onSyncHook288(bool /*on*/) {}
void CChrEnemyCm::onSyncHook289(bool /*on*/) {}
void CChrEnemyCm::onSyncHook290(const float4& /*position*/, float /*facing*/, bool /*on*/) {}

bool CChrEnemyCm::pushReceivedCmCmd(CCmCmdNode* node) {
  return node != nullptr && m_receivedList.pushBack(node, true);
}

CCmCmdNode* CChrEnemyCm::getCmdQueueFront() { return m_cmdQueue.isEmpty() ? nullptr : m_cmdQueue.front(); }
const CCmCmdNode* CChrEnemyCm::getCmdQueueFront() const {
  return m_cmdQueue.isEmpty() ? nullptr : m_cmdQueue.front();
}
