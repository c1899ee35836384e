// Member breaks and the weak gauge: breaking and restoring a member, the
// reaction a break causes, the parts-break presentation request, early
// revives, and the weak gauge with its feed, its value per hit and its reset.
#include <cmath>

#include "game/ai/battle_notices.h"
#include "game/battle/hit_world.h"
#include "game/battle/parts_break.h"
#include "game/character/chr_base.h"
#include "game/character/chr_game_view.h"
#include "game/character/chr_party.h"
#include "game/character/equip_abilities.h"
#include "game/character/model/chr_model.h"
#include "game/data/game_constants.h"
#include "game/data/info_message.h"
#include "game/data/limited_value.h"
#include "game/ui/game_option_flags.h"

namespace {

constexpr int32_t kReactionBreakOwn = 10;    // break reaction code 1
constexpr int32_t kReactionBreakGroup = 9;   // break reaction code 2
constexpr int32_t kReactionWeakFull = 13;
constexpr int32_t kEffectWeakFull = 2680;
constexpr int32_t kInfoMemberBroken = 2512;
constexpr int32_t kInfoMemberRestored = 2514;
constexpr int32_t kInfoRoleBroken = 2500;
constexpr int32_t kInfoWeakReset = 1517;
constexpr int32_t kConditionWeakOverride = 151;
constexpr int32_t kReviseWeakOverride = 90;
constexpr int32_t kConditionSoloCollaboration = 226;
constexpr int32_t kEquipTriggerWeakFull = 21;
constexpr int32_t kPartsBlendBreak = 3;
constexpr int32_t kBackDirection = 3;
constexpr size_t kSkillWeakPower = 332;
constexpr size_t kSkillWeakBonus = 348;
constexpr size_t kSettingWeakRate = 263;
constexpr size_t kSettingWeakCap = 264;
constexpr size_t kSettingCategory = 22;

bool entryInUse(const CChrBase::MemberEntry& e) { return e.attachId != -1 || e.present != 0; }

void postAbout(int32_t infoId, const CChrBase* about, const CChrBase* second) {
  InfoMsgValues values;
  values.values[0] = static_cast<int32_t>(about->getKey());
  if (second != nullptr)
    values.values[1] = static_cast<int32_t>(second->getKey());
  postChrInfoMessage(infoId, &values, about, -1, -1);
}

// Requests the attacked-state reaction of a reaction kind (last flag: the
// request's final value).
void requestReaction(CChrBase& chr, int32_t kind, bool lastFlag) {
  AttackedStatePair pair;
  getAttackedStateForReaction(&pair, kind);
  CAttackedStateMachine::Request request;
  request.values[0] = pair.state;
  request.values[1] = pair.subValue;
  request.values[5] = lastFlag ? 1 : 0;
  chr.requestAttackedState(request);
}

void setAuras(CChrBase& chr, uint8_t mask, uint8_t enabled) {
  for (int32_t i = 0; i < 8 && i < CChrBase::kAuraCount; ++i)
    if ((mask >> i) & 1u)
      chr.auras[i].enabled = enabled;
}

bool isPlayerOrChain(const CChrBase& chr) {
  const CChrControllerBase* c = chr.getController();
  return c != nullptr && (c->getKind() == CChrControllerBase::kKindPlayer ||
                          c->getKind() == CChrControllerBase::kKindChain);
}

}  // namespace

// ---- Member break

uint8_t CChrBase::getBreakReaction(int32_t index) const {
  if (index < 0 || index >= kChildCount || !entryInUse(memberEntries[index]))
    return 0;
  const CChrBase* member = children[index].get();
  if (member == nullptr)
    return 0;
  const MemberEntry& e = memberEntries[index];
  const int32_t g = e.group;
  if (groupTable != nullptr && g >= 0 && g < 8 && g < groupCount && groupTable[g].reaction != 0) {
    int32_t live = 0;
    bool allDown = true;
    for (int32_t i = 0; i < kChildCount; ++i) {
      if (memberEntries[i].group != g || memberEntries[i].present == 0)
        continue;
      const CChrBase* other = children[i].get();
      if (other == nullptr)
        continue;
      ++live;
      allDown = allDown && isMemberDown(other);
    }
    if (live > 0 && allDown)
      return groupTable[g].reaction;
  }
  return e.breakReaction;
}

void CChrBase::breakMember(int32_t index) {
  if (index < 0 || index >= kChildCount || memberEntries[index].present == 0)
    return;
  CChrBase* member = children[index].get();
  if (member == nullptr)
    return;
  const MemberEntry& e = memberEntries[index];
  if (e.breakParamSet != 0)
    applyModelParamSet(e.breakParamSet, 1, true, true);
  setAuras(*this, e.breakMaskA, 1);
  setAuras(*this, e.breakMaskB, 0);
  if (e.breakEffect != -1)
    playAttachEffect(e.breakEffect, 7, e.attachId, 1.0f, 0, 80, 0);
  applyRoleBreak(1);
  switch (getBreakReaction(index)) {
  case 1:
    requestReaction(*this, kReactionBreakOwn, false);
    memberBreakPending = 1;
    break;
  case 2:
    requestReaction(*this, kReactionBreakGroup, false);
    break;
  default:
    break;
  }
  if (CChrBase* named = children[index].get())
    postAbout(kInfoMemberBroken, this, named);
}

