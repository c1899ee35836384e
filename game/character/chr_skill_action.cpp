// Skill machines of a character: starting, stopping and reading the aiming,
// stance, bullet knock-off, skill charge and holy charge statuses, and the
// bookkeeping of every skill use.
#include <algorithm>
#include <cstring>

#include "game/battle/reaction_mng.h"
#include "game/battle/skill_data.h"
#include "game/character/chr_base.h"
#include "game/character/chr_game_view.h"
#include "game/character/equip_abilities.h"
#include "game/ui/game_option_flags.h"

namespace {
constexpr uint8_t kNone = StatusSet::kNone;
constexpr int32_t kAimingId = 17, kStanceId = 18, kBattleId = 5;
// The skill record's lock-on kind byte (3: the skill locks on) and the
// lock-on bit of its flag word.
constexpr size_t kSkillLockOnKind = 47;
constexpr uint32_t kSkillFlagLockOn = 1u << 22;
// Skills whose buffs follow the weapon-skill assist setting.
constexpr uint16_t kAssistSkillOff = 20040, kAssistSkillOn = 20041;

CChrStatusAiming* aimingOf(const CChrBase& chr) { return static_cast<CChrStatusAiming*>(chr.getStatus(kAimingId)); }
CChrStatusStance* stanceOf(const CChrBase& chr) { return static_cast<CChrStatusStance*>(chr.getStatus(kStanceId)); }

bool isRunning(const CChrStatus* s) { return s != nullptr && s->current.state != kNone; }
bool hasPending(const CChrStatus& s) { return s.reserved.state != StatusSet::kNoReservation; }
bool currentOrReserved(const CChrStatus& s, StatusSet pair) {
  return s.current == pair || (hasPending(s) && s.reserved == pair);
}
// Current or reserved pair is (0, 0), (0, 1) or (0, 2).
bool isIdlePair(const CChrStatus& s) {
  auto idle = [](StatusSet p) { return p.state == 0 && p.subState <= 2; };
  return idle(s.current) || (hasPending(s) && idle(s.reserved));
}
bool accepted(uint8_t result) { return !isStatusRefused(result); }

// True without a status; false without a key; with a running status that
// holds a skill: the key names neither the record nor the effective skill.
bool isOtherSkill(const CChrStatus* s, const SKILL_DATA* skill, uint16_t effective, const uint32_t* key) {
  if (s == nullptr)
    return true;
  if (key == nullptr)
    return false;
  if (!isRunning(s) || skill == nullptr)
    return true;
  return skill->id() != *key && effective != static_cast<uint16_t>(*key);
}
} // namespace

// ---- starting

bool CChrBase::prepareSkillAction(const SKILL_DATA* skill) {
  if (isPlayerControlled()) {
    if (skill == nullptr)
      return false;
    uint8_t kinds = kCostAll;
    if (!payActionCost(skill, false, &kinds, nullptr, nullptr, 1.0f, 1.0f, 0, 0))
      return false;
  }
  const int32_t oldState = getMainState();
  if (!requestMainStatus(0, kNone))
    return false;
  leaveMainState(oldState, 0);
  cancelEventRequest(0);
  cancelSkillRequest();
  return true;
}

bool CChrBase::startAiming(const SKILL_DATA* skill, const void* argument, int32_t value) {
  CChrStatusAiming* aiming = aimingOf(*this);
  if (aiming == nullptr || !prepareSkillAction(skill))
    return false;
  return aiming->start(*this, skill, argument, value);
}

bool CChrBase::startStance(const SKILL_DATA* skill, const void* argument, int32_t value) {
  CChrStatusStance* stance = stanceOf(*this);
  if (stance == nullptr || !prepareSkillAction(skill))
    return false;
  return stance->start(*this, skill, argument, value);
}

bool CChrBase::startBulletKnockOffFor(const SKILL_DATA* skill, const void*, int32_t value) {
  if (!prepareSkillAction(skill))
    return false;
  return bltKnockOff.start(*this, skill, value);
}

bool CChrBase::startBulletKnockOff(bool) {
  bltKnockOff.started = 1;
  if (bltKnockOff.current.state != 0 || bltKnockOff.current.subState >= 6)
    return false;
  return accepted(bltKnockOff.requestStatus(StatusSet::make(0, 6), *this));
}

bool CChrBase::startSkillCharge(int32_t a, int32_t b) {
  const bool started = sklCharge.start(*this, a, b);
  if (started)
    sklCharge.marked = 1;
  return started;
}

