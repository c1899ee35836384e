// Battle stance, the tension gauge, damage extras, lock lists, the members'
// hit mask, the hold gauge, the target mask and the damage entry.
#include <cmath>
#include <cstring>

#include "game/ai/battle_notices.h"
#include "game/battle/battle_param.h"
#include "game/battle/battle_clock.h"
#include "game/character/chr_base.h"
#include "game/character/chr_game_view.h"
#include "game/character/chr_manager.h"
#include "game/character/equip_abilities.h"
#include "game/data/game_constants.h"
#include "game/data/info_message.h"

namespace {

constexpr int32_t kBattleStatusId = 5;
constexpr uint8_t kBattleStateEnter = 0, kBattleStateLeave = 2;

constexpr int32_t kInfoTensionShare = 2011;
constexpr int32_t kInfoTensionCeiling = 2020;
constexpr int32_t kReviseTension = 83;
constexpr int32_t kEquipTriggerOther = 17, kEquipTriggerSelf = 18;
constexpr uint32_t kEquipSlotsBoth = 3;
constexpr uint8_t kSkillClassMixedGain = 4;
constexpr size_t kSkillTensionGain = 128, kSkillTensionCeilingGain = 132;

constexpr int32_t kReactionAllMembersHit = 12;
constexpr int32_t kReactionHeld = 0, kReactionFlagged = 13;
constexpr int32_t kStateFlagHeldReaction = 18;
constexpr uint8_t kRideHoldState = 4;

float skillFloat(const SKILL_DATA& skill, size_t offset) {
  const uint32_t bits = skill.u32(offset);
  float v = 0.0f;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

int32_t truncTension(float v) { return static_cast<int32_t>(v); }

void postNumber(const CChrBase* chr, int32_t infoId, int32_t number) {
  InfoMsgValues values;
  values.values[0] = number;
  postChrInfoMessage(infoId, &values, chr, -1, -1);
}

// One revision extra of fillDamageExtras: v when above 0, else from the percent.
float revisionExtra(const CChrBase& holder, int32_t reviseId, float x) {
  const RevisionPair pair = holder.getRevisedPair(reviseId, x);
  if (pair.value > 0.0f)
    return pair.value;
  if (pair.percent < -100.0f)
    return -x;
  return x > 0.0f ? x * pair.percent * 0.01f : -x * pair.percent * 0.01f;
}

bool sameLockKey(uint32_t a, uint32_t b) { return (a & CChrBase::kLockKeyMask) == (b & CChrBase::kLockKeyMask); }

float settingHoldValue(const CHR_PARAM_SETTING* setting, size_t offset, float fallback) {
  return setting != nullptr ? static_cast<float>(setting->u16At(offset)) : fallback;
}

} // namespace

// ---- Battle stance

void CChrBase::setBattleFlags(CChrStatus& battle, bool flagA, bool flagB) {
  uint8_t flags = static_cast<uint8_t>(battle.flags & ~(kBattleFlagFirst | kBattleFlagNotSecond));
  if (flagA)
    flags = static_cast<uint8_t>(flags | kBattleFlagFirst);
  if (!flagB)
    flags = static_cast<uint8_t>(flags | kBattleFlagNotSecond);
  battle.flags = flags;
}

void CChrBase::setBattleMode(bool enter, bool flagA, bool flagB) {
  CChrStatus* battle = getStatus(kBattleStatusId);
  if (battle == nullptr)
    return;
  const bool inBattle = battle->isActive() && battle->current.state != kBattleStateLeave;
  if (enter) {
    if (inBattle)
      return;
    if (!isStatusRefused(battle->requestStatus(StatusSet::make(kBattleStateEnter, 0), *this)))
      setBattleFlags(*battle, flagA, flagB);
    return;
  }
  cancelHolyCharge();
  battleCounter = 0;
  if (inBattle) {
    if (!isStatusRefused(battle->requestStatus(StatusSet::make(kBattleStateLeave, 0), *this)))
      setBattleFlags(*battle, flagA, flagB);
    if (controller != nullptr)
      controller->onBattleState(*this, 0, 0);
  }
}

bool CChrBase::isBattleModeOff(bool leaving) const {
  const CChrStatus* battle = getStatus(kBattleStatusId);
  if (battle == nullptr || !battle->isActive())
    return true;
  return leaving && battle->current.state == kBattleStateLeave;
}

// ---- Tension gauge

CTensionGauge& CChrBase::getTensionGauge() {
  CChrBase* owner = ownerHandle.get();
  return owner != nullptr && owner != this ? owner->hitDamageRate.tension : hitDamageRate.tension;
}

const CTensionGauge& CChrBase::getTensionGauge() const {
  const CChrBase* owner = ownerHandle.get();
  return owner != nullptr && owner != this ? owner->hitDamageRate.tension : hitDamageRate.tension;
}

float CChrBase::tensionShareOf(float value) const {
  const float v = getRevisedValue(value, kReviseTension);
  const CGameConstants& k = gameConstants();
  const float limit = getSideRelation(0) == kSideParty ? k.tensionLimitParty : k.tensionLimitOther;
  if (limit > 0.0f) {
    if (!(v > 0.0f))
      return 0.0f;
    return v >= limit ? limit : v;
  }
  if (v <= limit)
    return limit;
  return v >= 0.0f ? 0.0f : v;
}

float CChrBase::getTensionShare() const { return tensionShareOf(getTensionGauge().value()); }

void CChrBase::reportBattleEvent(CChrBase* other, float value, float* shareOut, uint32_t flags, int32_t kind) {
  CChrBase* owner = ownerHandle.get();
  if (owner != nullptr && owner != this) {
    owner->reportBattleEvent(other, value, shareOut, flags, kind);
    return;
  }
  const CGameConstants& k = gameConstants();
  const int32_t mode = buff.battleMode != 0 ? 1 : 0;
  const SKILL_DATA* skill = findSkillData(static_cast<uint32_t>(getActionSkillId()));
  float c = 0.0f;
  float d = 0.0f;
  switch (kind) {
  case 0:
    if ((flags & kBattleEventFlagged) != 0) {
      if ((flags & kBattleEventExcluded) != 0)
        return;
      c = k.tensionFlaggedGain;
      d = k.tensionFlaggedCeilingGain;
    } else if (skill != nullptr && skill->skillClass() == kSkillClassMixedGain) {
      const float* pair = k.tensionClass4Gain[finalStepDone != 0 ? 1 : 0];
      c = pair[0] + (pair[1] - pair[0]) * value;
    } else {
      c = k.tensionBaseGain[mode];
    }
    break;
  case 1:
    c = skill != nullptr ? skillFloat(*skill, kSkillTensionGain) : 0.0f;
    d = k.tensionKind1CeilingGain[mode];
    break;
  case 2:
    if (skill != nullptr) {
      c = skillFloat(*skill, kSkillTensionGain);
      d = skillFloat(*skill, kSkillTensionCeilingGain);
    }
    break;
  case 3: case 4: case 5: case 6: case 7:
    c = -k.tensionLoss[kind - 3];
    break;
  default:
    return;
  }
  const CTensionGauge::Change change = hitDamageRate.tension.apply(c, d);
  const float previous = tensionShareOf(change.oldValue);
  const float share = tensionShareOf(change.value);
  if (shareOut != nullptr)
    *shareOut = share;
  if (share > previous) {
    if (other != nullptr)
      triggerEquipAbilities(kEquipTriggerOther, other, 0, share, kEquipSlotsBoth);
    triggerEquipAbilities(kEquipTriggerSelf, this, 0, share, kEquipSlotsBoth);
  }
  if (static_cast<float>(truncTension(previous * 2.0f)) < share * 2.0f)
    postNumber(this, kInfoTensionShare, 5 * truncTension(share * 2.0f));
  if (change.ceiling > change.oldCeiling)
    postNumber(this, kInfoTensionCeiling, truncTension(change.ceiling * 10.0f));
}

// ---- Damage extras

void CChrBase::fillDamageExtras(DAMAGE_EXTRAS* extras, float amount, const uint8_t* hitRecord,
                                const CChrBase* attacker) const {
  if (extras == nullptr || hitRecord == nullptr || (hitRecord[kHitRecordFlags2] & 0x01u) != 0)
    return;
  const float x = amount;
  if (isMemberFlagA()) {
    const CChrBase* owner = getOwner();
    const float percent = owner != nullptr ? owner->damageSharePercent : 0.0f;
    const double shared = std::ceil(static_cast<double>(x) * percent * 0.01);
    extras->shared = shared > 0.0 ? static_cast<int64_t>(shared) : 0;
  }
  if ((hitRecord[kHitRecordFlags] & 0x08u) != 0)
    return;
  struct ExtraRule {
    float DAMAGE_EXTRAS::*field;
    bool attackerHolds;
    int32_t condition;
    int32_t reviseId;
  };
  static constexpr ExtraRule kRules[] = {
      {&DAMAGE_EXTRAS::attackerHeal, true, 55, 231}, {&DAMAGE_EXTRAS::defenderHeal, false, 86, 233},
      {&DAMAGE_EXTRAS::fixed, false, 37, 234},       {&DAMAGE_EXTRAS::extra4, true, 56, 232},
      {&DAMAGE_EXTRAS::extra5, true, 103, 235},
  };
  for (const ExtraRule& rule : kRules) {
    const CChrBase* holder = rule.attackerHolds ? attacker : this;
    if (holder != nullptr && holder->hasCondition(rule.condition))
      extras->*rule.field = revisionExtra(*holder, rule.reviseId, x);
  }
  if ((hitRecord[kHitRecordFlags2] & 0x10u) != 0) {
    const uint8_t repeat = hitRecord[kHitRecordRepeat];
    if (repeat != 0) {
      extras->repeatAmount = x;
      extras->repeatCount = repeat - 1;
    }
    return;
  }
  if (attacker != nullptr && attacker->hasCondition(246)) {
    const float v = attacker->getRevisedValue(0.0f, 128);
    if (v > 0.0f) {
      extras->repeatAmount = 0.1f * x;
      extras->repeatCount = static_cast<int32_t>(v - 1.0f);
      if (attacker->hasCondition(331))
        extras->repeatAmount = attacker->getRevisedValue(extras->repeatAmount, 186);
    }
  }
}

// ---- Last hit and lock lists

void CChrBase::setLastHit(uint32_t key, float time) {
  mainTimers.recentKeys[0].key = key;
  mainTimers.recentKeys[0].time = time == -1.0f ? kLockDefaultTime : time;
}

void CChrBase::addToLockList(int32_t list, uint32_t key, float time) {
  if (list < 0 || list > 1)
    return;
  if (time == -1.0f)
    time = kLockDefaultTime;
  RecentKeyList& l = mainTimers.recentKeyLists[list];
  const int32_t count = l.count < RecentKeyList::kCapacity ? l.count : RecentKeyList::kCapacity;
  for (int32_t i = 0; i < count; ++i) {
    if (sameLockKey(l.records[i].key, key)) {
      if (time > l.records[i].time)
        l.records[i].time = time;
      return;
    }
  }
  if (count < RecentKeyList::kCapacity) {
    l.records[count] = RecentKey{key & kLockKeyMask, time};
    l.count = count + 1;
  }
}

bool CChrBase::isInLockList(int32_t list, uint32_t key) const {
  if (list < 0 || list > 1)
    return false;
  const RecentKeyList& l = mainTimers.recentKeyLists[list];
  const int32_t count = l.count < RecentKeyList::kCapacity ? l.count : RecentKeyList::kCapacity;
  for (int32_t i = 0; i < count; ++i) {
    const uint32_t k = l.records[i].key;
    CHR_KEY_FILTER filter;
    filter.ownerPeer = static_cast<uint8_t>(k & 0xFFu);
    filter.flags = (k & 0x4000u) != 0 ? 0x40u : 0u;
    filter.charaId = static_cast<uint16_t>(k >> 16);
    filter.weight = 1.0f;
    if (matchesCharaKey(filter, key))
      return true;
  }
  return false;
}

// ---- Members and reactions

void CChrBase::checkAllMembersHit(const CChrBase* attacker) {
  for (int32_t i = 0; i < kPartCount; ++i) {
    const CChrBase* member = partHandles[i].get();
    if (member != nullptr && member == attacker)
      memberHitMask = static_cast<uint8_t>(memberHitMask | (1u << i));
  }
  if ((memberRequiredMask & memberHitMask) != memberRequiredMask)
    return;
  AttackedStatePair pair;
  getAttackedStateForReaction(&pair, kReactionAllMembersHit);
  CAttackedStateMachine::Request request;
  request.values[0] = pair.state;
  request.values[1] = pair.subValue;
  requestAttackedState(request);
}

void CChrBase::getReactionForHit(int32_t* state, int32_t* value, bool flag) const {
  int32_t reaction = -1;
  if (testFlag(kStateFlagHeldReaction))
    reaction = kReactionHeld;
  else if (flag)
    reaction = kReactionFlagged;
  if (reaction < 0)
    return;
  AttackedStatePair pair;
  getAttackedStateForReaction(&pair, reaction);
  if (state != nullptr)
    *state = pair.state;
  if (value != nullptr)
    *value = pair.subValue;
}

// ---- Hold gauge

void CChrBase::resetHoldGauge() {
  const float lo = settingHoldValue(setting, ChrSetting::kHoldGaugeMin, kHoldGaugeMinDefault);
  const float hi = settingHoldValue(setting, ChrSetting::kHoldGaugeMax, kHoldGaugeMaxDefault);
  if (lo == 0.0f && hi == 0.0f) {
    holdGauge.maximum = 0.0f;
    holdGauge.value = 9999.0f;
  } else {
    const double unit = drawChrRandomUnit();
    const float drawn = lo + static_cast<float>(unit * static_cast<double>(hi - lo));
    holdGauge.maximum = drawn;
    holdGauge.value = drawn;
  }
  holdGauge.delay = 0.0f;
}

void CChrBase::updateHoldGauge(bool free) {
  if (holdGauge.maximum == 0.0f)
    return;
  const float step = battleFrameStep();
  if (!free) {
    holdGauge.value -= step * getTimeScaleB13();
    if (holdGauge.value < 0.0f)
      holdGauge.value = 0.0f;
    holdGauge.delay = 0.0f;
    return;
  }
  const float delay = settingHoldValue(setting, ChrSetting::kHoldGaugeDelay, kHoldGaugeDelayDefault);
  if (holdGauge.delay < delay) {
    holdGauge.delay += step;
    return;
  }
  float rate = kHoldGaugeRateDefault;
  if (setting != nullptr)
    std::memcpy(&rate, setting->bytes + ChrSetting::kHoldGaugeRate, sizeof rate);
  holdGauge.value += step * rate;
  if (holdGauge.value > holdGauge.maximum)
    holdGauge.value = holdGauge.maximum;
}

// ---- Target mask and controller lock

void CChrBase::getTargetMask(uint32_t* mask, const ATTACK_HIT_DATA* hitInfo) const {
  if (mask == nullptr)
    return;
  uint32_t m = 0;
  const bool mimic = mimicStatus != nullptr && mimicStatus->isActive();
  const bool selfOff = testFlag(1) || testFlag(4) || (noHit & 1u) != 0 ||
                       (cmdMoveStatus != nullptr && cmdMoveStatus->current.state == kRideHoldState) ||
                       (mimic && setting != nullptr && setting->collisionFlag() != 0);
  if (!selfOff)
    m |= 1u;
  for (int32_t i = 0; i < kPartCount; ++i) {
    const CChrBase* member = partHandles[i].get();
    if (member != nullptr && !member->testFlag(1) && !member->testFlag(4) && (member->noHit & 1u) == 0)
      m |= 1u << (i + 1);
  }
  if (hitInfo != nullptr) {
    auto alreadyHit = [hitInfo](const CChrBase* body) {
      return body != nullptr && body->hitSlot >= 0 && body->hitSlot < 64 &&
             ((hitInfo->hitSet >> static_cast<uint32_t>(body->hitSlot)) & 1u) != 0;
    };
    if (alreadyHit(this))
      m &= ~1u;
    for (int32_t i = 0; i < kPartCount; ++i)
      if ((m & (1u << (i + 1))) != 0 && alreadyHit(partHandles[i].get()))
        m &= ~(1u << (i + 1));
  }
  *mask = m;
}

int32_t CChrBase::getControllerLockState() const {
  if (controller == nullptr)
    return 255;
  if (controller->queryLock(true))
    return 3;
  if (controller->queryLock(false))
    return 1;
  return 255;
}

// ---- Damage entry

void CChrBase::receiveDamage(uint8_t* outcome, CAtkObjBase* /*attackObject*/, const DAMAGE_INFO* record,
                             DAMAGE_EXTRAS* extras) {
  uint8_t result = 0;
  DAMAGE_EXTRAS local;
  processDamage(&result, record, extras != nullptr ? extras : &local);
  if (result == kDamageOutcomeAllied && record != nullptr && record->attackerKey != 0)
    notifyAlliedSkillHit(record->attackerKey);
  if (outcome != nullptr)
    *outcome = result;
}

// ---- Allied skill

bool CChrBase::alliedSkillAccepts(const CChrBase* attacker, uint16_t skillId) const {
  const CSkillAlliedStatus* allied = worldAlliedSkillStatus();
  return allied != nullptr && allied->acceptsCounter(attacker, skillId);
}

void CChrBase::notifyAlliedSkillHit(uint32_t attackerKey) {
  CSkillAlliedStatus* allied = worldAlliedSkillStatus();
  if (allied == nullptr)
    return;
  const CChrBase* attacker = findChrByEffectKey(attackerKey);
  if (attacker != nullptr)
    allied->noticeHit(attacker, this);
}
