// Status access of a character: main-status predicates and requests, the
// revive cycle, the attacked-state machine, the battle-state reset, the time
// scales by category and the idle time.
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "game/battle/battle_clock.h"
#include "game/battle/skill_data.h"
#include "game/character/chr_base.h"
#include "game/character/chr_game_view.h"
#include "game/character/chr_manager.h"
#include "game/character/chr_static.h"
#include "game/character/equip_abilities.h"
#include "game/data/game_constants.h"
#include "game/event/script_contexts.h"
#include "game/online/net_matching.h"
#include "game/present/time_rate.h"
#include "game/quest/quest_data_manager.h"

namespace {
constexpr uint8_t kNone = StatusSet::kNone;
constexpr uint8_t kNoRes = StatusSet::kNoReservation;

// The state a query sees: the reserved one while a reservation is pending,
// else the current one.
uint8_t effectiveState(const CChrStatus& s) { return s.reserved.state != kNoRes ? s.reserved.state : s.current.state; }

bool currentOrReserved(const CChrStatus& s, uint8_t state) {
  return s.current.state == state || (s.reserved.state != kNoRes && s.reserved.state == state);
}

const SKILL_DATA* skillOf(int32_t id) { return id != 0 ? findSkillData(static_cast<uint32_t>(id)) : nullptr; }

// The 16-bit action kind of a skill record.
constexpr size_t kSkillActionKind = 22;

bool isPlayerInputControlled(const CChrControllerBase* c) {
  return c != nullptr && c->getKind() == CChrControllerBase::kKindPlayer;
}
} // namespace

// ---- main-status queries

int32_t CChrBase::getMainState() const {
  const CChrStatusMain* s = getMainStatusObject();
  if (s == nullptr)
    return isPlayerInputControlled(controller) ? -1 : 0;
  return static_cast<int8_t>(s->current.state);
}

int32_t CChrBase::getMainSubState() const {
  const CChrStatusMain* s = getMainStatusObject();
  return s != nullptr ? static_cast<int8_t>(s->current.subState) : -1;
}

bool CChrBase::isMainStatusActive(bool includeReserved) const {
  const CChrStatusMain* s = getMainStatusObject();
  return s != nullptr && s->isActiveOrReserved(includeReserved);
}

bool CChrBase::isMainStatusLive() const {
  const CChrStatusMain* s = getMainStatusObject();
  if (s == nullptr)
    return false;
  if (s->current.state != kNone && s->current.state != 7)
    return true;
  return s->reserved.state != kNoRes && s->reserved.state != kNone && s->reserved.state != 7;
}

bool CChrBase::isActionable() const { return isMainStatusLive() && param.param.hp > 0; }

bool CChrBase::isMainState7() const {
  const CChrStatusMain* s = getMainStatusObject();
  return s != nullptr && currentOrReserved(*s, 7);
}

bool CChrBase::isInActionState() const {
  const CChrStatusMain* s = getMainStatusObject();
  if (s == nullptr)
    return false;
  switch (effectiveState(*s)) {
  case 1: case 4: case 5: case 8: case 11: return true;
  default: return false;
  }
}

bool CChrBase::isInSkillState(bool includeReserved) const {
  const CChrStatusMain* s = getMainStatusObject();
  return s != nullptr && (s->current.state == 5 || (includeReserved && s->reserved.state == 5));
}

bool CChrBase::isInAttackedState() const {
  const CChrStatusMain* s = getMainStatusObject();
  return s != nullptr && currentOrReserved(*s, 6);
}

bool CChrBase::isMainState3Sub4() const {
  const CChrStatusMain* s = getMainStatusObject();
  return s != nullptr && (s->current == StatusSet::make(3, 4) || s->reserved == StatusSet::make(3, 4));
}

bool CChrBase::isInMainState12() const {
  const CChrStatusMain* s = getMainStatusObject();
  return s != nullptr && currentOrReserved(*s, 12);
}

bool CChrBase::isInMainState2Early() const {
  const CChrStatusMain* s = getMainStatusObject();
  return s != nullptr && currentOrReserved(*s, 2) && s->current.subState != 4 && s->current.subState != 5;
}

bool CChrBase::isFinishingRevive() const {
  const CChrStatusMain* s = getMainStatusObject();
  if (s == nullptr)
    return false;
  auto finishing = [](StatusSet p) { return p.state == 10 && (p.subState == 3 || p.subState == 4); };
  return finishing(s->current) || (s->reserved.state != kNoRes && finishing(s->reserved));
}