bool CChrBase::setSkillCharge(bool on) {
  if (!on)
    return sklCharge.stop(*this);
  sklCharge.startedFromInput = 1;
  if (sklCharge.current.state != 0)
    return false;
  if (!accepted(sklCharge.TUtilStatusBase::requestStatus(StatusSet::make(0, 4), *this)))
    return false;
  if (controller != nullptr)
    controller->onChargeStarted(*this);
  stepTutorialCounter();
  return true;
}

void CChrBase::stepTutorialCounter() {
  int32_t& tutorial = chrGameView().tutorialCounter;
  if (tutorial == 1)
    tutorial = 0;
  else if (tutorial == 3)
    tutorial = 2;
  else if (tutorial == 4)
    tutorial = 5;
}

int32_t CChrBase::mapSkillChargeId(int32_t id) {
  if ((id >= 40 && id <= 43) || (id >= 57 && id <= 72) || (id >= 112 && id <= 115) || (id >= 143 && id <= 146))
    return id;
  if (id >= 73 && id <= 88)
    return id - 16;
  return -1;
}

bool CChrBase::commitSkillCharge(int32_t chargeId) {
  if (!sklCharge.isActiveOrReserved(true)) {
    sklCharge.marked = 0;
    return false;
  }
  const int32_t mapped = isPlayerControlled() ? mapSkillChargeId(chargeId) : -1;
  bool committed = false;
  if (sklCharge.current.state == 0) {
    const uint8_t sub = sklCharge.current.subState;
    if (sub < 3) {
      if (accepted(sklCharge.requestStatus(StatusSet::make(0, 3), *this))) {
        sklCharge.chargeId = mapped;
        committed = true;
      }
    } else if (sub == 3) {
      sklCharge.cancel(*this);
      sklCharge.marked = 0;
      return false;
    }
  }
  sklCharge.marked = 0;
  return committed;
}

bool CChrBase::canHolyCharge(int32_t value) const { return holyCharge.canAdmit(*this, value); }

bool CChrBase::startHolyCharge(int32_t value, int32_t startValue, bool flag) {
  if (!canHolyCharge(value))
    return false;
  holyCharge.startValue = startValue;
  holyCharge.startFlag = flag ? 1 : 0;
  return true;
}

// ---- stopping

bool CChrBase::stopAiming() {
  CChrStatusAiming* aiming = aimingOf(*this);
  if (aiming == nullptr)
    return false;
  if (currentOrReserved(*aiming, StatusSet::make(0, 1))) {
    aiming->releaseRequested = 1;
    return true;
  }
  aiming->requestStatus(StatusSet::make(aiming->current.state, 3), *this);
  if (aiming->lock != 0)
    resetFaceControllers(1.0f);
  return true;
}

void CChrBase::finishAiming() {
  CChrStatusAiming* aiming = aimingOf(*this);
  if (!isRunning(aiming))
    return;
  auto finishing = [](uint8_t sub) { return sub == 5 || sub == 6; };
  if (finishing(aiming->current.subState) || (hasPending(*aiming) && finishing(aiming->reserved.subState)))
    return;
  aiming->finishCharge(*this);
  aiming->finishLock(*this);
  aiming->finishTarget(*this);
  aimTurn = 0;
  aiming->requestStatus(StatusSet::make(aiming->current.state, 5), *this);
}

void CChrBase::finishStance() {
  CChrStatusStance* stance = stanceOf(*this);
  if (!isRunning(stance))
    return;
  if (hasPending(*stance) && (stance->reserved.subState == 8 || stance->reserved.subState == 9))
    return;
  if (isRemote() && stance->current.subState >= 7)
    return;
  stance->endHold(*this);
  if (stance->modelState != 0) {
    resetModelStatesOfSet();
    stance->modelState = 0;
  }
  stance->endPose(*this);
  stance->requestStatus(StatusSet::make(stance->current.state, 7), *this);
}

void CChrBase::cancelStance() {
  if (CChrStatusStance* stance = stanceOf(*this); stance != nullptr)
    stance->requestStatus(StatusSet::make(stance->current.state, 5), *this);
  cancelPartialMotions();
}

bool CChrBase::releaseHolyCharge() {
  auto releasing = [](uint8_t s) { return s == 4 || s == 5; };
  const bool inRelease = releasing(holyCharge.current.state) ||
                         (hasPending(holyCharge) && releasing(holyCharge.reserved.state));
  if (!inRelease || holyCharge.cancelPending != 0)
    return false;
  return accepted(holyCharge.reserveStatus(StatusSet::make(6, kNone), *this));
}

