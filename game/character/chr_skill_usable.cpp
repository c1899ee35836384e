// Skill and action usability: the "act_cancel.dat" permission matrix read by
// action kind and action state code, the interrupt priorities that decide
// the conditional cells, the line-and-skill request, the skill-use counters
// and the small skill predicates beside them.
#include "game/battle/sa_manager.h"
#include "game/battle/skill_data.h"
#include "game/character/chr_base.h"
#include "game/data/act_cancel.h"
#include "game/event/script_contexts.h"

namespace {
constexpr int32_t kMainStatusId = 0, kLadderStatusId = 1, kJumpStatusId = 4, kTurnStatusId = 13, kSitStatusId = 23,
                  kHandsStatusId = 25, kHugStatusId = 26, kCallingStatusId = 27, kSubMenuStatusId = 28,
                  kEmotionStatusId = 29, kMimicStatusId = 31;
constexpr int32_t kCodeRefused = 48;
constexpr uint32_t kFreeActionFlag = 0x2000u, kHeldKind1Flag = 0x8000u;
constexpr uint16_t kFreeActionFirst = 50000, kFreeActionLast = 50023;
constexpr int32_t kFreeActionKind = 12;
constexpr uint8_t kTopPriority = 255;
constexpr int32_t kLockOffCategory = 21;
constexpr int32_t kLockOffFlag = 19;
constexpr int32_t kLineWaitsForReaction = 6001;
constexpr uint8_t kReactionState = 6;

using Pair = StatusSet;

// The status is active (a current state, or a pending reservation of one).
bool active(const CChrStatus* s) {
  return s != nullptr && s->TUtilStatusNext<StatusSet, CChrBase>::isActiveOrReserved(true);
}
// The current state, or a pending reserved state, equals state.
bool stateOr(const CChrStatus* s, uint8_t state) {
  return s->current.state == state || (s->hasReservation() && s->reserved.state == state);
}
bool stateOr2or4(const CChrStatus* s) { return stateOr(s, 2) || stateOr(s, 4); }
bool subIn234(uint8_t sub) { return sub >= 2 && sub <= 4; }

// The idle cascade of state code 0: what a character without a main action does.
int32_t idleCode(const CChrBase& chr) {
  if (chr.swimming != 0)
    return chr.swimMode >= 2 && chr.swimMode <= 4 ? 2 : 1;
  if (const CChrStatus* hug = chr.getStatus(kHugStatusId); active(hug))
    return hug->current.state == 1 || hug->current.state == Pair::kNone ? 30 : 29;
  if (const CChrStatus* hands = chr.getStatus(kHandsStatusId); active(hands))
    return hands->current.state == 1 || hands->current.state == Pair::kNone ? 32 : 31;
  if (const CChrStatus* ladder = chr.getStatus(kLadderStatusId); active(ladder)) {
    const uint8_t st = ladder->current.state, res = ladder->reserved.state;
    return st != 0 && st != 1 && res != 0 && res != 1 ? 3 : 4;
  }
  if (const CChrStatus* jump = chr.getStatus(kJumpStatusId); active(jump)) {
    if (jump->current.state == 5)
      return jump->current.subState == 2 ? 5 : 7;
    if (jump->reserved.state == 5)
      return jump->reserved.subState == 2 ? 5 : 7;
    const uint8_t st = jump->current.state, res = jump->reserved.state;
    if (st == 3 || st == 4 || (res != Pair::kNoReservation && (res == 3 || res == 4)))
      return 6;
    return 5;
  }
  if (const CChrStatus* sit = chr.getStatus(kSitStatusId); active(sit)) {
    const bool seated = chr.sitStatus.seated != 0;
    if (seated) {
      if (stateOr(sit, 2))
        return 34;
      if (stateOr(sit, 0) || stateOr(sit, 1))
        return 33;
    } else {
      if (stateOr(sit, 2))
        return 36;
      if (stateOr(sit, 0) || stateOr(sit, 1))
        return 35;
    }
  }
  if (active(chr.getStatus(kSubMenuStatusId)))
    return 38;
  if (active(chr.getStatus(kCallingStatusId)))
    return 37;
  if (const CChrStatus* emotion = chr.getStatus(kEmotionStatusId); active(emotion)) {
    const uint8_t st = emotion->current.state, res = emotion->reserved.state;
    if ((st >= 3 && st <= 10) || (res >= 3 && res <= 10))
      return 40;
    if (st < 3 || st == 11 || res < 3 || res == 11)
      return 39;
  }
  const CChrControllerBase* controller = chr.getController();
  if (controller != nullptr && controller->isActionBusy())
    return 25;
  return 0;
}

// The bullet knock-off status holds a bullet (state 0, sub-state 2-4, current or reserved).
bool isKnockingOff(const CChrBase& chr) {
  const CBltKnockOff& k = chr.bltKnockOff;
  if (!k.isActiveOrReserved(true))
    return false;
  const bool reserved = k.hasReservation();
  const bool state0 = k.current.state == 0 || (reserved && k.reserved.state == 0);
  const bool sub = subIn234(k.current.subState) || (reserved && subIn234(k.reserved.subState));
  return state0 && sub;
}

// The turn status turns hard: state (or reservation) 2 or 4, and while it
// runs, its current pair in state 2 or 4 with sub-state 3 or 4.
bool isTurningHard(const CChrBase& chr) {
  const CChrStatus* turn = chr.getStatus(kTurnStatusId);
  if (turn == nullptr || !stateOr2or4(turn))
    return false;
  if (turn->current.state == Pair::kNone)
    return true;
  const uint8_t st = turn->current.state, sub = turn->current.subState;
  return (st == 2 || st == 4) && (sub == 3 || sub == 4);
}

bool isCountedSkill(const SKILL_DATA* skill) {
  if (skill == nullptr)
    return false;
  const uint8_t type = skill->type();
  if (type != 1 && type != 2 && type <= 5)
    return false;
  switch (skill->useCounterClass()) {
  case 1: case 2: case 3: case 5: case 10: case 15: return true;
  default: return false;
  }
}
} // namespace

