// Damage event processing: the defender's handling of one queued hit, from
// the refusals through guard, negation, reaction and the HP loss to the
// outcome byte. Runs on the damage manager's job, one record at a time (the
// battle views it fills are process-wide scratch objects).

#include <cstdint>

#include "game/ai/battle_notices.h"
#include "game/battle/battle_calc.h"
#include "game/battle/chr_damage_manager.h"
#include "game/battle/hit_chain.h"
#include "game/battle/skill_data.h"
#include "game/character/chr_base.h"
#include "game/character/chr_game_view.h"
#include "game/character/chr_manager.h"
#include "game/event/script_contexts.h"
#include "system/math/math_helpers.h"

namespace {

// Formula kind of each guard outcome (the damage formula's hit kind).
int32_t formulaKindOf(int32_t g) {
  switch (g) {
  case CChrBase::kGuardGuarded:
    return 1;
  case CChrBase::kGuardActionKind1:
    return 3;
  case CChrBase::kGuardJust:
    return 2;
  case CChrBase::kGuardStrong:
    return 4;
  default:
    return 0;
  }
}

bool isBlockedMainState(int32_t state, int32_t subState) {
  const uint8_t s = static_cast<uint8_t>(state);
  const uint8_t sub = static_cast<uint8_t>(subState);
  return s == 255 || (s == 7 && (sub == 254 || sub == 255 || sub == 7));
}

// The charge rate of the attack object: a character's own, else 1.
float chargeRateOf(const CAtkObjBase* obj) {
  if (obj != nullptr && obj->isCharacter())
    return static_cast<const CChrBase*>(obj)->getSkillChargeRate();
  return 1.0f;
}

ChrRef refOfChr(CChrBase* chr) {
  ChrRef ref;
  ref.resolved = chr;
  return ref;
}

} // namespace

float4 CChrBase::attachPoint12() const {
  float4 at = position;
  getAttachPointPosition(&at, 12, float4{});
  return at;
}

float CChrBase::drawChrRandom() {
  return static_cast<float>(drawChrRandomUnit());
}

bool CChrBase::isAlliedNegationExempt(const CChrBase* attacker) const {
  const CSkillAlliedStatus* allied = worldAlliedSkillStatus();
  if (allied == nullptr || !allied->isActive() || attacker == nullptr)
    return false;
  if (!allied->hasListedMember(this) && !allied->isInitiatorParty(this))
    return false;
  return attacker->isPlayingSkillAction();
}

int32_t CChrBase::getHitNegation(const DAMAGE_INFO& record, bool missed, const CAtkObjBase* attackObject,
                                 const CChrBase* attacker, bool /*chain*/, int32_t counterResult,
                                 int32_t specialModeKind) const {
  const SKILL_DATA* skill = findSkillData(record.skillId);
  const bool invulnerable = (invulnerabilityFlags & 1u) != 0;
  if (testFlag(1) || testFlag(4) || invulnerable)
    return kNegateProtected;
  if (getMainState() == 9 || getMainSubState() == 9)
    return kNegateReviving;
  const bool exempt = isAlliedNegationExempt(attacker);
  if (barrierValue > 0.0f && (record.flags2 & DAMAGE_INFO::kFlag2Secondary) == 0 && attackObject != nullptr &&
      !exempt)
    return getMainState() == 5 ? kNegateBarrierSkill : kNegateBarrier;
  if (!exempt && !areRequiredMembersDown())
    return kNegateMembers;
  const bool defenceSkill = skill != nullptr && skill->type() == 11 && skill->kind() > 80;
  const bool bullet = attackObject != nullptr && attackObject->isBullet();
  if (!missed && !exempt && !defenceSkill && !bullet && attacker != nullptr && attacker->getSide() != getSide() &&
      hasCondition(40))
    return kNegateCondition40;
  if (dataKind == 103 && chrGameView().fieldEventLock != 0)
    return kNegateFieldLock;
  if ((dataKind == 102 || dataKind == 103) && attacker != nullptr && attacker->dataEscortFlag == 0)
    return kNegateEscort;
  if ((bullet && hasCondition(142)) || (attackObject != nullptr && attackObject->isCharacter() && hasCondition(39)))
    return kNegateCondition;
  if ((testFlag(1) || testFlag(22) || invulnerable) && skill != nullptr && skill->type() == 8)
    return kNegateGaugeSkill;
  if (counterResult >= 11 && counterResult <= 15)
    return kNegateCounter;
  if (specialModeKind == 5 && !matchesSpecialMode(skill))
    return kNegateSpecialMode;
  return 0;
}

