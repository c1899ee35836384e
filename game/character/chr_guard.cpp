// Guard judgement, the counter check, avoids and the event codes a hit
// raises on the running skill actions.
#include <algorithm>
#include <bit>
#include <cmath>

#include "game/battle/mvr_geometry.h"
#include "game/character/chr_base.h"
#include "game/character/chr_game_view.h"

namespace {

constexpr uint32_t kConditionNoGuardBit = 0x200u;
constexpr int32_t kConditionWords = 4;
constexpr int32_t kBreakableActionKind = 2, kBreakableAttackedState = 5, kActionKindOne = 1;
constexpr int32_t kAvoidKindFront = 18, kAvoidKindBack = 19;
constexpr int32_t kAvoidAreaFront = 1, kAvoidAreaBack = 3;
constexpr uint16_t kStrongGuardSkillHumanoid = 55, kStrongGuardSkillOther = 75;
constexpr size_t kSkillCounterByte = 160, kSkillActionFlags = 376;
constexpr uint8_t kSkillFlagNoOwnerHitEvent = 0x10u;
constexpr int32_t kAvoidEffect = 3003, kAvoidDisplayGroup = 40, kAvoidEffectAtWorld = 0;
constexpr int32_t kConditionAvoidSkills = 236;
constexpr uint16_t kBuffTypeAvoidSkills = 236;
constexpr int32_t kAvoidBuffMax = 4, kSkillChainRun = 5;
constexpr int32_t kWeaponStyleFollowUp = 6;
constexpr int32_t kAttackedReactionStagger = 2;
constexpr float kTwoPi = 6.2831855f;

// Event codes raised on the running skill actions.
enum HitEvent : int32_t {
  kEventHitDealt = 20,
  kEventHitStagger = 21,
  kEventHitHeld = 23,
  kEventGuardBroken = 25,
  kEventHitPlaying = 29,
  kEventHitPlayingAllowed = 30,
  kEventGuarded = 35,
  kEventHitTarget = 42,
  kEventGuardAnswer = 44,
  kEventJustGuard = 49,
  kEventAvoided = 51,
  kEventHitLanded = 58,
  kEventOwnedHit = 72,
  kEventFollowUpTarget = 76,
};

// The skill a strong guard passes into: 55 for a humanoid of kind 1, else 75.
uint16_t strongGuardSkill(const CChrBase& chr) {
  const bool humanoidKind1 = chr.isHumanModel() && chr.setting != nullptr && chr.setting->kind() == 1;
  return humanoidKind1 ? kStrongGuardSkillHumanoid : kStrongGuardSkillOther;
}

// The yaw from the facing to p in -pi..pi (getRelativeYawToPoint's answer):
// both angles lie within one turn, so the wrap needs no remainder.
float relativeYawTo(const CChrBase& chr, const float4& p) {
  const float4 d = vecSub(p, chr.position);
  if (d.x == 0.0f && d.z == 0.0f)
    return 0.0f;
  return CChrBase::wrapAngleDifference(vecYawAngle(d) - chr.yaw);
}

// Bit 0x200 of any of the first four 32-bit words of the condition bits.
bool hasNoGuardCondition(const CChrBase& chr) {
  constexpr size_t kBit = static_cast<size_t>(std::countr_zero(kConditionNoGuardBit));
  const auto& bits = chr.buff.conditions;
  static_assert(kConditionWords * 32 <= CChrBase::kConditionCount);
  return bits.test(kBit) || bits.test(32 + kBit) || bits.test(64 + kBit) || bits.test(96 + kBit);
}

bool buffListsHoldSkill(const CChrBuff& buff, uint16_t skillId) {
  for (int32_t list = 0; list < CChrBuff::kListCount; ++list)
    for (int32_t i = 0; i < buff.count(list); ++i) {
      const CHR_BUFF_RECORD* r = buff.at(list, i);
      if (r != nullptr && r->skillId == skillId)
        return true;
    }
  return false;
}

} // namespace

// ---- Counter and avoid-area checks

int32_t CChrBase::checkCounter(const CChrBase* chr, uint16_t firstSkillId, uint16_t secondSkillId) {
  if (chr == nullptr)
    return 0;
  const SKILL_DATA* second = findSkillData(secondSkillId);
  if (second == nullptr)
    return 0;
  const SKILL_DATA* first = findSkillData(firstSkillId);
  const int32_t code = first != nullptr ? first->u8(kSkillCounterByte) : 0;
  struct ClassCodes {
    uint8_t skillClass;
    int32_t codes[2];
  };
  static constexpr ClassCodes kTable[] = {{1, {5, 15}}, {2, {1, 11}}, {3, {4, 14}}, {6, {2, 12}}, {7, {3, 13}}};
  for (const ClassCodes& row : kTable)
    if (row.skillClass == second->type())
      return code == row.codes[0] || code == row.codes[1] ? code : 0;
  return 0;
}

