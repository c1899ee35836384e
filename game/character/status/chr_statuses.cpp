#include "game/character/status/chr_statuses.h"

#include <atomic>

#include "game/character/chr_base.h"

namespace {
bool reservedIn(const StatusSet& reserved, uint8_t lo, uint8_t hi) {
  return reserved.state != StatusSet::kNoReservation && reserved.state >= lo && reserved.state <= hi;
}

std::atomic<const HOLY_CHARGE_RATE*> g_holyRates{nullptr};
std::atomic<int32_t> g_holyRateCount{0};
} // namespace

// ---- main status

CChrStatusMain::~CChrStatusMain() { loopEffect.end(); }

bool CChrStatusMain::step(CChrBase& owner) { return owner.runMainStateStep(current.state, current.subState); }

uint8_t CChrStatusMain::checkReserveStatus(StatusSet, CChrBase&) {
  if (reserved.state == StatusSet::kNoReservation || reserved.state == 0)
    return kStatusAccepted;
  return 1;
}

int32_t CChrStatusMain::levelSlotOfSubState(uint8_t subState) { return subState <= 3 ? subState : -1; }

bool CChrStatusMain::isInOtherThanNoneOr7(bool) const {
  if (current.state != StatusSet::kNone && current.state != 7)
    return true;
  return reserved.state != StatusSet::kNoReservation && reserved.state != StatusSet::kNone && reserved.state != 7;
}

bool CChrStatusMain::isInState3(bool includeReserved) const {
  return current.state == 3 || (includeReserved && reserved.state == 3);
}

// ---- ladder

bool CChrStatusLadder::isClimbing() const {
  auto climbing = [](StatusSet s) {
    return (s.state == 1 && s.subState <= 3) || s.state == 2 || s.state == 3 ||
           (s.state == 0 && s.subState >= 8 && s.subState <= 10);
  };
  return climbing(current) || (reserved.state != StatusSet::kNoReservation && climbing(reserved));
}

// ---- move family

bool CChrStatusMoveBase::inRange(uint8_t lo, uint8_t hi, bool includeReserved) const {
  return (current.state >= lo && current.state <= hi) || (includeReserved && reservedIn(reserved, lo, hi));
}

bool CChrStatusMoveBase::isInSpecialState(bool includeReserved) const {
  return inRange(21, 27, includeReserved) || inRange(30, 34, includeReserved);
}

bool CChrStatusMoveBase::isIdleState(bool includeReserved) const {
  if (current.state == 0 && current.subState != 1)
    return true;
  return includeReserved && reserved.state == 0 && reserved.subState != 1;
}

// ---- reservation checks

uint8_t CChrStatusJump::checkReserveStatus(StatusSet pair, CChrBase&) {
  if (pair.state == 4)
    return kStatusAccepted;
  return reserved.state != StatusSet::kNoReservation ? 18 : kStatusAccepted;
}

uint8_t CChrStatusEquip::checkReserveStatus(StatusSet pair, CChrBase&) {
  if (reserved.state == StatusSet::kNoReservation || (pair.state == 5 && reserved.state == 4))
    return kStatusAccepted;
  return 1;
}

// ---- attach

const CChrStatusAttach::Entry* CChrStatusAttach::getAttachEntry(uint32_t index) const {
  if (record == nullptr || record->count == 0)
    return nullptr;
  return &record->entries[index > 1 ? 0 : index];
}

int32_t CChrStatusAttach::resolveCarryMode(int32_t mode, const CChrBase& owner) {
  if (mode != kCarryFromBattle)
    return mode;
  const CChrStatus* battle = owner.getStatus(CChrBase::kBattleStatusId5);
  const bool drawn = battle != nullptr && battle->isActiveOrReserved(false) && battle->current.state != 2;
  return drawn ? kCarryDrawn : kCarrySheathed;
}

void CChrStatusAttach::applyCarrySet(CChrBase& owner, int32_t mode, int32_t hand, CChrModel* model,
                                     bool followUpMotion) {
  lastCarry = CarryApplication{resolveCarryMode(mode, owner), hand, model, followUpMotion};
  ++carryApplies;
}

// ---- holy charge

void CChrStatusHolyCharge::requestCancel(CChrBase& owner) {
  ++cancelRequests;
  if (isActiveOrReserved(true))
    reserveStatus(StatusSet::fromWord(StatusSet::kNoneWord), owner);
}

bool CChrStatusHolyCharge::canAdmit(const CChrBase&, int32_t) const { return !isActiveOrReserved(true); }

void CChrStatusHolyCharge::getState(HolyChargeState* out) const {
  out->current = current;
  out->reserved = reserved;
  out->level = level;
  out->stage = stage;
  out->charge = chargeValue;
  out->skillId = skillId;
}

// ---- skill machines

bool CChrStatusAiming::start(CChrBase& owner, const SKILL_DATA* record, const void*, int32_t v) {
  skill = record;
  value = v;
  chargeValue = 0.0f;
  lock = 0;
  releaseRequested = 0;
  flag = 0;
  return !isStatusRefused(requestStatus(StatusSet::make(0, 0), owner));
}

bool CChrStatusStance::start(CChrBase& owner, const SKILL_DATA* record, const void*, int32_t v) {
  skill = record;
  effectiveSkillId = record != nullptr ? static_cast<uint16_t>(record->id()) : 0;
  value = v;
  holdTime = 0.0f;
  return !isStatusRefused(requestStatus(StatusSet::make(0, 0), owner));
}

bool CBltKnockOff::start(CChrBase& owner, const SKILL_DATA* record, int32_t v) {
  skill = record;
  value = v;
  count = 0;
  return !isStatusRefused(requestStatus(StatusSet::make(0, 0), owner));
}

bool CSklCharge::start(CChrBase& owner, int32_t a, int32_t b) {
  startArgs[0] = a;
  startArgs[1] = b;
  return !isStatusRefused(requestStatus(StatusSet::make(0, 0), owner));
}

bool CSklCharge::stop(CChrBase&) {
  const bool was = isActiveOrReserved(true);
  reset();
  return was;
}

void CSklCharge::cancel(CChrBase&) {
  ++cancels;
  reset();
}

void bindHolyChargeRateTable(const HOLY_CHARGE_RATE* records, int32_t count) {
  g_holyRateCount.store(records != nullptr && count > 0 ? count : 0, std::memory_order_relaxed);
  g_holyRates.store(records, std::memory_order_release);
}

float holyChargeRate(const CChrStatusHolyCharge& status) {
  const HOLY_CHARGE_RATE* table = g_holyRates.load(std::memory_order_acquire);
  int32_t lo = 0, hi = g_holyRateCount.load(std::memory_order_relaxed);
  while (table != nullptr && lo < hi) {
    const int32_t mid = lo + (hi - lo) / 2;
    if (table[mid].kind == status.chargeKind)
      return table[mid].divisor != 0.0f ? status.chargeValue / table[mid].divisor : 0.0f;
    if (table[mid].kind < status.chargeKind)
      lo = mid + 1;
    else
      hi = mid;
  }
  return 0.0f;
}
