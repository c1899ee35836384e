// Small character services: the hold counters, the lock-on delay on another
// character, the spoor (trail) upkeep, the hit-group word and the end of a
// skill's last step.
#include <mutex>

#include "game/ai/battle_notices.h"
#include "game/character/chr_base.h"
#include "game/techrec/tr_playback.h"

namespace {

constexpr int32_t kJumpStatusId = 4, kLadderStatusIdSpoor = 1;
// Owner chains longer than this are taken as broken (a loop): the walk stops.
constexpr int32_t kOwnerChainLimit = 64;
constexpr uint32_t kGroundedHitGroupBit = 0x200u;

int8_t stepHoldCount(int8_t value, bool raise) {
  int32_t next = value + (raise ? 1 : -1);
  if (next > CChrBase::kHoldCountLimit)
    next = CChrBase::kHoldCountLimit;
  if (next < -CChrBase::kHoldCountLimit)
    next = -CChrBase::kHoldCountLimit;
  return static_cast<int8_t>(next);
}

} // namespace

// ---- Hold counters

void CChrBase::adjustEventControlCount(bool raise) {
  eventControlCount = stepHoldCount(eventControlCount, raise);
  if (raise && eventControlCount > 0 && (eventSlotArmed[0] != 0 || eventSlotArmed[1] != 0))
    cancelEventRequest(0);
}

CChrBase* CChrBase::getOwnerChainRoot() const {
  CChrBase* chr = const_cast<CChrBase*>(this);
  for (int32_t step = 0; step < kOwnerChainLimit; ++step) {
    CChrBase* owner = chr->ownerHandle.get();
    if (owner == nullptr || owner == chr)
      break;
    chr = owner;
  }
  return chr;
}

void CChrBase::adjustEffectHideCount2(bool raise) {
  CChrBase* root = getOwnerChainRoot();
  root->effectHideCount2 = stepHoldCount(root->effectHideCount2, raise);
}

void CChrBase::adjustAuraHideCount(bool raise) {
  CChrBase* root = getOwnerChainRoot();
  root->auraHideCount = stepHoldCount(root->auraHideCount, raise);
}

// ---- Lock-on delay

void CChrBase::addLockOnDelay(CChrBase* chr) {
  if (chr != nullptr)
    chr->downDelay.fetch_add(kLockOnDelay, std::memory_order_acq_rel);
}

void CChrBase::releaseLockOnDelay(CChrBase* chr) {
  if (chr == nullptr)
    return;
  // One loop for both steps: a subtraction and a separate raise to 0 would
  // let another character's add land in between and be lost.
  int32_t value = chr->downDelay.load(std::memory_order_acquire);
  int32_t next = 0;
  do {
    next = value > kLockOnDelay ? value - kLockOnDelay : 0;
  } while (!chr->downDelay.compare_exchange_weak(value, next, std::memory_order_acq_rel, std::memory_order_acquire));
}

uint8_t CChrBase::getFierceCompetitionHold() const {
  const auto* fierce = static_cast<const CChrStatusFierceCompetition*>(getStatus(kFierceStatusId));
  return fierce != nullptr ? fierce->hold : 0;
}

// ---- Hit group and the end of a skill step

uint32_t CChrBase::getHitGroup() const {
  const uint32_t word = CAtkObjBase::getHitGroup() & 0xFFFFu;
  return airborne != 0 ? word : (word | kGroundedHitGroupBit);
}

void CChrBase::onHitObjectRemoved(int32_t /*block*/) {
  // resetHitData noted whether the removed window belonged to its skill's
  // last step (resetLastHit) before it cleared the window.
  if (!isPlayingSkillAction() || !resetLastHit)
    return;
  finalStepDone = 1;
  const SKILL_DATA* skill = findSkillData(static_cast<uint32_t>(getActionSkillId()));
  if (skill == nullptr || skill->lockOnKind() != 3)
    return;
  if (CChrBase* locked = lockOnHandle.get(); locked != nullptr) {
    releaseLockOnDelay(locked);
    lockOnHandle.clear();
  }
}