const ACT_CANCEL_DATA* CChrBase::findActCancelRow(int32_t kind, const uint16_t* skillNo) {
  if (kind == 3 || kind == 4 || kind == 5 || kind == 6 || kind == kFreeActionKind) {
    const uint16_t no = skillNo != nullptr ? *skillNo : 0;
    if (no >= kFreeActionFirst && no <= kFreeActionLast) {
      kind = kFreeActionKind;
    } else if (const SKILL_DATA* skill = findSkillData(no); skill != nullptr) {
      if ((skill->flags() & kFreeActionFlag) != 0)
        kind = kFreeActionKind;
      else
        switch (skill->type()) {
        case 8: kind = 3; break;
        case 5: kind = 5; break;
        case 3: kind = 6; break;
        default: kind = 4; break;
        }
    }
  }
  return findActCancelKind(kind);
}

bool CChrBase::isSkillPlayMarked() const {
  if (!isPlayingSkillAction())
    return false;
  CSaManager* plays = CSaManager::instance();
  const CSaPlay* play = plays != nullptr ? plays->getPlayById(skillActionPlayId) : nullptr;
  return play != nullptr && play->phaseValue == 1;
}

int32_t CChrBase::getActionStateCode(int32_t kind) const {
  const CChrStatus* main = getStatus(kMainStatusId);
  int32_t s = 0;
  int8_t g = 0;
  if (main == nullptr) {
    s = controller != nullptr && controller->getKind() == CChrControllerBase::kKindPlayer ? -1 : 0;
  } else {
    const bool reserved = main->hasReservation();
    s = main->current.state;
    if (s == 0 && reserved)
      s = main->reserved.state;
    g = static_cast<int8_t>(reserved ? main->reserved.state : main->current.subState);
  }
  // W: the play's window 0 for kind 5, the play's flag 1 otherwise.
  const auto w = [&]() {
    if (kind == 5)
      return getSkillPlayWindow(skillActionPlayId, 0, 1.0f);
    return isSkillPlayFlagSet();
  };
  switch (s) {
  case 0: return idleCode(*this);
  case 1: return isInSkillWindow2() ? 10 : w() ? 9 : 8;
  case 2: return g < 1 || g == 3 ? 23 : 24;
  case 3: return g <= 2 ? 21 : 22;
  case 4:
    if (isKnockingOff(*this))
      return 24;
    if (isSkillPlayMarked())
      return 14;
    if (isInSkillWindow2())
      return 13;
    return w() ? 12 : 11;
  case 5:
    if (isInSkillWindow2() || isTurningHard(*this))
      return 17;
    return w() ? 16 : 15;
  case 6:
    if (attacked.reaction == 1 || attacked.reaction == 2)
      return 44;
    return attacked.hold != 0 ? 43 : 42;
  case 7: return 47;
  case 8: return 45;
  case 9: return 46;
  case 10: return 41;
  case 11: return isInSkillWindow2() ? 20 : w() ? 19 : 18;
  case 12: return stateOr(&holyCharge, 4) ? 27 : 26;
  default: return kCodeRefused;
  }
}