bool CChrBase::cancelHolyCharge() {
  if (!isRunning(&holyCharge))
    return false;
  const uint8_t cur = holyCharge.current.state;
  const uint8_t res = hasPending(holyCharge) ? holyCharge.reserved.state : kNone;
  auto charging = [](uint8_t s) { return s >= 3 && s <= 5; };
  if (!charging(cur) && !charging(res))
    return true;
  if (cur == 4 || res == 4) {
    const CChrStatus* battle = getStatus(kBattleId);
    if (isRunning(battle) && battle->current.state != 2 && controller != nullptr)
      controller->onBattleReset(*this);
  }
  if (isStatusRefused(holyCharge.reserveStatus(StatusSet::make(7, kNone), *this)))
    holyCharge.cancelPending = 1;
  return true;
}

// ---- queries

bool CChrBase::isAiming() const { return isStatusActiveOrReserved(aimingOf(*this)); }

bool CChrBase::isAimingIdle() const {
  const CChrStatusAiming* aiming = aimingOf(*this);
  return isStatusActiveOrReserved(aiming) && isIdlePair(*aiming);
}

bool CChrBase::isAimingOtherSkill(const uint32_t* key) const {
  const CChrStatusAiming* aiming = aimingOf(*this);
  if (aiming == nullptr)
    return true;
  const uint16_t effective = checkSkillLevelCap(nullptr, aiming->skill, aiming->levelSlot, true);
  return isOtherSkill(aiming, aiming->skill, effective, key);
}

float CChrBase::getAimChargeRate() const {
  const CChrStatusAiming* aiming = aimingOf(*this);
  if (!isRunning(aiming))
    return 1.0f;
  const float time = aiming->chargeTime <= 0.0f ? 10.0f : aiming->chargeTime;
  return 1.0f + 4.0f * std::min(1.0f, aiming->chargeValue / time);
}

float CChrBase::getAimAngle() const {
  const CChrStatusAiming* aiming = aimingOf(*this);
  return isRunning(aiming) ? aiming->angleDegrees * 3.14159265f / 180.0f : 0.0f;
}

bool CChrBase::isAimLocked() const {
  const CChrStatusAiming* aiming = aimingOf(*this);
  return isRunning(aiming) && aiming->lock != 0 && aiming->skill != nullptr && aiming->levelSlot >= 3 &&
         aiming->levelSlot <= 5;
}

bool CChrBase::getAimReleaseFlag() const {
  const CChrStatusAiming* aiming = aimingOf(*this);
  return aiming != nullptr && aiming->releaseRequested != 0;
}

bool CChrBase::isAimFlagSet() const {
  const CChrStatusAiming* aiming = aimingOf(*this);
  return isRunning(aiming) && aiming->flag != 0;
}

int32_t CChrBase::getAimChargeLevel() const {
  const CChrStatusAiming* aiming = aimingOf(*this);
  if (aiming == nullptr)
    return 0;
  const int32_t count = std::clamp(aiming->thresholdCount, 0, CChrStatusAiming::kMaxThresholds);
  for (int32_t i = count - 1; i >= 0; --i)
    if (aiming->thresholds[i] < aiming->chargeValue)
      return std::min<int32_t>(i, aiming->maxChargeLevel);
  return 0;
}

bool CChrBase::isAimTargetKind2() const {
  const CChrStatusAiming* aiming = aimingOf(*this);
  return isRunning(aiming) && aiming->getTargetKind(*this) == 2;
}

bool CChrBase::isAimLockedOrActing(bool strict) const {
  const CChrStatusAiming* aiming = aimingOf(*this);
  if (isRunning(aiming) && aiming->lock != 0)
    return true;
  return isPlayingSkillAction() && (!strict || skillActionHold == 0);
}

bool CChrBase::isInStance() const { return isStatusActiveOrReserved(stanceOf(*this)); }

bool CChrBase::isStanceIdle() const {
  const CChrStatusStance* stance = stanceOf(*this);
  return isStatusActiveOrReserved(stance) && isIdlePair(*stance);
}

bool CChrBase::isStanceHolding() const {
  const CChrStatusStance* stance = stanceOf(*this);
  if (!isStatusActiveOrReserved(stance))
    return false;
  return stance->current == StatusSet::make(0, 3) || stance->current == StatusSet::make(0, 4) ||
         (hasPending(*stance) && stance->reserved == StatusSet::make(0, 2));
}

float CChrBase::getStanceFrames() const {
  const CChrStatusStance* stance = stanceOf(*this);
  return isRunning(stance) ? stance->holdTime * 60.0f : 0.0f;
}