bool CChrBase::isMainStateHeld() const {
  const CChrStatusMain* s = getMainStatusObject();
  return s != nullptr && s->current == StatusSet::make(7, 8) && !isChrHeldByGame(this);
}

bool CChrBase::isInSpecialStateDirect() const {
  const CChrStatusMain* s = getMainStatusObject();
  if (s == nullptr)
    return false;
  const uint8_t sub = s->current.subState;
  if (currentOrReserved(*s, 3) && sub != 2 && sub != 3 && sub != 4)
    return true;
  if (currentOrReserved(*s, 6)) {
    const int32_t kind = attacked.reactionKind;
    return kind == 6 || kind == 21 || kind == 37;
  }
  return false;
}

bool CChrBase::isInSpecialState() const {
  if (isInSpecialStateDirect() && leaveState3 == 0)
    return true;
  if (holdTimer >= 0.0001f)
    return true;
  const CChrBase* owner = ownerHandle.get();
  return owner != nullptr && owner != this && owner->isInSpecialState();
}

bool CChrBase::isSkillKind18Or19Active() const {
  if (!(pendingSkillTimer > 0.0f))
    return false;
  const SKILL_DATA* skill = skillOf(pendingSkillId);
  return skill != nullptr && (skill->type() == 18 || skill->type() == 19);
}

bool CChrBase::isSpecialSkillState(bool ignoreQueuedStep) const {
  const CChrStatusMain* s = getMainStatusObject();
  if (s != nullptr && s->current.state == 6)
    return getAttackedState() == 5;
  if (!isInSpecialState() || isSkillKind18Or19Active())
    return false;
  if (!ignoreQueuedStep && controller != nullptr && controller->hasQueuedStep())
    return false;
  const SKILL_DATA* skill = skillOf(getActionSkillId());
  return skill != nullptr && skill->type() == 35;
}

bool CChrBase::isBusyWithAction() const {
  if (isInActionState() || aimingStatus.isActiveOrReserved(true) || bltKnockOff.isActiveOrReserved(true))
    return true;
  const CChrStatusMain* s = getMainStatusObject();
  return s != nullptr && currentOrReserved(*s, 2);
}

bool CChrBase::isProwlEnabled() const {
  const CChrStatus* s = getStatus(10);
  return s != nullptr && s->isActiveOrReserved(false) && s->isEnabled();
}

bool CChrBase::isActEmotionalPlaying() const {
  const auto* s = static_cast<const CChrStatusActEmotional*>(getStatus(32));
  return s != nullptr && s->isActiveOrReserved(true) && s->playing == 0 && s->isEnabled();
}

int32_t CChrBase::getDownSubState() const {
  if (!isMainStatusLive() || downDelay.load(std::memory_order_relaxed) > 0)
    return -1;
  if (forcedDown != 0)
    return 0;
  if (param.param.hp > 0 || immortal != 0)
    return -1;
  if (attacked.hasAttacker()) {
    const ATTACKED_STATE_ENTRY* entry = findAttackedStateEntry(static_cast<uint32_t>(attacked.entryId));
    if (entry == nullptr || (entry->flags & 1u) == 0)
      return -1;
  }
  if (chrGameView().sceneDirectionActive)
    return -1;
  return 0;
}

// ---- requests

bool CChrBase::requestMainStatus(uint8_t state, uint8_t subState) {
  CChrStatusMain* s = getMainStatusObject();
  return s != nullptr && !isStatusRefused(s->reserveStatus(StatusSet::make(state, subState), *this));
}

bool CChrBase::requestTeamTraceState(uint8_t state, uint8_t subState) {
  CChrStatus* s = getStatus(14);
  return s != nullptr && !isStatusRefused(s->reserveStatus(StatusSet::make(state, subState), *this));
}