bool CChrBase::checkSkillUse(int32_t kind, const uint16_t* skillNo, bool allowLevel3, uint8_t* interrupted,
                             bool notify) const {
  const ACT_CANCEL_DATA* row = findActCancelRow(kind, skillNo);
  if (row == nullptr)
    return false;
  const int32_t code = getActionStateCode(kind);
  if (code < 0 || code >= ACT_CANCEL_DATA::kCodes)
    return false;
  const uint16_t no = skillNo != nullptr ? *skillNo : 0;
  const SKILL_DATA* next = findSkillData(no);
  const SKILL_DATA* running = findSkillData(static_cast<uint32_t>(getActionSkillId()));
  int32_t priority = next != nullptr ? next->interruptPriority() : 1;
  const CChrStatus* turn = getStatus(kTurnStatusId);
  const int32_t resistance = running != nullptr ? running->interruptResistance() : turn != nullptr ? 3 : 1;
  const bool skillCode = code == 0 || (code >= 8 && code <= 14);
  const uint8_t cell = row->permission[code];
  switch (cell) {
  case 0:
    if (running != nullptr && resistance == 0 && skillCode)
      return true;
    return priority == kTopPriority && resistance < kTopPriority && skillCode;
  case 1:
    return true;
  case 2:
  case 3:
    if (next == nullptr)
      return cell == 3 && allowLevel3;
    if (running == nullptr && (turn == nullptr || !stateOr2or4(turn)))
      return true;
    if (allowLevel3 && cell == 3)
      priority = next->altInterruptPriority();
    if (running != nullptr && next->id() == running->id())
      return false;
    if (controller != nullptr && controller->acceptsSkill(no))
      return true;
    if (resistance <= priority) {
      if (notify && controller != nullptr && isGroupASkill(next))
        controller->onSkillInterrupt(1, no);
      if (interrupted != nullptr)
        *interrupted = 1;
      return true;
    }
    return false;
  default:
    return false;
  }
}

bool CChrBase::checkSkillUseFor(int32_t kind, const uint32_t* value, uint8_t* interrupted, bool notify) const {
  const uint16_t no = value != nullptr ? static_cast<uint16_t>(*value & 0xFFFFu) : 0;
  return checkSkillUse(kind, &no, false, interrupted, notify);
}

bool CChrBase::isHeldSkillKind1() const {
  const SKILL_DATA* held = findSkillData(static_cast<uint32_t>(getActionSkillId()));
  return held != nullptr && held->kind() == 1;
}

bool CChrBase::isHeldSkillKind1Flagged() const {
  const SKILL_DATA* held = findSkillData(static_cast<uint32_t>(getActionSkillId()));
  return held != nullptr && held->kind() == 1 && (held->flags() & kHeldKind1Flag) != 0;
}

bool CChrBase::canBeLockedOn() const {
  if (isEventScriptRunning() || active(getStatus(kMimicStatusId)) || testFlag(kLockOffFlag) || !isActionable())
    return false;
  const SKILL_DATA* held = findSkillData(static_cast<uint32_t>(getActionSkillId()));
  return held == nullptr || held->category() != kLockOffCategory;
}

void CChrBase::getSkillCostKindMask(uint8_t* out, const SKILL_DATA* skill) {
  if (out != nullptr)
    *out = skill != nullptr && skill->skillClass() == 3 ? 36 : 0;
}

void CChrBase::countSkillUse(const SKILL_DATA* skill) {
  if (!isCountedSkill(skill))
    return;
  for (uint32_t& counter : skillUseCounters)
    if (counter < kSkillUseCountMax)
      ++counter;
}

void CChrBase::resetSkillUseCount(const uint16_t* skillNo) {
  if (skillNo != nullptr && isCountedSkill(findSkillData(*skillNo)))
    skillUseCounters[0] = skillUseCounters[1] = 0;
}

bool CChrBase::queueLineAndSkill(const int32_t* valueA, int32_t lineKind, const uint16_t* skillNo, int32_t priority) {
  const CChrStatus* main = getStatus(kMainStatusId);
  if (lineKind == kLineWaitsForReaction && main != nullptr && stateOr(main, kReactionState))
    return false;
  if (queuedLineRequest.priority != 0 && queuedLineRequest.priority >= priority)
    return false;
  queuedLineRequest.valueA = valueA != nullptr ? *valueA : 0;
  queuedLineRequest.lineKind = lineKind;
  queuedLineRequest.skillNo = skillNo != nullptr ? *skillNo : 0;
  queuedLineRequest.priority = priority;
  return lineKind != 0;
}