int32_t CChrBase::getFlinchResistance(uint16_t skillId) const {
  const SKILL_DATA* skill = skillId != 0 ? findSkillData(skillId) : nullptr;
  int32_t base = 0;
  if (skill != nullptr)
    base = static_cast<int32_t>(skill->interruptResistance()) + flinchResistanceBonus;
  else
    base = dataFlinchResistance[hasBrokenLinkPart() ? 1 : 0];
  const int32_t revised = truncToInt(getRevisedValue(static_cast<float>(base), 52));
  return revised > 0 ? revised : 0;
}

bool CChrBase::resistsFlinch(const CAtkObjBase* attackObject, uint16_t skillId, const DAMAGE_INFO& record) const {
  if (attackObject == nullptr)
    return true;
  int32_t impact = 0;
  if (attackObject->isCharacter())
    impact = static_cast<const CChrBase*>(attackObject)->getSkillRevisedValue(skillId);
  else if (const CAtkObjBase* owner = attackObject->getOwnerChr(); owner != nullptr && owner->isCharacter())
    impact = static_cast<const CChrBase*>(owner)->getSkillRevisedValue(skillId);
  int32_t resistance = getFlinchResistance(static_cast<uint16_t>(getActionSkillId()));
  if ((record.flags & DAMAGE_INFO::kFlagOwnerLinked) != 0 && resistance - dataOwnerHitReduction >= 0)
    resistance -= dataOwnerHitReduction;
  return resistance >= impact;
}