bool CChrBase::isInAvoidArea(int32_t hitArea) const {
  if (hitArea == -1)
    return false;
  const SKILL_DATA* skill = findSkillData(static_cast<uint32_t>(getActionSkillId()));
  if (skill == nullptr)
    return false;
  if (skill->type() == kAvoidKindFront)
    return hitArea == kAvoidAreaFront;
  if (skill->type() == kAvoidKindBack)
    return hitArea == kAvoidAreaBack;
  return false;
}

// ---- Guard judgement

int32_t CChrBase::judgeGuard(const CChrBase* attacker, bool missed, int32_t hitArea, int32_t actionKind,
                             bool unblockable, bool* perfect) {
  if (hasNoGuardCondition(*this))
    return kGuardNone;
  const bool special = isInSpecialState();
  // The arc is asked only where the outcome depends on it.
  if (!special && !(avoidWindow > 0.0f))
    return kGuardNone;
  const float x = attacker != nullptr ? relativeYawTo(*this, attacker->position) : 0.0f;
  const bool inArc = isInGuardArc(x);
  if (special) {
    const bool breakable = actionKind == kBreakableActionKind || getAttackedState() == kBreakableAttackedState;
    if (missed && !unblockable && (!breakable || !inArc))
      return kGuardBroken;
    if (inArc) {
      if (counterWindow > 0.0f)
        return kGuardJust;
      if (actionKind == kActionKindOne)
        return kGuardActionKind1;
      if (unblockable) {
        if (perfect != nullptr)
          *perfect = true;
        return kGuardNone;
      }
      if (!breakable)
        return kGuardGuarded;
      const bool strong = attacker != nullptr && attacker->isPlayer() && isHoldGaugeEmpty() &&
                          attacker->getGuardSkillId() != 0 && hasCounterSkill() &&
                          alliedSkillAccepts(attacker, strongGuardSkill(*this));
      if (!strong)
        return kGuardStrong;
      resetHoldGauge();
      fierceStatus.notice = 1;
      if (attacker != nullptr)
        const_cast<CChrBase*>(attacker)->fierceStatus.notice = 1;
      return kGuardCountered;
    }
    return kGuardNone;
  }
  if (avoidWindow > 0.0f && inArc && isInAvoidArea(hitArea))
    return kGuardAvoided;
  return kGuardNone;
}

// ---- Avoids

void CChrBase::handleAvoid(CChrBase* attacker, const DAMAGE_INFO& record, bool just) {
  const float4 at{record.contactPoint[0], record.contactPoint[1], record.contactPoint[2], record.contactPoint[3]};
  playEffect(kAvoidEffect, kAvoidEffectAtWorld, -1, 1.0f, 1.0f, kAvoidDisplayGroup, at, float4{},
             float4{1.0f, 1.0f, 1.0f, 1.0f}, 0, 0.0f, 0, 0);
  if (attacker != nullptr) {
    uint8_t direction = 2;
    setTurnTargetToPosition(attacker->getTargetPointPosition(), kTwoPi, false, direction, 0);
  }
  if (controller != nullptr) {
    if (just)
      controller->onJustAvoid(*this);
    else
      controller->onAvoid(*this);
    if (controller->getKind() == CChrControllerBase::kKindPlayer) {
      CChrGameView& view = chrGameView();
      ++view.avoidPresentationStarts;
      view.avoidPresentationStarted = 1;
    }
  }
  if (getSideRelation(0) == kSideParty)
    reportBattleEvent(attacker, 0.0f, nullptr, 0, 4);
  if (hasCondition(kConditionAvoidSkills))
    applyBuffSkillChains(kBuffTypeAvoidSkills, kAvoidBuffMax, false);
}

void CChrBase::applyBuffSkillChains(uint16_t buffType, int32_t maxBuffs, bool firstOnly) {
  constexpr int32_t kMaxBuffs = 8;
  uint16_t buffIds[kMaxBuffs] = {};
  uint16_t firstSkills[kMaxBuffs] = {};
  const int32_t limit = std::min(maxBuffs, kMaxBuffs);
  int32_t found = 0;
  for (int32_t list = 0; list < CChrBuff::kListCount && found < limit; ++list)
    for (int32_t i = 0; i < buff.count(list) && found < limit; ++i) {
      const CHR_BUFF_RECORD* r = buff.at(list, i);
      if (r == nullptr || r->type != buffType)
        continue;
      bool seen = false;
      for (int32_t j = 0; j < found; ++j)
        seen = seen || buffIds[j] == r->buffId;
      if (!seen) {
        buffIds[found] = r->buffId;
        firstSkills[found] = r->skillId;
        ++found;
      }
    }
  for (int32_t b = 0; b < found; ++b)
    for (int32_t k = 0; k < kSkillChainRun; ++k) {
      const uint16_t skillId = static_cast<uint16_t>(firstSkills[b] + k);
      if (findSkillData(skillId) == nullptr)
        break;
      if (!buffListsHoldSkill(buff, skillId)) {
        applySkillEffects(skillId, 0, 0);
        if (firstOnly)
          break;
      }
    }
}

