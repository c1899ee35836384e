// Skill and action usability: the "act_cancel.dat" permission matrix read by
// action kind and action state code, the interrupt priorities that decide
// the conditional cells, the line-and-skill request, the command-skill
// reservation, the skill-use counters and the small skill predicates beside
// them.
#include <algorithm>
#include <cstdint>

#include "game/battle/sa_manager.h"
#include "game/battle/skill_data.h"
#include "game/battle/skill_lists.h"
#include "game/character/chr_base.h"
#include "game/character/chr_limited_store.h"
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
constexpr int32_t kQueuedLineFrames = 240;
// The queued skill must pass action kind 10 (no skill) and kind 4 (the skill).
constexpr int32_t kQueuedSkillGate = 10, kQueuedSkillKind = 4;
constexpr int32_t kBattleStatusId = 5;
constexpr int32_t kEventSlotsAsked = 3;

using Pair = StatusSet;

bool stateOr2or4(const CChrStatus* s) { return isStatusInState(s, 2) || isStatusInState(s, 4); }
bool subIn234(uint8_t sub) { return sub >= 2 && sub <= 4; }

// The idle cascade of state code 0: what a character without a main action does.
int32_t idleCode(const CChrBase& chr) {
  if (chr.swimming != 0)
    return chr.swimMode >= 2 && chr.swimMode <= 4 ? 2 : 1;
  if (const CChrStatus* hug = chr.getStatus(kHugStatusId); isStatusActiveOrReserved(hug))
    return hug->current.state == 1 || hug->current.state == Pair::kNone ? 30 : 29;
  if (const CChrStatus* hands = chr.getStatus(kHandsStatusId); isStatusActiveOrReserved(hands))
    return hands->current.state == 1 || hands->current.state == Pair::kNone ? 32 : 31;
  if (const CChrStatus* ladder = chr.getStatus(kLadderStatusId); isStatusActiveOrReserved(ladder)) {
    const uint8_t st = ladder->current.state, res = ladder->reserved.state;
    return st != 0 && st != 1 && res != 0 && res != 1 ? 3 : 4;
  }
  if (const CChrStatus* jump = chr.getStatus(kJumpStatusId); isStatusActiveOrReserved(jump)) {
    if (jump->current.state == 5)
      return jump->current.subState == 2 ? 5 : 7;
    if (jump->reserved.state == 5)
      return jump->reserved.subState == 2 ? 5 : 7;
    const uint8_t st = jump->current.state, res = jump->reserved.state;
    if (st == 3 || st == 4 || (res != Pair::kNoReservation && (res == 3 || res == 4)))
      return 6;
    return 5;
  }
  if (const CChrStatus* sit = chr.getStatus(kSitStatusId); isStatusActiveOrReserved(sit)) {
    const bool seated = chr.sitStatus.seated != 0;
    if (seated) {
      if (isStatusInState(sit, 2))
        return 34;
      if (isStatusInState(sit, 0) || isStatusInState(sit, 1))
        return 33;
    } else {
      if (isStatusInState(sit, 2))
        return 36;
      if (isStatusInState(sit, 0) || isStatusInState(sit, 1))
        return 35;
    }
  }
  if (isStatusActiveOrReserved(chr.getStatus(kSubMenuStatusId)))
    return 38;
  if (isStatusActiveOrReserved(chr.getStatus(kCallingStatusId)))
    return 37;
  if (const CChrStatus* emotion = chr.getStatus(kEmotionStatusId); isStatusActiveOrReserved(emotion)) {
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

// The record of the skill the character holds (ids of 0 and below: none).
const SKILL_DATA* heldSkillRecord(const CChrBase& chr) {
  const int32_t held = chr.getActionSkillId();
  return held > 0 ? findSkillData(static_cast<uint32_t>(held)) : nullptr;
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

namespace {
// The row of kind, skill families re-derived from the skill number and its
// record (null: none).
const ACT_CANCEL_DATA* findRowFor(int32_t kind, uint16_t no, const SKILL_DATA* skill) {
  if (kind == 3 || kind == 4 || kind == 5 || kind == 6 || kind == kFreeActionKind) {
    if (no >= kFreeActionFirst && no <= kFreeActionLast) {
      kind = kFreeActionKind;
    } else if (skill != nullptr) {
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
} // namespace

const ACT_CANCEL_DATA* CChrBase::findActCancelRow(int32_t kind, const uint16_t* skillNo) {
  const uint16_t no = skillNo != nullptr ? *skillNo : 0;
  return findRowFor(kind, no, findSkillData(no));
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
  case 12: return isStatusInState(&holyCharge, 4) ? 27 : 26;
  default: return kCodeRefused;
  }
}

bool CChrBase::checkSkillUse(int32_t kind, const uint16_t* skillNo, bool allowLevel3, uint8_t* interrupted,
                             bool notify) const {
  const uint16_t no = skillNo != nullptr ? *skillNo : 0;
  const SKILL_DATA* next = findSkillData(no);
  const ACT_CANCEL_DATA* row = findRowFor(kind, no, next);
  if (row == nullptr)
    return false;
  const int32_t code = getActionStateCode(kind);
  if (code < 0 || code >= ACT_CANCEL_DATA::kCodes)
    return false;
  const SKILL_DATA* running = heldSkillRecord(*this);
  // The new skill's priority, asked only by the cells that compare: the
  // local party's skills rank by their level variants.
  const auto newPriority = [&]() -> int32_t {
    if (next == nullptr)
      return 1;
    if (getSideRelation(0) == kSideParty)
      return getSkillLevelPriority(next, getSkillLevel(no));
    return next->interruptPriority();
  };
  const CChrStatus* turn = getStatus(kTurnStatusId);
  const int32_t resistance = running != nullptr ? running->interruptResistance() : turn != nullptr ? 3 : 1;
  const bool skillCode = code == 0 || (code >= 8 && code <= 14);
  const uint8_t cell = row->permission[code];
  switch (cell) {
  case 0:
    if (running != nullptr && resistance == 0 && skillCode)
      return true;
    return skillCode && resistance < kTopPriority && newPriority() == kTopPriority;
  case 1:
    return true;
  case 2:
  case 3:
    if (next == nullptr)
      return cell == 3 && allowLevel3;
    if (running == nullptr && (turn == nullptr || !stateOr2or4(turn)))
      return true;
    if (running != nullptr && next->id() == running->id())
      return false;
    if (controller != nullptr && controller->acceptsSkill(no))
      return true;
    if (resistance <= (allowLevel3 && cell == 3 ? next->altInterruptPriority() : newPriority())) {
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
  const SKILL_DATA* held = heldSkillRecord(*this);
  return held != nullptr && held->kind() == 1;
}

bool CChrBase::isHeldSkillKind1Flagged() const {
  const SKILL_DATA* held = heldSkillRecord(*this);
  return held != nullptr && held->kind() == 1 && (held->flags() & kHeldKind1Flag) != 0;
}

bool CChrBase::canBeLockedOn() const {
  if (isEventScriptRunning() || isStatusActiveOrReserved(getStatus(kMimicStatusId)) || testFlag(kLockOffFlag) || !isActionable())
    return false;
  const SKILL_DATA* held = heldSkillRecord(*this);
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
  if (lineKind == kLineWaitsForReaction && main != nullptr && isStatusInState(main, kReactionState))
    return false;
  if (queuedLineRequest.priority != 0 && queuedLineRequest.priority >= priority)
    return false;
  queuedLineRequest.valueA = valueA != nullptr ? *valueA : 0;
  queuedLineRequest.lineKind = lineKind;
  queuedLineRequest.skillNo = skillNo != nullptr ? *skillNo : 0;
  queuedLineRequest.priority = priority;
  return lineKind != 0;
}

namespace {
// pool - cost, at most the maximum; a negative result is reported and stored as 0.
void payFromPool(int32_t* pool, int32_t maximum, int32_t cost) {
  const int64_t left = std::min<int64_t>(static_cast<int64_t>(*pool) - cost, maximum);
  setLimitedNonNegative(pool, static_cast<int32_t>(std::max<int64_t>(left, INT32_MIN)));
}
} // namespace

bool CChrBase::reserveCommandSkill(const uint16_t* skillNo, int32_t /*unused*/, const uint8_t* costKinds,
                                   int32_t argument) {
  const uint16_t no = skillNo != nullptr ? *skillNo : 0;
  const SKILL_DATA* skill = findSkillData(no);
  if (skill == nullptr)
    return false;
  const uint8_t kinds = costKinds != nullptr ? static_cast<uint8_t>(*costKinds & kCostAll) : 0;
  int32_t gaugeCost = 0;
  int32_t pointCost = 0;
  if (!payActionCost(skill, false, &kinds, &gaugeCost, &pointCost, 1.0f, 1.0f, 1, 0))
    return false;
  if ((kinds & kCostGauge) != 0 && gaugeCost > 0)
    payFromPool(&param.param.hp2, param.param.hp2Max, gaugeCost);
  if ((kinds & kCostPoint) != 0 && pointCost > 0)
    payFromPool(&param.param.poolB, param.param.poolBMax, pointCost);
  commandSkill.skillNo = no;
  commandSkill.argument = argument;
  commandSkill.changed = 1;
  if (cmdMoveStatus != nullptr)
    cmdMoveStatus->skillReserved = 1;
  return true;
}

bool CChrBase::runQueuedLineAndSkill() {
  QueuedLineRequest& q = queuedLineRequest;
  if (q.lineKind == 0)
    return false;
  CChrStatus* main = getStatus(kMainStatusId);
  if (q.lineKind == kLineWaitsForReaction && main != nullptr && isStatusInState(main, kReactionState))
    return false;
  if (!sayLine(q.lineKind, kQueuedLineFrames, 0, 0, false))
    return false;
  if (q.skillNo != 0 && isFreeForQueuedSkill()) {
    const uint16_t none = 0;
    if (checkSkillUse(kQueuedSkillGate, &none, false, nullptr, false) &&
        checkSkillUse(kQueuedSkillKind, &q.skillNo, false, nullptr, false)) {
      uint8_t flags = kCostAll;
      if (useSkill(q.skillNo, &flags, 0, -1, 255, 0, 0)) {
        // The battle stance follows the skill.
        CChrStatus* battle = getStatus(kBattleStatusId);
        if (battle != nullptr && !isStatusActiveOrReserved(battle) &&
            !isStatusRefused(battle->reserveStatus(StatusSet::make(0, 0), *this)))
          setBattleFlags(*battle, true, true);
      }
    }
  }
  q = QueuedLineRequest{};
  return true;
}

bool CChrBase::isFreeForQueuedSkill() const {
  const CChrStatus* main = getStatus(kMainStatusId);
  if (!isActionable() || isHeldByWorld() || main == nullptr || !isStatusInState(main, 0) || isPlayingSkillAction() ||
      isInBattle())
    return false;
  for (int32_t slot = 0; slot < kEventSlotsAsked; ++slot)
    if (eventSlotActive[slot] != 0 || eventSlotArmed[slot] != 0)
      return false;
  return true;
}