// ---- Spoor

bool CChrBase::hasSpoorData() const { return spoor.ring.hasBuffer(); }

void CChrBase::clearSpoor() {
  if (spoor.ring.reserve(kSpoorNodes))
    spoor.ring.resetNodes();
}

void CChrBase::resetSpoor() { spoor.ring.release(); }

void CChrBase::updateSpoor() {
  if (groundHitKind != 1 && swimming == 0 && airborne == 0)
    return;
  SR_SPOOR_SAMPLE sample;
  sample.position = position;
  if (swimming != 0)
    sample.position.y = waterHeight;
  sample.facing = yaw;
  sample.warp = warpPending;
  if (const CChrStatus* jump = getStatus(kJumpStatusId); jump != nullptr) {
    const uint8_t state = jump->current.state;
    sample.jumpActive = state == 2 || state == 3 || state == 4 ? 1 : 0;
    sample.jumpReserved = jump->reserved.state == 2 ? 1 : 0;
    sample.jumpEnd = state == 5 ? 1 : 0;
  }
  sample.rising = verticalSpeed > 0.0f ? 1 : 0;
  sample.jumpAirTime = jumpAirTime;
  sample.swimming = swimming;
  if (const auto* ladder = static_cast<const CChrStatusLadder*>(getStatus(kLadderStatusIdSpoor));
      ladder != nullptr && (ladder->isActiveOrReserved(false) || ladder->hasReservation())) {
    sample.ladder = 1;
    const auto number = static_cast<int16_t>(ladder->ladderId);
    sample.ladderId = number >= 0 ? number : -1;
  }
  spoor.ring.addSample(sample);
}

bool CChrBase::isTrailLeader() const {
  if (isPlayerControlled() || isRemoteA())
    return true;
  const CTeamBase* team = getTeam();
  if (team == nullptr)
    return false;
  return isTeamLeaderKey(team, getKey()) || team->kind == CTeamBase::kKindPartner;
}

// ---- Allied skill

namespace {
// The world's allied-skill status while it is active in state 0 with a
// sub-state of at most maxSubState; null otherwise.
const CSkillAlliedStatus* runningAlliedSkill(uint8_t maxSubState) {
  const CSkillAlliedStatus* status = worldAlliedSkillStatus();
  if (status == nullptr || !status->isActive() || status->state() != 0 || status->subState() > maxSubState)
    return nullptr;
  return status;
}
} // namespace

bool CChrBase::isHiddenByAlliedSkill() const {
  const CSkillAlliedStatus* status = worldAlliedSkillStatus();
  if (status == nullptr)
    return false;
  return (status->isActive() && status->hasListedMember(this)) || status->hidesCharacter(this);
}

bool CChrBase::isHeldByWorld() const {
  const CSkillAlliedStatus* status = runningAlliedSkill(24);
  return status != nullptr && (status->isInitiator(this) || status->isParticipant(this));
}

bool CChrBase::isHeldByAlliedSkill() const {
  const CSkillAlliedStatus* status = runningAlliedSkill(26);
  return status != nullptr && (status->isInitiator(this) || status->isParticipant(this));
}

bool CChrBase::isInAlliedSkillParty() const {
  const CSkillAlliedStatus* status = runningAlliedSkill(26);
  return status != nullptr && status->isInitiatorParty(this);
}

// ---- The running skill-action play

namespace {
CSaPlay* runningPlay(const CChrBase& chr) {
  CSaManager* manager = CSaManager::instance();
  if (manager == nullptr || !chr.isPlayingSkillAction())
    return nullptr;
  return manager->getPlayById(chr.skillActionPlayId);
}
} // namespace