void CChrBase::restoreMember(int32_t index) {
  if (index < 0 || index >= kChildCount)
    return;
  const MemberEntry& e = memberEntries[index];
  if (e.breakParamSet != 0)
    applyModelParamSet(e.breakParamSet, 1, false, true);
  setAuras(*this, e.breakMaskA, 0);
  setAuras(*this, e.breakMaskB, 1);
  if (const CChrBase* role1 = findMemberByRole(1); role1 != nullptr && !isMemberSealed(role1))
    refreshRole(1);
  if (e.present != 0 && !readScriptFlagShared(0))
    if (CChrBase* member = children[index].get())
      postAbout(kInfoMemberRestored, this, member);
}

bool CChrBase::applyRoleBreak(int32_t role) {
  const CChrBase* m = findMemberByRole(role);
  if (m == nullptr || !(isMemberSealed(m) || isMemberDown(m)))
    return false;
  if (role == 1)
    playPartsBlend3();
  m = findMemberByRole(role);
  if (m == nullptr)
    return false;
  if (CPartsBreak* pb = CPartsBreak::instance(); pb != nullptr && pb->lockWord() == CPartsBreak::kFree && pb->tryLock()) {
    // The presentation frees the lock once it runs; a request not made (one
    // still runs) or refused starts nothing, so the lock goes back here.
    if (!pb->isActive() && pb->requestState(0, 0)) {
      const CChrBase* owner = m->getLiveOwner();
      pb->target = owner != nullptr ? m->ownerHandle : ChrHandle{m->holderCell, {m->serial}};
      pb->memberIndex = owner != nullptr ? m->memberLink.index : -1;
      pb->value = -1;
      pb->requestBytes[0] = 0;
      pb->requestBytes[1] = 1;
    } else {
      pb->unlock();
    }
  }
  postAbout(kInfoRoleBroken, m, nullptr);
  return true;
}

CChrBase* CChrBase::refreshRole(int32_t role) {
  if (role == 1) {
    CChrMotionRequest& r = motionChannels[0];
    buildMotionRequest(r, r.motionId, r.speed, -1.0f, r.startFrame, 0, r.motionSet, 0);
  }
  return findMemberByRole(role);
}

void CChrBase::playPartsBlend3() {
  if (modelSet == nullptr)
    return;
  if (CChrModel* model = getModel())
    model->startPartsBlend(kPartsBlendBreak);
  if (CChrModel* fading = modelSet->blendModel())
    fading->startPartsBlend(kPartsBlendBreak);
}

// ---- Early revive

void CChrBase::reviveFlaggedGroups() {
  bool handled = false;
  for (int32_t i = 0; i < kChildCount; ++i) {
    const MemberEntry& e = memberEntries[i];
    if (!entryInUse(e))
      continue;
    CChrBase* member = children[i].get();
    if (member != nullptr && groupTable != nullptr && e.group >= 0 && e.group < groupCount &&
        groupTable[e.group].flag != 0) {
      member->repopCount.restart();
      if (memberBreakPending != 0 && member->repopCount.count == CChrRepopCnt::kOff)
        member->repopCount.set(0.0f);
    }
    if (!handled) {
      handled = true;
      memberBreakPending = 0;
    }
  }
}

void CChrBase::reviveGroup(int32_t group) {
  for (int32_t i = 0; i < kChildCount; ++i) {
    if (!entryInUse(memberEntries[i]) || memberEntries[i].group != group)
      continue;
    if (CChrBase* member = children[i].get())
      member->repopCount.restart();
  }
}

void CChrBase::setMemberStateFlag(int32_t index, int32_t flag, bool on) {
  if (flag < 0 || flag > 24)
    throwBitsetPositionError();
  if (CChrBase* member = getMember(index))
    member->setStateFlagLayer(flag, on);
}

// ---- Weak gauge

int32_t CChrParamBase::calcWeakFormula(float v, bool skillAction, bool collaboration, bool backHit, int32_t kind,
                                       float cap) const {
  const CGameConstants& k = gameConstants();
  float sum = v;
  if (skillAction)
    sum += v * k.weakSkillActionShare;
  if (collaboration)
    sum += v * k.weakCollaborationShare;
  if (backHit)
    sum += v * k.weakBackHitShare;
  const bool tuned = kind >= 1 && kind <= 5;
  const float hk = tuned ? k.weakKindFlat[kind - 1] : 0.0f;
  const float lk = tuned ? k.weakKindCapPercent[kind - 1] : 0.0f;
  return truncFloatToInt32(sum) + truncFloatToInt32(std::ceil(cap * lk / 100.0f + hk));
}

