// AI movement permissions, restriction layers, command-move queries, AI
// points and hover of a character.
//
// The checks run inside the AI move statuses' handlers on the character's
// phase jobs and only read the character, its statuses and the world's
// switches. The restriction layers are plain words written by scripts (frame
// thread) and the networked classes between phases.
#include <algorithm>

#include "game/battle/battle_clock.h"
#include "game/battle/battle_param.h"
#include "game/battle/skill_data.h"
#include "game/character/chr_base.h"
#include "game/character/chr_data_set.h"
#include "game/character/chr_game_view.h"
#include "game/event/script_contexts.h"
#include "game/techrec/tr_playback.h"

namespace {
constexpr int32_t kBattleStatusId = 5, kHoverStatusId = 11, kStatus12Id = 12, kStanceStatusId = 18,
                  kSitStatusId = 23, kMimicStatusId = 31;
constexpr uint8_t kNone = StatusSet::kNone, kNoReservation = StatusSet::kNoReservation;
constexpr uint8_t kKindNeverMoves = 252;
constexpr size_t kAiOffByte = 138, kStepFlagByte = 152;
constexpr float kHoldTimerEpsilon = 1.1920929e-7f;
constexpr uint16_t kBuffTypeNoCommandMove = 9;
constexpr uint8_t kPlaybackAllowsAi = 1u << 4;
constexpr uint8_t kAttackedReactionHover = 26;
constexpr int32_t kBuffIdMax = 90;

bool enabled(const CChrStatus* s) { return s != nullptr && s->isEnabled(); }

// The state a pending reservation names, else the current state.
uint8_t effectiveState(const CChrStatus& s) { return s.hasReservation() ? s.reserved.state : s.current.state; }

// State st (current or reserved) with a sub-state in [lo, hi] (current, or
// the reserved one while a reservation is pending).
bool inStateWithSub(const CChrStatus* s, uint8_t st, uint8_t lo, uint8_t hi) {
  if (s == nullptr || !isStatusInState(s, st))
    return false;
  const uint8_t sub = s->hasReservation() ? s->reserved.subState : s->current.subState;
  return sub >= lo && sub <= hi;
}

// F(x): x is enabled and every other one of prowl, command move, team trace
// and trace move is absent or disabled.
bool onlyEnabled(const CChrBase& chr, const CChrStatus* wanted) {
  if (!enabled(wanted))
    return false;
  const CChrStatus* others[] = {chr.prowlStatus, chr.cmdMoveStatus, chr.teamTraceStatus, chr.trMoveStatus};
  for (const CChrStatus* s : others)
    if (s != wanted && enabled(s))
      return false;
  return true;
}
}  // namespace

// ---- Common conditions

namespace {
// The conditions of the permission table, by letter.
struct PermissionTerms {
  const CChrBase& c;

