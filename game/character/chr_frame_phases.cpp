// The character's side of the frame protocol: submitting its bodies through
// its one job, the pre-update body and the area-exit hate drop.
#include <atomic>

#include "game/ai/hate_manager.h"
#include "game/character/chr_base.h"
#include "game/character/chr_manager.h"
#include "game/online/net_matching.h"
#include "game/techrec/tr_playback.h"

namespace {
// After-battle abilities in the order the pre-update tries them.
constexpr int32_t kAfterBattleAbilities[] = {185, 213, 195, 186, 187};
constexpr int32_t kAfterBattleFallback = 377, kAfterBattleFallbackSecond = 378;
constexpr int32_t kHugStatusId = 26;
constexpr uint8_t kArrangementPlaced = 2;

void setBitAtomic(std::atomic<uint32_t>& word, int32_t index) {
  if (index < 0 || index >= CChrBase::kRevivedMemberBits)
    return;
  const uint32_t bit = 1u << index;
  uint32_t seen = word.load(std::memory_order_relaxed);
  while (!word.compare_exchange_weak(seen, seen | bit, std::memory_order_acq_rel, std::memory_order_relaxed)) {
  }
}

// Both characters of a hate request must be known: by a resolving handle, or
// as a character of another peer.
bool resolvesForHate(const CChrBase* chr) {
  return chr != nullptr && (chr->selfHandle.get() == chr || chr->isPeerOwned());
}

ChrHandleWithKey withKey(const CChrBase* chr) { return ChrHandleWithKey{chr->selfHandle, CChrKey{chr->getKey()}}; }

bool isPlaced(const CChrBase* chr) {
  return chr->arrangementSlot != nullptr && chr->arrangementSlot->state == kArrangementPlaced;
}
} // namespace

Radad::PResult CChrBase::submitBodyChecked(Radad::PThreadPool* pool, uint8_t phase) {
  Radad::PResult result = Radad::kResultNullArgument;
  switch (phase) {
  case 1: result = submitBody(pool, 1, [this] { updateMain(); }); break;
  case 2: result = submitBody(pool, 2, [this] { updateMove(); }); break;
  case 3: result = submitBody(pool, 3, [this] { updateMapCollision(); }); break;
  case 4: result = submitBody(pool, 4, [this] { updateChrCollision(); }); break;
  case 5: result = submitBody(pool, 5, [this] { updateLate(); }); break;
  case kJobPhasePre: result = submitBody(pool, kJobPhasePre, [this] { updatePre(); }); break;
  default: return Radad::kResultNullArgument;
  }
  if (result != Radad::kResultOk && result != Radad::kResultNullArgument) {
    // The batch would not take it: the body runs here so the frame keeps its order.
    switch (phase) {
    case 1: updateMain(); break;
    case 2: updateMove(); break;
    case 3: updateMapCollision(); break;
    case 4: updateChrCollision(); break;
    case 5: updateLate(); break;
    default: updatePre(); break;
    }
  }
  return result;
}

Radad::PResult CChrBase::submitPhase2Job(Radad::PThreadPool* pool) {
  if (getJob() == nullptr)
    return Radad::kResultNullArgument;
  prepareModelsForMove();
  return submitBodyChecked(pool, 2);
}

Radad::PResult CChrBase::submitPreUpdateJob(Radad::PThreadPool* pool) {
  return submitBodyChecked(pool != nullptr ? pool : Radad::PThreadPool::getDefaultThreadPool(), kJobPhasePre);
}

uint32_t CChrBase::teamHateTargetFlags() const {
  const CTeamBase* team = getTeam();
  return team != nullptr ? team->hateTargetFlags : hateTargetFlags;
}

uint32_t CChrBase::teamHateHolderFlags() const {
  const CTeamBase* team = getTeam();
  return team != nullptr ? team->hateHolderFlags : hateHolderFlags;
}

void CChrBase::markMemberRevived(int32_t index) { setBitAtomic(revivedMembers, index); }
void CChrBase::markMemberReset(int32_t index) { setBitAtomic(resetMembers, index); }

bool CChrBase::decrementDownDelay() {
  int32_t seen = downDelay.load(std::memory_order_relaxed);
  while (seen > 0) {
    if (downDelay.compare_exchange_weak(seen, seen - 1, std::memory_order_acq_rel, std::memory_order_relaxed))
      return true;
  }
  return false;
}

void CChrBase::updatePre() {
  continueSkillChain();

  // Members that revived since the last frame, lowest index first.
  const uint32_t revived = revivedMembers.exchange(0, std::memory_order_acq_rel);
  if (revived != 0) {
    if (hasMemberEntries())
      for (int32_t i = 0; i < kRevivedMemberBits; ++i)
        if ((revived & (1u << i)) != 0)
          restoreMember(i);
  }

  updateHazardAreas();

  if (buffRefreshRequest != 0) {
    markBuffsDirty(7, true);
    buffRefreshRequest = 0;
  }

  if (isFallingEdge(teamHateTargetFlags())) {
    bool applied = false;
    for (int32_t ability : kAfterBattleAbilities) {
      if (hasCondition(ability)) {
        applyTeamEffect(ability);
        applied = true;
        break;
      }
    }
    if (!applied && hasCondition(kAfterBattleFallback)) {
      applyTeamEffect(kAfterBattleFallback);
      if (hasCondition(kAfterBattleFallbackSecond))
        applyTeamEffect(kAfterBattleFallbackSecond);
    }
  }

  if (isFallingEdge(teamHateHolderFlags()) && isPlaced(this) && !isMainState7())
    requestArrangementWithdraw(1);

  if (isFallingEdge(areaBoxFlags))
    dropHateOnAreaExit();

  // The character's own word only: its playback ends with its own engagement.
  if (isFallingEdge(hateTargetFlags))
    trAssignPlayback(m_manager != nullptr ? selfHandle : ChrHandle{}, 0);

  if (controller != nullptr) {
    const bool hugging = controller->getKind() == CChrControllerBase::kKindNpc && getStatus(kHugStatusId) != nullptr &&
                         getStatus(kHugStatusId)->isActive();
    if (!hugging)
      controller->update(*this);
  }

  updateStatuses();
}

void CChrBase::dropHateOnAreaExit() {
  const bool player = controller != nullptr && controller->getKind() == CChrControllerBase::kKindPlayer;
  const bool hostedRemote = NetMatching::isInSession() && NetMatching::isHost() && isRemoteA();
  if (!player && !hostedRemote)
    return;
  CHateManager* hate = CHateManager::instance();
  if (hate == nullptr)
    return;

  const CChrBase* targets[CHateManager::kListMax];
  const int32_t n = hate->listTargets(this, targets, CHateManager::kListMax);
  for (int32_t i = 0; i < n; ++i) {
    const CChrBase* target = targets[i];
    if (isPlaced(target) && resolvesForHate(this) && resolvesForHate(target))
      hate->pushRequest(kHateReqDropPair, withKey(this), withKey(target));
  }

  if (m_manager == nullptr)
    return;
  for (const CChrBase* other : m_manager->chrs()) {
    if (other != nullptr && isPlaced(other) && resolvesForHate(other) && resolvesForHate(this))
      hate->pushRequest(kHateReqDropPair, withKey(other), withKey(this));
  }
}