void CChrBase::processDamage(uint8_t* outcome, const DAMAGE_INFO* record, DAMAGE_EXTRAS* extras) {
  uint8_t result = kDamageOutcomeAllied;
  lastDamageTrace = DamageTrace{};
  struct Out {
    uint8_t* p;
    uint8_t* v;
    ~Out() {
      if (p != nullptr)
        *p = *v;
    }
  } out{outcome, &result};
  // 1. No record.
  if (record == nullptr) {
    result = kDamageOutcomeNoRecord;
    return;
  }
  const DAMAGE_INFO& R = *record;
  CChrBase* const D = this;
  // 2. The skill and the attacker.
  const SKILL_DATA* S = R.skillId != 0 ? findSkillData(R.skillId) : nullptr;
  const float4 hitPos{R.contactPoint[0], R.contactPoint[1], R.contactPoint[2], R.contactPoint[3]};
  const DamageAttacker who = resolveDamageAttacker(R);
  CAtkObjBase* const attackObject = who.attackObject;
  CChrBase* const A = who.attacker;
  CChrBase* const direct = who.direct;
  const bool chain = who.chain;
  // 3. Refusals.
  if (isEventScriptRunning())
    return;
  if (chain && attackObject != nullptr && attackObject->isRemote())
    return;
  if (getMainStatusObject() == nullptr || isBlockedMainState(getMainState(), getMainSubState()) ||
      noDamageByte != 0 || testFlag(1) || testFlag(5) || (invulnerabilityFlags & 1u) != 0)
    return;
  const CSkillAlliedStatus* allied = worldAlliedSkillStatus();
  const bool inAllied = allied != nullptr && allied->isActive() && allied->hasListedMember(D);
  // 4. Effect-only record.
  if (R.isEffectOnly()) {
    if (A != nullptr && A->getSide() == 1 && D->getSide() == 1 && !D->isPlayerControlled() && !D->isPlayerChara())
      return;
    if ((A != nullptr && A->getSide() == 1) || !inAllied) {
      HIT_EFFECTS effects;
      effects.skillId = R.skillId;
      effects.effectBits = R.effectBits;
      bool applied = false;
      applyHitEffects(effects, A, &applied);
      playHitFeedback(R, A, false, false, false, 0);
    }
    return;
  }
  // 5. Heal record.
  if ((R.flags & DAMAGE_INFO::kFlagHeal) != 0) {
    if (getHp() < 1)
      return;
    // A heal never takes HP: a negative amount heals nothing.
    const int64_t raw = truncToInt64(R.value);
    const int64_t amount = raw > 0 ? raw : 0;
    playHitFeedback(R, A, false, false, false, 0);
    const int64_t before = getHp();
    changeHp(amount);
    const int64_t healed = getHp() - before;
    if (healed >= 1) {
      const float4 at = attachPoint12();
      postDamagePopup(nullptr, &R, static_cast<uint64_t>(healed), false, true, &at);
    }
    return;
  }
  // 6. Damaging record.
  const CChrGameView& view = chrGameView();
  const bool mapMarked = view.isCurrentMapMarked != nullptr && view.isCurrentMapMarked();
  if ((mapMarked && (A == nullptr || A == D)) || inAllied)
    return;
  bool missed = (R.flags & DAMAGE_INFO::kFlagMissed) != 0;
  bool justAvoided = false;
  if ((R.flags2 & DAMAGE_INFO::kFlag2Unavoidable) == 0 && avoidWindow > 0.0f && A != nullptr) {
    justAvoided = true;
    missed = true;
  }
  const bool critical = (R.flags & DAMAGE_INFO::kFlagCritical) != 0;
  const bool scripted = (R.flags2 & DAMAGE_INFO::kFlag2Scripted) != 0;
  const bool secondary = (R.flags2 & DAMAGE_INFO::kFlag2Secondary) != 0;
  // 6.7-6.8 Guard.
  const uint16_t actionSkill = static_cast<uint16_t>(getActionSkillId());
  const SKILL_DATA* actionData = actionSkill != 0 ? findSkillData(actionSkill) : nullptr;
  const int32_t actionKind = actionData == nullptr ? 0 : actionData->type() == 4 ? 1 : actionData->type() == 35 ? 2 : 0;
  bool unblockable = S != nullptr && (S->flags() & 0x8000u) != 0;
  bool perfect = false;
  const int32_t g = A != nullptr ? judgeGuard(A, missed, R.directionTag, actionKind, unblockable, &perfect) : 0;
  // 6.10 Member value of an owner-linked hit.
  const bool owned = getLiveOwner() != nullptr;
  const int32_t memberValue =
      (R.flags & DAMAGE_INFO::kFlagOwnerLinked) != 0 && owned ? memberLink.entry.value30 : 0;
  // 6.11 Counter check.
  const int32_t counterResult = attackObject != nullptr ? checkCounter(D, actionSkill, R.skillId) : 0;
  // 6.12 Negation.
  const int32_t finishedKind = getSpecialModeKind5();
  const int32_t reason = getHitNegation(R, missed, attackObject, A, chain, counterResult, finishedKind);
  lastDamageTrace.guard = g;
  lastDamageTrace.negation = reason;
  if (reason != 0) {
    onHitNegated(reason, &R, attackObject, A, direct);
    return;
  }
  // 7. Working values.
  bool reacts = !missed && !isShapeKindAbove252() && (R.flags & DAMAGE_INFO::kFlagSilent) == 0 && reactionProtected == 0;
  bool forceReact = (R.flags2 & (DAMAGE_INFO::kFlag2Secondary | DAMAGE_INFO::kFlag2NoDamage)) != 0 ||
                    g == kGuardBroken || g == kGuardCountered;
  // 7.4 Weak gauge.
  if (!missed && !scripted) {
    const int32_t weak = calcWeakValue(S, A, g == kGuardBroken, memberValue, finishedKind);
    if (feedWeakGauge(weak, &R, direct))
      forceReact = true;
  }
  if (isInAvoidArea(R.directionTag))
    forceReact = true;
  reportHit(direct, attackObject, g, missed, justAvoided, perfect, scripted);
  bool noDamage = testFlag1Or3() || missed || (R.flags2 & DAMAGE_INFO::kFlag2NoDamage) != 0;
  uint16_t counterSkill = 0;
  if (g == kGuardAvoided) {
    noDamage = true;
    reacts = false;
  }
  if (g == kGuardGuarded || g == kGuardStrong)
    guardMark = 1;
  if (g == kGuardJust) {
    counterSkill = getConditionSkill(68);
    reacts = false;
    guardMark = 1;
  }
  // 7.11 Damage nullify chance of condition 359 (the reaction still happens).
  if (!noDamage && hasCondition(359)) {
    const float roll = 1.0f + static_cast<float>(truncToInt(drawChrRandom() * 100.0f));
    if (roll <= getRevisedValue(0.0f, 211))
      noDamage = true;
  }
  if (getHp() <= 0 && !inAllied)
    reacts = false;
  bool feedbackOff = true;
  if (g == kGuardNone || g == kGuardBroken || g == kGuardCountered || g == 7)
    feedbackOff = false;
  uint64_t M = 0;
  uint64_t L = 0;
  // 8. Landed hit.
  if (!missed) {
    const bool flinch = (reacts && !resistsFlinch(attackObject, R.skillId, R)) || forceReact;
    lastDamageTrace.flinched = flinch;
    if (flinch) {
      if (!secondary && counterSkill == 0 && hasCondition(245)) {
        const CHR_PARAM_REVISE_ENTRY entry = getReviseValue(246);
        if (entry.pair[0].percent > drawChrRandom() * 100.0f)
          counterSkill = getConditionSkill(67);
      }
      if (counterSkill != 0)
        noDamage = true;
      CAttackedStateMachine::Request request;
      request.values[0] = R.reaction[0];
      request.values[1] = R.reaction[1];
      requestAttackedState(request);
      if (!secondary) {
        if (hitCounter < 255)
          ++hitCounter;
        impactCoolDown = kImpactCoolDown;
      }
    }
    if (!noDamage) {
      HIT_EFFECTS effects;
      effects.skillId = R.skillId;
      effects.effectBits = R.effectBits;
      bool applied = false;
      applyHitEffects(effects, A, &applied);
      if ((R.flags & DAMAGE_INFO::kFlagFixedDamage) != 0 || attackObject == nullptr || A == nullptr) {
        M = truncToUint64(R.value);
      } else {
        DamageJobViews& views = damageJobViews();
        views.attacker.rebind(refOfChr(A), R.skillId);
        views.defender.rebind(refOfChr(D), 0);
        views.second.rebind(refOfChr(A), 0);
        views.attacker.setHitIndex(R.hitIndex());
        const uint8_t bonus = S != nullptr && (S->flags() & (1u << 9)) != 0 ? 1 : 0;
        const float damage = BattleCalc::calcFinalDamage(views.attacker, views.defender, 1.0f, 1.0f, critical,
                                                         chargeRateOf(attackObject), bonus, formulaKindOf(g),
                                                         1.0f, 1, 1.0f, 0.0f, 1.0f, 1.0f, nullptr, 0.0f, R.statKind);
        M = truncToUint64(damage);
      }
      // Shield of condition 235.
      if (M > 0 && A != nullptr && hasCondition(235)) {
        const CHR_PARAM_REVISE_ENTRY entry = getReviseValue(245);
        const float first = entry.pair[0].value > 0.0f ? entry.pair[0].value : 0.0f;
        const float second = entry.pair[0].percent > 0.0f ? entry.pair[0].percent : 0.0f;
        const double reduction = first > 0.0f ? static_cast<double>(first)
                                              : static_cast<double>(second) * static_cast<double>(getMaxHp());
        const uint64_t cut = truncToUint64(reduction);
        M = M > cut ? M - cut : 0;
      }
      // HP loss with the floor and last-point rules (unsigned: below the
      // floor HP - floor wraps and no cap applies).
      L = M;
      const int64_t hp = getHp();
      const float fraction = hpFloorFraction > globalHpFloorFraction ? hpFloorFraction : globalHpFloorFraction;
      if (fraction > 0.0f) {
        int64_t floor = truncToInt64(static_cast<double>(fraction) * static_cast<double>(getMaxHp()));
        if (floor <= 0)
          floor = 1;
        const uint64_t room = static_cast<uint64_t>(hp) - static_cast<uint64_t>(floor);
        L = L < room ? L : room;
      } else if (attackObject == nullptr || A == D || (noKillFlag != 0 && !isPlayerControlled())) {
        if (hp >= 1 && M >= static_cast<uint64_t>(hp))
          L = static_cast<uint64_t>(hp - 1);
      }
      changeHp(-static_cast<int64_t>(L));
      postDamageLog(L, A, direct, R.skillId, critical);
      if (direct != nullptr && direct != D && S != nullptr && isGroupASkill(S) && dataKind != 254 && !scripted)
        direct->dealtDamage += M;
      if (extras != nullptr)
        fillDamageExtras(extras, static_cast<float>(static_cast<double>(M)), nullptr, A);
      if (A != nullptr) {
        if (!A->isRemote())
          lastDamagerHandle = A->selfHandle;
        if (getHp() <= 0) {
          if (hp >= 1) {
            lastAttackerHandle = A->selfHandle;
            awardDefeat();
          } else if (A->isPlayerControlled() && S != nullptr && S->type() != 8) {
            lastAttackerHandle = A->selfHandle;
          }
        }
        if (owned)
          feedWeakGauge(memberLink.entry.value32, &R, A);
      }
    }
  }
  // 9. Feedback.
  if (!feedbackOff && !missed && (R.flags & DAMAGE_INFO::kFlagSilent) == 0) {
    playHitFeedback(R, A, critical, noDamage, false, 0);
    playHitVoices(A);
  }
  if (g != kGuardNone)
    playGuardFeedback(g, hitPos, false, false);
  // 11. Hit hooks.
  if (CChrManagerCm* chrManager = manager())
    chrManager->onChrHit(D, &R, M, A, !missed, missed);
  // 12. Avoidance.
  if (g == kGuardAvoided || justAvoided)
    handleAvoid(A, R, justAvoided);
  // 13. Pop-up (the miss style after an avoid).
  const uint64_t shown = missed ? 0 : M;
  if (dataKind != 254 && (R.flags & DAMAGE_INFO::kFlagSilent) == 0) {
    DAMAGE_INFO copy = R;
    if (justAvoided)
      setDamageMissed(&copy, true);
    const float4 at = attachPoint12();
    postDamagePopup(direct, &copy, shown, false, false, direct != nullptr ? nullptr : &at);
  }
  // 14. Hit chain.
  if (!noDamage && direct != nullptr && direct->getSide() == 1 && !secondary && !scripted && dataKind != 254)
    addChainHit(CChrKey{getKey()}, static_cast<int32_t>(shown), static_cast<float>(shown), false);
  lastDamageTrace.missed = missed;
  lastDamageTrace.justAvoided = justAvoided;
  lastDamageTrace.noDamage = noDamage;
  lastDamageTrace.damage = M;
  lastDamageTrace.loss = L;
  // 15. Outcome.
  if (counterSkill != 0) {
    uint8_t playFlags = 0;
    if (useSkill(counterSkill, &playFlags, 0, -1, 255, 0, 0))
      retaliationFlag = g == kGuardJust ? 1 : 0;
    result = kDamageOutcomeAllied;
  } else if (R.hitGrade() != 0) {
    result = missed ? kDamageOutcomeAllied : kDamageOutcomeLanded;
  }
}