void CChrBase::raiseSkillActionEvent(int32_t eventCode) {
  if (CSaPlay* play = runningPlay(*this); play != nullptr)
    play->raiseEvent(eventCode);
}

void CChrBase::setSkillActionValue(uint16_t value) {
  if (CSaPlay* play = runningPlay(*this); play != nullptr)
    play->setValueWord(value);
}

void CChrBase::getBranchSkillForEvent(uint16_t* out, int32_t eventCode) const {
  const CSaPlay* play = runningPlay(*this);
  *out = play != nullptr ? play->findBranchSkill(eventCode) : 0;
}

bool CChrBase::isInFollowUpWindow(uint16_t skillId) const {
  if (!isPlayingSkillAction() || skillId != activeSkillAction.skillId)
    return false;
  const CSaPlay* play = runningPlay(*this);
  if (play == nullptr || play->hasEnded() || play->hasAction == 0 || play->branchCount <= 1 ||
      play->currentBranch < 0 || play->currentBranch >= play->branchCount || play->currentBranch >= CSaPlay::kBranchMax)
    return false;
  const CSaBranchEntry& entry = play->branches[play->currentBranch];
  if (entry.followUpSkillId == 0 || entry.windowKind == 0)
    return false;
  const uint8_t kind = play->data.kind;
  if ((kind == 2 || kind == 12 || kind == 13) && !CSaPlay::checkStepSkill(entry.followUpSkillId))
    return false;
  if (entry.windowFlags[0] == 0 && entry.windowFlags[1] == 0)
    return false;
  return play->testWindow(entry.windowKind, entry.bounds[0], entry.bounds[1]);
}

bool CChrBase::isPendingSkillActionValid() const {
  return pendingSkillAction.playId >= 0 && pendingSkillAction.value >= 0 && pendingSkillQueued != 0;
}

int32_t CChrBase::getSkillPaletteCode() const {
  if (isPlayingSkillAction()) {
    const CSaPlay* play = runningPlay(*this);
    return play != nullptr ? play->paletteCode : -1;
  }
  return isPendingSkillActionValid() ? pendingSkillAction.paletteCode : -1;
}

void CChrBase::endPlayForPendingSkill() {
  CSaPlay* play = runningPlay(*this);
  if (play == nullptr || !isPendingSkillActionValid())
    return;
  const uint16_t queued = play->queuedSkillId;
  play->queuedSkillId = 0;
  play->endFlags |= CSaPlay::kEndFlagEnded;
  play->raisedEvents = 0;
  if (queued == pendingSkillAction.skillId) {
    pendingSkillAction = SkillActionRequest{};
    pendingSkillQueued = 0;
  }
}

// ---- The skill in use

const SKILL_DATA* CChrBase::getCurrentSkillRecord() const {
  const SKILL_DATA* skill = nullptr;
  if (commandSkill.skillNo != 0) {
    skill = findSkillData(commandSkill.skillNo);
  } else if (const int32_t id = getActionSkillId(); id != 0 && isPlayingSkillAction()) {
    skill = activeSkillAction.extra != -1 ? nullptr : findSkillData(static_cast<uint32_t>(id));
  } else if (aimingStatus.isActiveOrReserved(false)) {
    skill = aimingStatus.skill;
  } else if (stanceStatus.isActiveOrReserved(false)) {
    skill = stanceStatus.skill;
  } else if (bltKnockOff.isActiveOrReserved(false) || bltKnockOff.hasReservation()) {
    skill = bltKnockOff.skill;
  } else if (CTrPlaybackMng* playbacks = CTrPlaybackMng::instance();
             playbacks != nullptr && playbacks->isPlaying(getKey())) {
    std::lock_guard<std::mutex> lock(playbacks->mutex());
    const CTrPlaybackObj* playback = playbacks->findPlayback(getKey());
    skill = playback != nullptr ? playback->skill : nullptr;
  }
  return skill != nullptr && skill->u32(16) != 0 ? skill : nullptr;
}