bool CChrBase::isStanceOtherSkill(const uint32_t* key) const {
  const CChrStatusStance* stance = stanceOf(*this);
  return stance == nullptr || isOtherSkill(stance, stance->skill, stance->effectiveSkillId, key);
}

bool CChrBase::isKnockOffWindow() const {
  const CBltKnockOff& k = bltKnockOff;
  if (!k.isActiveOrReserved(true))
    return false;
  const bool pending = hasPending(k);
  auto window = [](uint8_t sub) { return sub >= 2 && sub <= 4; };
  return (k.current.state == 0 || (pending && k.reserved.state == 0)) &&
         (window(k.current.subState) || (pending && window(k.reserved.subState)));
}

bool CChrBase::isKnockOffIdle() const {
  return bltKnockOff.current.state == 0 || (hasPending(bltKnockOff) && bltKnockOff.reserved.state == 0);
}

bool CChrBase::isSkillCharging() const { return sklCharge.isActiveOrReserved(true); }

bool CChrBase::canPayActionCost(const SKILL_DATA* skill, uint8_t mode) const {
  uint8_t kinds = kCostAll;
  return payActionCost(skill, false, &kinds, nullptr, nullptr, 1.0f, 1.0f, mode, 0);
}

HolyChargeState* CChrBase::getHolyChargeState(HolyChargeState* out) const {
  if (out != nullptr)
    holyCharge.getState(out);
  return out;
}

uint16_t* CChrBase::getHolyChargeSkill(uint16_t* out) const {
  if (out != nullptr)
    *out = holyCharge.skillId;
  return out;
}

float CChrBase::getHolyChargeProgress() const {
  if (holyCharge.current.state != 1 && !(hasPending(holyCharge) && holyCharge.reserved.state == 1))
    return 0.0f;
  const HOLY_SKILL_DATA* record = findHolySkillRecord(holyCharge.level);
  if (record == nullptr)
    return 0.0f;
  const float t0 = record->stageThreshold(0);
  const float t1 = record->stageThreshold(1);
  const float t2 = record->stageThreshold(2);
  const float c = holyCharge.chargeValue;
  if (c >= t2)
    return 1.0f;
  if (c >= t1)
    return (c - t1) / (t2 - t1);
  if (c >= t0)
    return (c - t0) / (t1 - t0);
  // A first threshold of 0 would divide by zero: no progress then.
  return t0 > 0.0f ? c / t0 : 0.0f;
}

// ---- skill use

void CChrBase::onSkillUsed(const SKILL_DATA* skill, int32_t value) {
  skillUseCounter = 0;
  skillUseValue = 0;
  std::memset(skillUseScratch, 0, sizeof skillUseScratch);
  if (controller != nullptr)
    controller->onSkillUsed(skill, *this, value);
  if (skill != nullptr) {
    // The equipment abilities fire; what they give is not used here.
    if (skill->skillClass() == 3)
      triggerEquipAbilities(5, this, 0, 0.0f, 3);
    else if (isGroupASkill(skill))
      triggerEquipAbilities(6, this, 0, 0.0f, 3);
    Reaction::CReactionMng* reactions = Reaction::CReactionMng::instance();
    if (reactions != nullptr && reactions->canReact(1, this)) {
      Reaction::REACTION_EVENT event;
      event.kind = 1;
      event.ids[0] = event.ids[1] = static_cast<int32_t>(skill->id());
      const CChrBase* owner = ownerHandle.get();
      event.charaId0 = (owner != nullptr && owner != this ? owner : this)->getCharaId();
      Reaction::makeReactionActor(getTargetChr(), &event);
      reactions->postEvent(event);
    }
  }
  skillActionStarting = 0;
  if (skill != nullptr && isPlayerControlled() &&
      (skill->u8(kSkillLockOnKind) == 3 || (skill->flags() & kSkillFlagLockOn) != 0)) {
    if (CChrBase* previous = lockOnHandle.get(); previous != nullptr)
      releaseLockOnDelay(previous);
    lockOnHandle.clear();
    if (CChrBase* target = getTargetChr(); target != nullptr && target->getSideRelation(0) != 1) {
      lockOnHandle = target->selfHandle;
      addLockOnDelay(target);
    }
  }
  if ((gameOptionFlags() & kGameOptionWeaponSkillAssist) != 0) {
    if (assistByte != 0)
      buff.removeBySkill(kAssistSkillOff);
    if (assistByte == 1)
      applySkillEffects(kAssistSkillOn, getKey(), 0);
    else
      buff.removeBySkill(kAssistSkillOn);
  }
}