bool CChrBase::requestMoveState(uint8_t state, uint8_t) {
  CChrStatus* move = getStatus(2);
  if (move == nullptr)
    return false;
  uint8_t s = state;
  const int32_t motion = getMotionId(0);
  if (s == move->current.state) {
    if (motion < 0)
      return true;
    if (s == 1) {
      if (isWalkMotion(-1))
        return true;
      s = kNone;
    } else if (s == 0) {
      if (motion == getWaitMotionId() || motion < 100)
        return true;
      s = kNone;
    } else {
      return true;
    }
  } else if (s == 0 && motion != getWaitMotionId() && motion >= 100) {
    const bool remoteBusy =
        isRemote() && (isInActionState() || bltKnockOff.isActiveOrReserved(true) ||
                       stanceStatus.isActiveOrReserved(true) || ladderStatus.isActiveOrReserved(true) ||
                       (controller != nullptr && controller->isBusy()));
    if (isPlayer() || remoteBusy)
      s = kNone;
  }
  return !isStatusRefused(move->reserveStatus(StatusSet::make(s, kNone), *this));
}

bool CChrBase::requestSkillAction(const SKILL_DATA* skill, uint8_t subState, uint32_t costFlags) {
  CChrStatusMain* main = getMainStatusObject();
  if (main == nullptr || skill == nullptr)
    return false;
  const int32_t slot = CChrStatusMain::levelSlotOfSubState(subState);
  if (slot < 0)
    return false;
  // The effective skill of the level slot: the record's own skill here.
  const uint32_t skillId = skill->u32(0);
  if (skillId == 0)
    return false;
  const SKILL_DATA* s = findSkillData(skillId);
  if (s == nullptr)
    return false;
  if (!checkSkillRange(s->s16(278), s->s16(280), s->type() == 1))
    return false;
  // A check only: notify unless flag bit 8 is set, nothing paid.
  const bool notify = (s->flags() & (1u << 8)) == 0;
  const uint8_t costKinds = static_cast<uint8_t>(costFlags & kCostAll);
  if (!payActionCost(s, notify, &costKinds, nullptr, nullptr, 1.0f, 1.0f, 1, 0))
    return false;
  const uint8_t result = main->reserveStatus(StatusSet::make(5, subState), *this);
  if (result == 0)
    main->skillRecord = skill;
  if (isStatusRefused(result))
    return false;
  actionFlags = static_cast<uint8_t>(costFlags & 0x3Fu);
  return true;
}

bool CChrBase::tryReserveReject() {
  const CChrStatusMain* main = getMainStatusObject();
  if (main == nullptr)
    return false;
  const int32_t state = getMainState();
  if (state == -1 || (state == 7 && isChrHeldByGame(this)))
    return false;
  CChrStatus* reject = getStatus(19);
  if (reject == nullptr)
    return false;
  return reject->reserveStatus(StatusSet::make(0, 0), *this) != 0;
}

void CChrBase::refreshActEmotional() {
  CChrStatus* s = getStatus(32);
  if (s == nullptr)
    return;
  switch (getChrCategory(getCharaId())) {
  case 11:
    if (!currentOrReserved(*s, 0))
      s->requestStatus(StatusSet::make(0, 0), *this);
    break;
  case 13:
    if (!currentOrReserved(*s, 1))
      s->requestStatus(StatusSet::make(1, 0), *this);
    break;
  default: break;
  }
}

// ---- revive

void CChrBase::startDownState() {
  int32_t bonus = 0;
  if (hasCondition(297))
    bonus = static_cast<int32_t>(getRevisedValue(0.0f, 152));
  reviveTimer = 0.0f;
  reviveCountCopy = reviveCount;
  reviveBonus = static_cast<int8_t>(bonus < -100 ? -100 : (bonus > 100 ? 100 : bonus));
  reviveResult = 0;
}

int32_t CChrBase::getReviveDuration() const { return chrGameView().reviveDuration; }

int64_t CChrBase::calcReviveHp() const {
  if (isEventScriptRunning())
    return 1;
  const int16_t percent = gameConstants().revivePercentage;
  if (percent == 0)
    return 0;
  return static_cast<int64_t>(std::ceil(static_cast<double>(static_cast<float>(percent) * 0.01f *
                                                            static_cast<float>(param.param.hpMax))));
}

void CChrBase::checkReviveNow() {
  if (!isMainStateHeld())
    return;
  const CChrStatusMain* s = getMainStatusObject();
  const StatusSet pair = s->reserved.state != kNoRes ? s->reserved : s->current;
  bool fired = false;
  if (pair == StatusSet::make(7, 8) && reviveReady == 0) {
    reviveReady = 1;
    fired = true;
  }
  reviveResult = fired ? 1 : 0;
  if (fired) {
    const int64_t hp = calcReviveHp();
    if (hp > 0)
      reviveHp = hp;
  }
}