void CChrBase::setupWeakGauge(bool coopSession) {
  weakGauge = CChrGauge{};
  weakRate = 0.0f;
  if (setting == nullptr)
    return;
  weakRate = static_cast<float>(setting->byteAt(kSettingWeakRate)) / 100.0f;
  float cap = static_cast<float>(setting->u16At(kSettingWeakCap));
  if (setting->byteAt(kSettingCategory) == 3 && !coopSession)
    cap /= 4.0f;
  if (!(cap > 0.0f))
    cap = 1.0f;
  weakGauge.maximum = cap;
  weakGauge.value = 0.0f;
  const CGameConstants& k = gameConstants();
  weakGauge.rates[1] = CChrGauge::Rate{k.weakDrainPeriod, k.weakDrainRate, k.weakDrainAddend};
  weakGauge.mode = CChrGauge::kModeStopped;
}

bool CChrBase::isPendingGainBelowCap() const { return weakGauge.value < weakGauge.maximum; }

bool CChrBase::addWeakGauge(int32_t amount, bool trigger, int32_t /*mode*/) {
  const CGameConstants& k = gameConstants();
  float gain = static_cast<float>(amount);
  if ((gameOptionFlags() & kGameOptionWeaponSkillAssist) != 0 && param.param.level <= 50)
    gain *= k.weakLowLevelFactor;
  weakGauge.mode = CChrGauge::kModeStopped;
  weakReportDelay = k.weakDelay;
  const float cap = weakGauge.maximum;
  const float before = weakGauge.value;
  weakGauge.add(gain);  // within 0..cap, or cap..0 for a negative cap
  if (cap <= before || weakGauge.value < cap)
    return false;
  if (!trigger)
    return true;
  requestReaction(*this, kReactionWeakFull, true);
  playEffect(kEffectWeakFull, 7, 12, 1.0f, 1.0f, 40, float4{}, float4{}, float4{1.0f, 1.0f, 1.0f, 1.0f}, 0, 0.0f,
             0, 0);
  return true;
}

void CChrBase::resetWeakGauge(uint8_t /*unused*/) {
  const float before = weakGauge.value;
  weakGauge.value = 0.0f;
  if (before > 0.0f)
    postAbout(kInfoWeakReset, this, nullptr);
}

bool CChrBase::feedWeakGauge(int32_t amount, const DAMAGE_INFO* /*record*/, CChrBase* attacker) {
  CChrBase* c = this;
  // A chain of owners is walked at most to its root (a cycle ends the walk).
  for (int32_t step = 0; step <= kChildCount && c->weakRate > 0.0f && amount > 0 && attacker != nullptr; ++step) {
    if (!isPlayerOrChain(*attacker))
      return false;
    CChrBase* owner = c->getLiveOwner();
    if (owner == nullptr || owner == c) {
      if (c->getAttackedReaction() > 5)
        return false;
      if (attacker->hasCondition(kConditionWeakOverride))
        amount = truncFloatToInt32(attacker->getRevisedValue(static_cast<float>(amount), kReviseWeakOverride));
      const bool full = c->addWeakGauge(amount, true, 0);
      if (full)
        triggerEquipAbilities(kEquipTriggerWeakFull, attacker, 0, 0.0f, 3);
      return full;
    }
    c = owner;
  }
  return false;
}

int32_t CChrBase::calcWeakValue(const SKILL_DATA* skill, const CChrBase* attacker, bool useBonus, int32_t extra,
                                int32_t kind) const {
  const CChrBase* owner = getLiveOwner();
  const CChrBase& c = owner != nullptr ? *owner : *this;
  const int32_t power = skill != nullptr ? skill->u16(kSkillWeakPower) : 0;
  const float base = static_cast<float>(power) * c.weakRate;
  const bool skillAction = c.isPlayingSkillAction() && c.skillActionFlags[4] != 0;
  bool collaboration = false;
  if (attacker != nullptr && attacker->getController() != nullptr &&
      attacker->getController()->getKind() == CChrControllerBase::kKindPlayer) {
    const CHitWorld* world = hitWorld();
    const CPartyCollabo* collabo = world != nullptr ? world->partyCollabo : nullptr;
    collaboration = collabo != nullptr && collabo->isCollaborating();
    if (collaboration && countPartyMembers() == 0 && !attacker->hasCondition(kConditionSoloCollaboration))
      collaboration = attacker->getController()->confirmsCollaboration();
  }
  bool backHit = false;
  if (attacker != nullptr) {
    const float dx = attacker->position.x - c.position.x;
    const float dz = attacker->position.z - c.position.z;
    backHit = classifyAngleDirection(wrapAnglePi(std::atan2(dx, dz) - c.yaw)) == kBackDirection;
  }
  const int32_t bonus = useBonus && skill != nullptr ? skill->u16(kSkillWeakBonus) : 0;
  return c.param.calcWeakFormula(base + static_cast<float>(bonus + extra), skillAction, collaboration, backHit, kind,
                                 c.weakGauge.maximum);
}