// ---- Hit events

void CChrBase::reportHit(CChrBase* attacker, const CAtkObjBase* attackObject, int32_t outcome, bool missed,
                         bool justAvoided, bool perfect, bool scripted) {
  CChrBase* a = attacker;
  const bool owned = attackObject != nullptr && attackObject->getOwnerChr() != nullptr;
  if (a != nullptr && !missed) {
    bool firstGroup = false;
    if (a->getSideRelation(0) != kSideParty || (!owned && !scripted)) {
      firstGroup = true;
      a->raiseSkillActionEvent(kEventHitDealt);
      if (getAttackedReaction() == kAttackedReactionStagger)
        a->raiseSkillActionEvent(kEventHitStagger);
      if (attacked.hold != 0)
        a->raiseSkillActionEvent(kEventHitHeld);
      if (a->getTargetChr() == this)
        a->raiseSkillActionEvent(kEventHitTarget);
    }
    if (isPlayingSkillAction()) {
      if (playAllowsHitEvent())
        a->raiseSkillActionEvent(kEventHitPlayingAllowed);
      a->raiseSkillActionEvent(kEventHitPlaying);
    }
    if (outcome == kGuardBroken)
      a->raiseSkillActionEvent(kEventGuardBroken);
    else if (outcome == kGuardCountered && a->getTargetChr() == this)
      a->raiseSkillActionEvent(strongGuardSkill(*a));
    if (a->weaponStyle == kWeaponStyleFollowUp && firstGroup && a->getTargetChr() == this)
      a->raiseSkillActionEvent(kEventFollowUpTarget);
  }
  if (owned && !missed) {
    const SKILL_DATA* skill = findSkillData(static_cast<uint32_t>(attackObject->getHeldItemId()));
    if (skill == nullptr || (skill->u8(kSkillActionFlags) & kSkillFlagNoOwnerHitEvent) == 0)
      raiseSkillActionEvent(kEventOwnedHit);
  }
  switch (outcome) {
  case kGuardGuarded: case kGuardActionKind1: case kGuardJust: case kGuardAvoided: case kGuardStrong:
    raiseSkillActionEvent(kEventGuarded);
    reportHitDirection(a);
    if (outcome == kGuardJust)
      raiseSkillActionEvent(kEventJustGuard);
    if (outcome == kGuardAvoided || justAvoided)
      raiseSkillActionEvent(kEventAvoided);
    if (a != nullptr)
      a->raiseSkillActionEvent(kEventGuardAnswer);
    return;
  default:
    break;
  }
  if (a != nullptr && !missed)
    a->raiseSkillActionEvent(kEventHitLanded);
  else if (a == nullptr && missed)
    return;
  else if (perfect)
    raiseSkillActionEvent(kEventGuarded);
}

void CChrBase::hitDirectionCodes(float yaw, int32_t* classCode, int32_t* sectorCode) {
  constexpr float kSector1 = 0.3926991f, kSector3 = 1.1780972f, kSector5 = 1.9634954f, kSector7 = 2.7488935f;
  const float e = std::fabs(yaw);
  const bool negative = yaw <= -0.0001f;
  int32_t first = 68;
  int32_t second = 60;
  switch (classifyAngleDirection(yaw)) {
  case 0:
    first = 68;
    second = e <= kSector1 ? 60 : negative ? 61 : 67;
    break;
  case 1:
    first = 71;
    second = e <= kSector3 ? 67 : e <= kSector5 ? 66 : 65;
    break;
  case 2:
    first = 69;
    second = e <= kSector3 ? 61 : e <= kSector5 ? 62 : 63;
    break;
  default:
    first = 70;
    second = e <= kSector7 ? (negative ? 63 : 65) : 64;
    break;
  }
  if (classCode != nullptr)
    *classCode = first;
  if (sectorCode != nullptr)
    *sectorCode = second;
}

void CChrBase::reportHitDirection(const CChrBase* attacker) {
  const float x = attacker != nullptr ? getRelativeYawToPoint(*this, attacker->position) : 0.0f;
  int32_t classCode = 0;
  int32_t sectorCode = 0;
  hitDirectionCodes(x, &classCode, &sectorCode);
  raiseSkillActionEvent(classCode);
  raiseSkillActionEvent(sectorCode);
}