void CChrBase::updateDownState() {
  if (!isMainStateHeld())
    return;
  const float duration = static_cast<float>(getReviveDuration());
  const CChrGameView& view = chrGameView();
  const Quest::CQuestDataManager* quest = Quest::CQuestDataManager::instance();
  if (isPlayerChara() && view.reviveWait <= 0.0f && !view.reviveBlocked &&
      (!NetMatching::isInSession() || quest == nullptr || !quest->query(6, 0))) {
    reviveTimer = duration >= 1.0f ? duration : 1.0f;
  } else {
    float t = reviveTimer + getTimeScaleB19Alias() * battleFrameStep();
    reviveTimer = t < 0.0f ? 0.0f : (t > duration ? duration : t);
  }
  if (std::ceil(reviveTimer) >= duration)
    checkReviveNow();
}

void CChrBase::consumeRevive() {
  reviveReady = 0;
  const CTeamBase* t = getTeam();
  if (t == nullptr)
    return;
  if (const CChrBase* m = t->getLeader(); m != nullptr) {
    if (isPlayerInputControlled(m->controller) && reviveCount != 255)
      ++reviveCount;
  }
}

bool CChrBase::startReviving(CChrBase* down) {
  if (down == nullptr)
    return false;
  const CChrStatusMain* ds = down->getMainStatusObject();
  if (ds == nullptr)
    return false;
  const StatusSet revive = StatusSet::make(7, 8);
  if (!(ds->current == revive || ds->reserved == revive))
    return false;
  if (!requestMainStatus(10, 0))
    return false;
  if (chrGameView().worldExists)
    reviverTarget = down->selfHandle;
  else
    reviverTarget.clear();
  reviveCountCopy = down->reviveCount;
  reviveTimer = 0.0f;
  reviveBonus = 0;
  reviveResult = 0;
  return true;
}

bool CChrBase::cancelReviving() {
  auto clear = [this] {
    reviveTimer = 0.0f;
    reviveBonus = 0;
    reviveResult = 0;
    reviverTarget.clear();
  };
  const CChrStatusMain* s = getMainStatusObject();
  if (s == nullptr || !currentOrReserved(*s, 10)) {
    clear();
    return true;
  }
  const StatusSet pair = s->reserved.state == 10 ? s->reserved : s->current;
  if (pair.subState == 3 || pair.subState == 4 || (s->current.state == 10 && (s->current.subState == 3 || s->current.subState == 4)))
    return false;
  if (!requestMainStatus(10, pair.subState == 2 ? 3 : 4))
    return false;
  clear();
  return true;
}

// ---- attacked state

bool CChrBase::requestAttackedState(const CAttackedStateMachine::Request& request) {
  if (!attacked.hasAttacker())
    return false;
  attacked.request(request);
  return true;
}

int32_t CChrBase::getAttackedReaction() const { return attacked.hasAttacker() ? attacked.reaction : 0; }
int32_t CChrBase::getAttackedState() const { return attacked.hasAttacker() ? attacked.entryId : 1; }
int32_t CChrBase::getAttackedSubState() const { return attacked.hasAttacker() ? attacked.reactionKind : 0; }
int32_t CChrBase::getAttackedValue2() const { return attacked.hasAttacker() ? attacked.value2 : 0; }
int32_t CChrBase::getAttackedState2() const { return attacked.hasAttacker() ? attacked.entryId2 : 1; }
bool CChrBase::hasAttackedRecord() const { return attacked.hasAttacker() && attacked.recordIndex >= 0; }

void CChrBase::markAttackedFlag() {
  if (attacked.hasAttacker())
    attacked.mark = 1;
}

namespace {
bool attackedEntryBit(const CChrBase& chr, int32_t entryId, uint32_t bit) {
  const ATTACKED_STATE_ENTRY* e = findAttackedStateEntry(static_cast<uint32_t>(entryId));
  (void)chr;
  return e != nullptr && (e->flags & (1u << bit)) != 0;
}
} // namespace

bool CChrBase::isAttackedEntryFlag9() const {
  return attacked.hasAttacker() && attackedEntryBit(*this, attacked.entryId, 9);
}

bool CChrBase::isAttackedEntryFlag10() const {
  return attacked.hasAttacker() && attackedEntryBit(*this, attacked.entryId, 10);
}