  bool notPlayerInput() const {  // A
    return c.controller == nullptr || c.controller->getKind() != CChrControllerBase::kKindPlayer;
  }
  bool kindMoves() const { return c.setting == nullptr || c.setting->kind() <= kKindNeverMoves; }  // B
  bool mainIdle() const {  // C
    const CChrStatusMain* main = c.getMainStatusObject();
    return main != nullptr ? isStatusInState(main, 0) : c.attacked.idle != 0;
  }
  bool alive() const { return c.getHp() > 0; }                                             // D
  bool aliveOrAllied() const { return c.getHp() > 0 || c.isHeldByAlliedSkill(); }          // D2
  bool notHeld() const {  // E
    return c.eventSlotActive[0] == 0 && c.eventSlotArmed[0] == 0 && !isChrHeldByGame(&c) && !c.isBlockedA() &&
           !c.isBlockedB();
  }
  bool playbackRuns() const {  // H'
    CTrPlaybackMng* manager = CTrPlaybackMng::instance();
    return manager != nullptr && manager->isPlaying(c.getKey());
  }
  bool playbackAllows() const {  // H
    return !playbackRuns() || (chrGameView().playbackFlags & kPlaybackAllowsAi) != 0;
  }
  bool noSkillPose() const {  // J
    return !isStatusActiveOrReserved(c.getStatus(CChrBase::kAimingStatusId)) &&
           !isStatusActiveOrReserved(c.getStatus(kStanceStatusId)) && !isStatusActiveOrReserved(&c.sklCharge);
  }
  bool notSitting() const {  // K
    const CChrStatus* sit = c.getStatus(kSitStatusId);
    return sit == nullptr || sit->current.state == kNone;
  }
  bool notSeatingForNpc() const {  // K'
    const CChrStatus* sit = c.getStatus(kSitStatusId);
    if (sit == nullptr)
      return true;
    const bool seated = c.sitStatus.seated != 0;
    return !((isStatusInState(sit, 0) && !seated) || (isStatusInState(sit, 1) && !seated));
  }
  bool holyChargeIdle() const {  // L
    const CChrStatusHolyCharge& h = c.holyCharge;
    const uint8_t cur = h.current.state, res = h.reserved.state;
    return cur > 3 && (res >= kNoReservation || res > 3) && cur != 6 && res != 6;
  }
  bool aiMoveAllowed() const { return !c.isRestricted(CChrBase::kRestrictAiMove); }  // M
  bool noCommandMoveBuff() const {  // N
    uint16_t ids[kBuffIdMax];
    uint32_t givers[kBuffIdMax];
    const int32_t n = c.buff.listBuffs(ids, givers, kBuffIdMax);
    for (int32_t i = 0; i < n; ++i)
      if (const BUFF_DATA* record = findBuffData(ids[i]); record != nullptr && record->type == kBuffTypeNoCommandMove)
        return false;
    return true;
  }
  // The AI-off byte: the parameter record's, replaced by the arrangement
  // slot's and then by the character's override when they are not -1.
  int32_t aiOff() const {
    if (c.aiOffOverride != -1)
      return c.aiOffOverride;
    if (c.arrangementSlot != nullptr && c.arrangementSlot->aiOffByte != -1)
      return c.arrangementSlot->aiOffByte;
    return c.setting != nullptr ? c.setting->byteAt(kAiOffByte) : 0;
  }
};
}  // namespace

bool CChrBase::canProwl() const {
  const PermissionTerms t{*this};
  if (t.aiOff() != 0)
    return false;
  const uint16_t noSkill = 0;
  if (!checkSkillUse(2, &noSkill, false, nullptr, true))
    return false;
  if (!t.notPlayerInput() || !t.kindMoves() || !t.notHeld())
    return false;
  if (!(holdTimer < kHoldTimerEpsilon) || isInBattle() || isStatusActiveOrReserved(getStatus(kMimicStatusId)))
    return false;
  if (displayLevel >= 3 || !onlyEnabled(*this, prowlStatus))
    return false;
  if (!canAct(false) && !isProwlTurning())
    return false;
  if (arrangementSlot == nullptr || !arrangementSlot->canWander())
    return false;
  return t.playbackAllows() && t.noSkillPose() && t.notSitting() && t.holyChargeIdle() && t.aiMoveAllowed();
}

bool CChrBase::canTeamTrace() const {
  const PermissionTerms t{*this};
  return t.notPlayerInput() && t.kindMoves() && t.mainIdle() && t.alive() && t.notHeld() &&
         onlyEnabled(*this, teamTraceStatus) && canAct(false) && t.playbackAllows() && t.noSkillPose() &&
         t.notSitting() && t.holyChargeIdle() && t.aiMoveAllowed();
}

bool CChrBase::canNpcTeamTrace() const {
  const PermissionTerms t{*this};
  return t.notPlayerInput() && t.kindMoves() && t.mainIdle() && t.alive() && t.notHeld() &&
         onlyEnabled(*this, teamTraceStatus) && canAct(false) && t.playbackAllows() && t.noSkillPose() &&
         t.notSeatingForNpc();
}

bool CChrBase::canRunCommandMove() const {
  const PermissionTerms t{*this};
  return t.kindMoves() && t.notHeld() && t.aliveOrAllied() && onlyEnabled(*this, cmdMoveStatus) && canAct(true) &&
         t.noSkillPose() && t.notSitting() && t.holyChargeIdle() && t.noCommandMoveBuff() && t.playbackAllows() &&
         t.aiMoveAllowed();
}

