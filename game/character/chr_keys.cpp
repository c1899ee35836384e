// Keys, handles, targets, leaders and teams of a character, and what it does
// when the manager inserts or removes another character.
#include "game/battle/blt_services.h"
#include "game/character/chr_base.h"
#include "game/character/chr_manager.h"
#include "game/online/net_matching.h"

namespace {
constexpr int32_t kBattleStatusId = 5;
constexpr uint16_t kRoleLeaderOfPlayer = 50037;
constexpr int32_t kPartySlots = 7;

// Empties h when its cell holds removed; true when it did.
bool dropIfNames(ChrHandle& h, const CChrBase* removed) {
  if (h.slot == nullptr || *h.slot != removed)
    return false;
  h.clear();
  return true;
}
} // namespace

int32_t CChrBase::SummonedList::find(const CChrBase* chr) const {
  for (int32_t i = 0; i < count && i < kSummonedMax; ++i)
    if (entries[i].slot != nullptr && *entries[i].slot == chr)
      return i;
  return -1;
}

void CChrBase::SummonedList::compact() {
  int32_t kept = 0;
  for (int32_t i = 0; i < count && i < kSummonedMax; ++i)
    if (!entries[i].isEmpty())
      entries[kept++] = entries[i];
  for (int32_t i = kept; i < kSummonedMax; ++i)
    entries[i].clear();
  count = kept;
}

void CChrBase::setKey(uint32_t key) {
  setKeyDefault(key);
  initHudRecords();
  refreshProfileRecord(true);
  refreshGraphicRecord(true);
}

void CChrBase::setSelfHandle(const ChrHandle& handle) {
  const bool empty = handle.isEmpty();
  if (empty && skillAction.playing)
    stopSkillActionPlay();
  selfHandle = handle;
  attacked.selfHandle = handle;
  if (empty) {
    IBltServices* services = bltServices();
    for (CChrEffectAura& aura : auras) {
      if (aura.effect.effectId >= 0 && services != nullptr && services->killEffect(aura.effect.effectId))
        aura.effect.effectId = -1;
    }
  }
  buff.ownerHandle = handle;
  selfHandleCopy = handle;
  buff.listCapacity[0] = 30;
  buff.listCapacity[1] = 20;
  buff.listCapacity[2] = 20;
}

void CChrBase::onChrInserted(CChrBase* /*chr*/, int16_t index) { shiftHitSets(index, true); }

void CChrBase::onChrRemoved(CChrBase* removed, int16_t index) {
  shiftHitSets(index, false);

  dropIfNames(replacementHandle, removed);
  dropIfNames(reviverTarget, removed);
  dropIfNames(chaseTargetHandle, removed);
  if (dropIfNames(lookHandle, removed)) {
    lookWeight = 0.0f;
    lookParam = 0.0f;
  }
  if (dropIfNames(gazeHandle, removed)) {
    gazeWeight = 0.0f;
    gazeParam = 0.0f;
    gazePoint = float4{};
  }
  dropIfNames(faceTarget.target, removed);
  dropIfNames(pushedBy, removed);
  if (dropIfNames(lastAttackerHandle, removed))
    lastAttackerValue = 0;
  if (dropIfNames(lastHitterHandle, removed))
    lastHitterValue = 0;
  dropIfNames(attackRecordHandles[0], removed);
  dropIfNames(attackRecordHandles[1], removed);
  dropIfNames(attackRecordHandles[2], removed);
  if (dropIfNames(attackRecordHandles[3], removed))
    attackRecordId = -1;
  dropIfNames(lockOnHandle, removed);

  if (aiUnit != nullptr) {
    if (aiUnit->mode == CAiTracer::kModeTracing && aiUnit->targetHandle.get() == removed)
      aiUnit->reset();
    for (int32_t i = 0; i < CAiTracer::kEntryCount; ++i)
      aiUnit->removeFollower(i, removed);
  }

  if (controller != nullptr)
    controller->onRemoved(removed, index);

  if (dropIfNames(arrowDrawer.targets[0], removed))
    arrowDrawer.reset();
  if (dropIfNames(arrowDrawer.targets[1], removed) && arrowDrawer.modeWord == 1)
    arrowDrawer.reset();
  dropIfNames(summonedList.front, removed);
  if (const int32_t i = summonedList.find(removed); i >= 0) {
    summonedList.entries[i].clear();
    summonedList.compact();
  }

  if (removed != this && attachTargetBone.owner == removed)
    detachFromCarrier();

  dropIfNames(skillTargetHandle, removed);
  dropIfNames(attacked.attackerHandle, removed);
  dropIfNames(attacked.selfHandle, removed);

  // The statuses in holder order, then the target handle.
  TChrObjBase::onChrRemoved(removed);
}