bool CChrBase::isAttackedEntryFlag3() const {
  const CChrBase* owner = ownerHandle.get();
  const CChrBase* subject = owner != nullptr && owner != this ? owner : this;
  const CChrBase* attacker = subject->attacked.attackerHandle.get();
  if (attacker == nullptr || attacker->testFlag(7))
    return false;
  if (subject != this)
    return attackedEntryBit(*subject, subject->attacked.entryId, 3) ||
           attackedEntryBit(*subject, subject->attacked.entryId2, 3);
  return attackedEntryBit(*this, attacked.entryId, 3);
}

void CChrBase::resetBattleState() {
  lastAttackEntry = -1;
  int64_t hp = static_cast<int64_t>(static_cast<float>(param.param.hpMax) * 0.3f) - 1;
  reviveHp = hp < 1 ? 1 : hp;
  if (attacked.hasAttacker()) {
    const ATTACKED_STATE_ENTRY* e = findAttackedStateEntry(static_cast<uint32_t>(attacked.entryId));
    lastAttackEntry = e != nullptr ? static_cast<int32_t>(e->word1) : -1;
    attacked.reset();
    for (uint8_t& b : reactionRecord)
      b = 0;
  }
  if (controller != nullptr)
    controller->onBattleReset(*this);
  holyCharge.requestCancel(*this);
  if (tints[0].values[0] != -2.0f && tints[0].id != 0)
    endTint();
  resetModelParamSets();
  if (CChrBase* owner = ownerHandle.get(); owner != nullptr && owner != this) {
    if (childIndex >= 0 && childIndex < kChildCount)
      std::atomic_ref<uint32_t>(owner->childDownMask).fetch_or(1u << childIndex, std::memory_order_acq_rel);
  } else {
    for (const ChrHandle& h : children)
      if (CChrBase* child = h.get())
        child->ownerWentDown = 1;
  }
  // Going down fires the equipment abilities of trigger kind 14 (both weapon
  // hands and slot 2); what they give is not used here.
  triggerEquipAbilities(14, this, 0, 0.0f, 3);
  if (isPlayer())
    stepTutorialCounter();
}

// ---- time

float CChrBase::getTimeScale(uint32_t mask, int32_t, bool exclude) const {
  // Most queries come to the timed parameters: the other rules are laid out
  // off the straight path.
  if (eventControlled != 0 || isEventScriptRunning()) [[unlikely]]
    return getWorldTimeRate(0x40u);
  const CChrGameView& view = chrGameView();
  const bool playing = isPlayingSkillAction();
  const bool forced = ((skillActionStarting != 0 || playing) && skillActionPlayIndex >= 0) ||
                      view.eventDirectionActive || view.sceneDirectionActive;
  if (forced) [[unlikely]]
    return timeParams.overrideTimeScale >= 0.0f ? timeParams.overrideTimeScale : getWorldTimeRate(0x40u);
  ChrTimeRateInputs in;
  in.overrideScale = timeParams.overrideTimeScale;
  in.decaying = timeParams.decay != 0;
  // The decaying parameter's value is read only under the decay rule.
  if (in.decaying) [[unlikely]] {
    const CHR_TIME_PARAM_BASE* decaying = timeParams.params[CChrTimeParamSet::kDecaying];
    in.decayValue = decaying != nullptr ? decaying->getValue(0) : 1.0f;
  }
  // The main state and the side relation are asked only when the rule comes
  // to the product and the side factor.
  auto product = [this, playing](uint32_t m, bool ex) {
    const int32_t state = getMainState();
    const bool includeAction = playing || state == 6;
    bool includeState = false;
    if (state == 1) {
      includeState = true;
    } else if (state == 4) [[unlikely]] {
      const SKILL_DATA* skill = skillOf(getActionSkillId());
      includeState = skill != nullptr && skill->type() == 1;
    }
    return calcScaleProduct(m, includeState, includeAction, ex);
  };
  return getChrTimeRateWith(mask, in, exclude, product, [this] { return getSideRelation(0); });
}

float CChrBase::getTimeScaleSelf() const {
  const bool script = controller != nullptr && controller->getKind() == CChrControllerBase::kKindScript;
  return getTimeScale(script ? 0x1u : 0x400u, 0, false);
}