bool CChrBase::canTraceMove() const {
  const PermissionTerms t{*this};
  return isActionable() && t.kindMoves() && t.notHeld() && onlyEnabled(*this, trMoveStatus) && canAct(true) &&
         t.playbackRuns() && t.noSkillPose() && t.notSitting() && t.holyChargeIdle() && t.aiMoveAllowed();
}

// ---- Restrictions

bool CChrBase::isRestricted(int32_t bit) const {
  if (bit < 0 || bit >= kRestrictionBits)
    return false;
  const uint32_t all = restrictionLayers[0] | restrictionLayers[1] | restrictionLayers[2] | restrictionLayers[3];
  return ((all >> bit) & 1u) != 0;
}

void CChrBase::setRestriction(int32_t layer, int32_t bit, bool on) {
  if (bit < 0 || bit >= kRestrictionBits)
    throwBitsetPositionError();
  if (layer < 0 || layer >= kRestrictionLayers)
    layer = 0;
  const bool was = isRestricted(bit);
  const uint32_t mask = 1u << bit;
  restrictionLayers[layer] = on ? (restrictionLayers[layer] | mask) : (restrictionLayers[layer] & ~mask);
  const bool now = isRestricted(bit);
  if (was == now)
    return;
  if (now) {
    if (bit == kRestrictPlayback) {
      if (CTrPlaybackMng* manager = CTrPlaybackMng::instance(); manager != nullptr && manager->isPlaying(getKey()))
        stopPlaybackForStyleChange();
    } else if (bit == kRestrictSkillReserve) {
      commandSkill.skillNo = 0;
      commandSkill.argument = -1;
      commandSkill.changed = 1;
    } else if (bit == kRestrictCmdSkillReserved && cmdMoveStatus != nullptr) {
      cmdMoveStatus->skillReserved = 1;
      cmdMoveStatus->target = 255;
    }
  }
  if (controller != nullptr)
    controller->onRestrictionChanged(bit, was, now);
}

void CChrBase::setAllRestrictions(int32_t layer, bool on) {
  for (int32_t bit = 0; bit < kRestrictionBits; ++bit)
    setRestriction(layer, bit, on);
}

bool CChrBase::setFreeMoveFlag(uint8_t value) {
  if (value != 0 && isRestricted(kRestrictFreeMove))
    return false;
  freeMoveFlag = value;
  return true;
}

// ---- Command move

bool CChrBase::isCommandMoveState5() const { return enabled(cmdMoveStatus) && isStatusInState(cmdMoveStatus, 5); }

bool CChrBase::isCommandMoveState6() const { return enabled(cmdMoveStatus) && isStatusInState(cmdMoveStatus, 6); }

bool CChrBase::isCommandMoveStepping() const {
  const CChrStatusCmdMove* s = cmdMoveStatus;
  if (!enabled(s))
    return false;
  const auto stepping = [](StatusSet p) { return p.state == 2 && p.subState >= 2 && p.subState <= 4; };
  return stepping(s->current) || (s->hasReservation() && stepping(s->reserved));
}

bool CChrBase::canCommandMoveStep() const {
  const CChrStatusCmdMove* s = cmdMoveStatus;
  if (!enabled(s) || s->current.state != 2 || (s->mode != 2 && s->mode != 3))
    return false;
  if (isStatusInState(getMainStatusObject(), 5))
    return true;
  return PermissionTerms{*this}.mainIdle() && setting != nullptr && setting->byteAt(kStepFlagByte) != 0;
}

bool CChrBase::isCommandMoveWaiting() const {
  const CChrStatusCmdMove* s = cmdMoveStatus;
  return s != nullptr && isStatusInState(s, 4) && s->phase == 4 && s->waiting != 0;
}

void CChrBase::getCommandMoveGoal(float4* out, int32_t /*ignored*/, bool* computed) const {
  float4 goal = position;
  bool found = false;
  if (cmdMoveStatus != nullptr) {
    float4 point{};
    if ((cmdMoveStatus->computeGoal(*this, getTarget(), &point) & CChrStatusCmdMove::kGoalComputed) != 0) {
      goal = point;
      found = true;
    }
  }
  if (out != nullptr)
    *out = goal;
  if (computed != nullptr)
    *computed = found;
}