uint32_t CChrBase::getTargetKey() const {
  const CChrBase* target = targetHandle.get();
  return target != nullptr ? target->getKey() : 0;
}

void CChrBase::setTargetByKey(uint32_t key) {
  const CChrKey k{key};
  const int32_t kind = controller != nullptr ? controller->getKind() : -1;
  if (kind != CChrControllerBase::kKindPlayer && kind != CChrControllerBase::kKindNpc) {
    const CChrBase* chr = m_manager != nullptr ? m_manager->resolveChrId(k.charaId(), k.owner()) : nullptr;
    targetHandle = chr != nullptr ? chr->selfHandle : ChrHandle{};
    return;
  }
  if (k.charaId() == 0) {
    controller->setTarget(ChrHandle{}, 0);
    return;
  }
  const ChrHandle h = m_manager != nullptr ? m_manager->findChrByKey(key) : ChrHandle{};
  controller->setTarget(h, -1);
}

CAtkObjBase* CChrBase::getTarget() const {
  if (targetHandle.slot == nullptr || targetHandle.serial.value == -1)
    return nullptr;
  return targetHandle.get();
}

CChrBase* CChrBase::getControllerTarget() const {
  if (controller == nullptr || !controller->queryTarget())
    return nullptr;
  return static_cast<CChrBase*>(getTarget());
}

uint32_t CChrBase::getLeaderKey() const {
  const CmShareReadBlock* block = getCmShareDataForRead();
  if (controller != nullptr && controller->getKind() == CChrControllerBase::kKindPlayer) {
    if (block == nullptr || block->selectedIndex >= kPartySlots)
      return makeChrKey(0).value;
    return makeChrKey(block->partyCharaIds[block->selectedIndex]).value;
  }
  if (isPlayerChara())
    return makeChrKey(block != nullptr ? block->playerCharaId : 0).value;
  const CChrBase* leader = getLeaderChr();
  return leader != nullptr ? leader->getKey() : 0;
}

CChrBase* CChrBase::findLeader(bool second) const {
  const CTeamBase* team = getTeam();
  if (controller == nullptr || controller->getKind() != CChrControllerBase::kKindPlayer) {
    if (isPlayerChara())
      return m_manager != nullptr ? m_manager->getPlayerChr() : nullptr;
    if (team == nullptr)
      return nullptr;
    if (isTeamLeaderKey(team, chrKey)) {
      // The leader is led by the first other member of its team.
      if (team->memberCount < 2)
        return nullptr;
      for (int32_t i = 0; i < team->memberCount && i < CTeamBase::kMaxMembers; ++i)
        if (i != team->getLeaderIndex())
          return team->memberAt(i);
      return nullptr;
    }
    return second ? team->getLeader2() : team->getLeader();
  }
  if (team != nullptr) {
    const uint32_t key = getLeaderKey();
    if (CChrKey{key}.charaId() == 0)
      return nullptr;
    if (CChrBase* member = team->findMemberByKey(key))
      return member;
  }
  return m_manager != nullptr ? m_manager->resolveChrId(kRoleLeaderOfPlayer, -1) : nullptr;
}

CTeamBase* CChrBase::getTeam() const {
  if (teamId == -1)
    return nullptr;
  const CTeamManager* teams = CTeamManager::instance();
  return teams != nullptr ? teams->findTeam(teamId) : nullptr;
}

int32_t CChrBase::collectTeamMembers(CChrBase** out, int32_t maximum, bool includeSelf) const {
  const CTeamBase* team = getTeam();
  if (team == nullptr)
    return 0;
  return team->collectMembers(out, maximum, includeSelf ? nullptr : this);
}

bool CChrBase::isTeamTraceMember() const {
  const CTeamBase* team = getTeam();
  if (team == nullptr)
    return false;
  const int32_t slot = team->findMemberSlot(chrKey);
  return slot >= 0 && team->members[slot].trace != 0;
}

bool CChrBase::isInBattle() const {
  const auto* battle = getStatus(kBattleStatusId);
  return battle != nullptr && battle->isActive() && battle->current.state != 1;
}