bool stepCountdown(const CChrBase& chr, float& timer) {
  float step = chr.getTimeScale(0x400u, 0, false) * battleFrameStep();
  if (step < 0.0f)
    step = battleFrameStep();
  timer -= step;
  if (timer < 0.0001f) {
    timer = 0.0f;
    return true;
  }
  return false;
}

void CChrBase::updateIdleTime() {
  const CChrStatusMain* main = getMainStatusObject();
  const bool mainIdle = main != nullptr ? getMainState() == 0 : attacked.idle != 0;
  const CChrStatus* move = getStatus(2);
  const CChrStatus* battle = getStatus(5);
  const CChrStatus* ladder = getStatus(1);
  const CChrStatus* waitAct = getStatus(24);
  const bool idle = eventControlled == 0 && mainIdle && param.param.hp > 0 && move != nullptr &&
                    move->current.state == 0 && (battle == nullptr || !battle->isActiveOrReserved(false)) &&
                    (ladder == nullptr || !ladder->isActiveOrReserved(true)) &&
                    (waitAct == nullptr || !waitAct->isEnabled() || !waitAct->isActiveOrReserved(true)) &&
                    stopByte == 0 && isHandsFree() && isNotHugging();
  if (!idle) {
    idleTime = 0.0f;
    return;
  }
  const float t = idleTime + getTimeScaleSelf() * battleFrameStep();
  idleTime = t > kIdleTimeCap ? kIdleTimeCap : t;
}

bool CChrBase::requestWaitAct(int32_t a, int32_t b) {
  auto* w = static_cast<CChrStatusWaitAct*>(getStatus(24));
  if (w == nullptr || eventControlled != 0)
    return false;
  const CChrStatusMain* main = getMainStatusObject();
  const bool mainIdle = main != nullptr ? getMainState() == 0 : attacked.idle != 0;
  const CChrStatus* move = getStatus(2);
  const CChrStatus* battle = getStatus(5);
  if (!mainIdle || !isActionable() || move == nullptr || move->current.state != 0 ||
      (battle != nullptr && battle->isActiveOrReserved(false)) || w->isActiveOrReserved(true) ||
      skillActionFlags[0] != 0 || skillActionFlags[1] != 0 || isPlayingSkillAction())
    return false;
  if (currentOrReserved(*w, 0) && w->isActive() && w->valueA == a && w->valueB == b)
    return true;
  w->valueA = a;
  w->valueB = b;
  return !isStatusRefused(w->reserveStatus(StatusSet::make(0, 0), *this));
}

// ---- other

void CChrBase::requestLeaveStance() {
  leaveState3 = 1;
  if (controller != nullptr)
    controller->onState3Leave(*this);
}

void CChrBase::onPlayerControlChanged(bool takingControl) {
  if (takingControl) {
    selectAiMoveStatus(33);
    if (CChrStatus* tr = getStatus(20); tr != nullptr && tr->isActive())
      tr->reserved = StatusSet::make(0xFF, 0xFF);
    releaseAiFlowBuffer();
    controlCounter = 0;
    if (fadePreset == 14)
      fadePreset = 15;
    if (isPlayingSkillAction()) {
      const SKILL_DATA* skill = skillOf(getPlayingSkillId());
      const uint16_t kind = skill != nullptr ? skill->u16(kSkillActionKind) : 0;
      if (kind == 518 || kind == 519 || kind == 520 || kind == 522)
        cancelSkillRequest();
    }
  } else {
    const CChrStatusMain* s = getMainStatusObject();
    if (s != nullptr && currentOrReserved(*s, 3))
      requestLeaveStance();
    controlTransfer = 0;
  }
  idleTime = 0.0f;
  clearNameTexts();
}

void CChrBase::postQuestEventOnce(int32_t index) {
  if (index < 0 || index >= 32)
    throwBitsetPositionError();
  const uint32_t bit = 1u << index;
  if ((questEventBits & bit) != 0)
    return;
  const CChrBase* player = m_manager != nullptr ? m_manager->getPlayer() : nullptr;
  if (player == nullptr || (player->getTargetKey() & 0xFFFF40FFu) != (getKey() & 0xFFFF40FFu))
    return;
  Quest::CQuestDataManager* quest = Quest::CQuestDataManager::instance();
  if (quest == nullptr)
    return;
  quest->postEvent(Quest::QUEST_EVENT{24, getKey(), index});
  questEventBits |= bit;
}