void CChrBase::updateCommandMoveWaitTime() {
  if (isEventScriptRunning())
    return;
  CChrStatusCmdMove* s = cmdMoveStatus;
  if (!isActionable() || s == nullptr || !s->isActive() || !s->isEnabled() || isPlayerControlled() ||
      getSideRelation(0) == 1 || isPlayingSkillAction() || eventSlotActive[0] != 0 || eventSlotArmed[0] != 0)
    return;
  if (s->waitA != -2.0f && s->waitB != 0.0f)
    commandMoveWaitTime =
        std::clamp(commandMoveWaitTime + getTimeScaleSelf() * battleFrameStep(), 0.0f, kCommandMoveWaitMax);
  else
    commandMoveWaitTime = 0.0f;
}

// ---- AI points

bool CChrBase::hasAiTargetPoint() const {
  const CChrControllerBase::AiState* ai = controller != nullptr ? controller->getAiState() : nullptr;
  return ai != nullptr && ai->holdsPoints();
}

bool CChrBase::getAiTargetPosition(float4* out, bool fallBack) const {
  const CChrControllerBase::AiState* ai = controller != nullptr ? controller->getAiState() : nullptr;
  if (ai != nullptr && ai->holdsPoints()) {
    *out = ai->valid != 0 ? ai->targetPoint : float4{};
    return ai->valid != 0;
  }
  if (!fallBack)
    return false;
  const CAtkObjBase* target = getTarget();
  if (target == nullptr)
    return false;
  *out = target->getTargetPointPosition();
  return true;
}

bool CChrBase::getAiMovePosition(float4* out) const {
  const CChrControllerBase::AiState* ai = controller != nullptr ? controller->getAiState() : nullptr;
  if (ai != nullptr && ai->holdsPoints()) {
    *out = ai->valid != 0 ? ai->movePoint : float4{};
    return ai->valid != 0;
  }
  const CAtkObjBase* target = getTarget();
  if (target == nullptr)
    return false;
  *out = float4{0.0f, target->getAngle(), 0.0f, 0.0f};
  return true;
}

// ---- Other movement queries

bool CChrBase::isMoveBlocked() const {
  const CChrStatusMain* main = getMainStatusObject();
  for (uint8_t st : {uint8_t{1}, uint8_t{4}, uint8_t{5}, uint8_t{8}, uint8_t{11}})
    if (isStatusInState(main, st))
      return true;
  return isStatusActiveOrReserved(&bltKnockOff) || isStatusActiveOrReserved(getStatus(kStanceStatusId)) ||
         isStatusActiveOrReserved(getStatus(kLadderStatusId)) || isControllerHolding();
}

bool CChrBase::isStanceGuarding() const {
  const CChrStatus* s = getStatus(kStanceStatusId);
  if (s == nullptr)
    return false;
  const auto guarding = [](StatusSet p) { return p.state == 0 && p.subState >= 1 && p.subState <= 4; };
  return guarding(s->current) || (s->hasReservation() && guarding(s->reserved));
}

bool CChrBase::isStatus12Idle() const {
  const CChrStatus* s = getStatus(kStatus12Id);
  return s == nullptr || !s->isActive();
}

void CChrBase::stopScheduleMove() {
  const CChrStatusSchedule* s = scheduleStatus;
  if (s == nullptr || !s->isActive() || !s->isEnabled())
    return;
  const uint8_t st = s->current.state;
  if (st == 2 || st == 3 || st == 4 || st == 6 || (st == 5 && s->current.subState == 0))
    stopMove();
}

bool CChrBase::isFreeForPush() const {
  const PermissionTerms t{*this};
  if (!t.kindMoves())
    return false;
  if (!t.mainIdle() && !isStatusInState(getMainStatusObject(), 5))
    return false;
  for (int32_t slot = 0; slot < 2; ++slot)
    if (eventSlotActive[slot] != 0 || eventSlotArmed[slot] != 0)
      return false;
  if (isPlayingSkillAction() || !t.noSkillPose() || isInSpecialState())
    return false;
  return !isStatusInState(&bltKnockOff, 0);
}

bool CChrBase::isProwlTurning() const { return enabled(prowlStatus) && inStateWithSub(prowlStatus, 1, 2, 3); }

// ---- Hover

bool CChrBase::isCategory12To17() const {
  return setting != nullptr && setting->moveCategory() >= 12 && setting->moveCategory() <= 17;
}

bool CChrBase::isHovering() const {
  if (!isCategory6To11() || getStatus(kHoverStatusId) == nullptr)
    return false;
  return effectiveState(hoverStatus) < 3;
}

bool CChrBase::isNotHovering() const {
  return !isCategory6To11() || getStatus(kHoverStatusId) == nullptr || !hoverStatus.isActive();
}

bool CChrBase::doesHoverFollowGround() const {
  if (!isCategory6To11() || isStatusActiveOrReserved(getStatus(kMimicStatusId)))
    return false;
  if (PermissionTerms{*this}.mainIdle())
    return true;
  const CChrStatusMain* main = getMainStatusObject();
  return main != nullptr && main->current.state == 6 && getAttackedReaction() == kAttackedReactionHover;
}

float CChrBase::drawHoverHeight(bool current) {
  if (graphicRecord == nullptr)
    return 0.0f;
  if (current)
    return getStatus(kHoverStatusId) != nullptr ? hoverStatus.targetOffset : 0.0f;
  const CChrStatus* battle = getStatus(kBattleStatusId);
  if (battle != nullptr && battle->isActive() && (isHumanModel() || getTarget() != nullptr))
    return graphicRecord->battleHoverHeight();
  const float a = graphicRecord->hoverBound(0), b = graphicRecord->hoverBound(1);
  const float lo = std::min(a, b), hi = std::max(a, b);
  return static_cast<float>(drawChrRandomClosed() * static_cast<double>(hi - lo) + static_cast<double>(lo));
}

bool CChrBase::startHover(float height) {
  if (getStatus(kHoverStatusId) == nullptr)
    return false;
  CChrStatusHover& h = hoverStatus;
  const float offset = height == -1.0f ? drawHoverHeight(false) : height;
  if (h.isActive()) {
    h.targetOffset = offset;
    return true;
  }
  h.targetOffset = offset;
  if (h.startedBefore == 0) {
    h.appliedOffset = 0.0f;
    h.targetAltitude = kAltitudeUnknown;
    h.groundAltitude = kAltitudeUnknown;
    h.requestStatus(StatusSet::make(0, 0), *this);
  } else {
    h.startedBefore = 0;
    h.appliedOffset = offset;
    if (h.groundAltitude != kAltitudeUnknown)
      h.targetAltitude = h.groundAltitude + offset;
    h.requestStatus(StatusSet::make(1, 0), *this);
  }
  h.request = 0;
  return true;
}

bool CChrBase::setHoverHeight(float height) {
  if (getStatus(kHoverStatusId) == nullptr)
    return false;
  hoverStatus.targetOffset = height == -1.0f ? drawHoverHeight(false) : height;
  return true;
}

bool CChrBase::endHover() {
  if (getStatus(kHoverStatusId) == nullptr)
    return false;
  hoverStatus.requestStatus(StatusSet::make(2, 0), *this);
  hoverStatus.request = 0;
  return true;
}

float CChrBase::updateHoverAltitude(float ground, bool atOnce) {
  if (getStatus(kHoverStatusId) == nullptr)
    return ground;
  CChrStatusHover& h = hoverStatus;
  const float goal = ground + h.appliedOffset;
  if (atOnce) {
    h.groundAltitude = ground;
    h.targetAltitude = goal;
    return h.targetAltitude;
  }
  const float reference = objectFlag >= 2 && objectFlag <= 4 ? prevPosition.y : position.y;
  h.groundAltitude = ground;
  if (!doesHoverFollowGround()) {
    h.targetAltitude = std::max(h.targetAltitude, goal);
    return h.targetAltitude;
  }
  const float step = battleFrameStep() * getTimeScaleSelf();
  float altitude = reference;
  if (h.blendTime <= 0.0f) {
    const float most = getWalkSpeed() * step;
    altitude = goal > reference ? std::min(goal, reference + most) : std::max(goal, reference - most);
  } else {
    const float f = std::clamp(h.blendElapsed / h.blendTime, 0.0f, 1.0f);
    altitude = reference + (goal - reference) * f;
    h.blendElapsed += step;
    if (h.blendElapsed > h.blendTime)
      h.blendTime = 0.0f;
  }
  h.targetAltitude = altitude;
  return altitude;
}
