// What a processed hit tells the outside world: the negated-hit handling,
// the pop-up value over a character, the battle-log line, and the two hooks
// the character manager runs for every hit (attacker's and defender's).
// Everything here runs on the damage manager's job, one hit at a time.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "game/ai/hate_manager.h"
#include "game/battle/atk_obj_base.h"
#include "game/battle/damage_info.h"
#include "game/battle/reaction_mng.h"
#include "game/battle/skill_data.h"
#include "game/character/chr_base.h"
#include "game/character/chr_controller.h"
#include "game/character/chr_game_view.h"
#include "game/character/chr_manager.h"
#include "game/character/equip_abilities.h"
#include "game/data/info_message.h"
#include "game/data/limited_value.h"
#include "game/ui/ui_message_queue.h"

namespace {

constexpr int32_t kSidePlayer = 1;
constexpr int32_t kQueueHeal = 1, kQueueDefault = 2;

// Info messages.
constexpr int32_t kInfoNegatedLocked = 2510, kInfoNegated = 1085;
constexpr int32_t kLogSkillPlay = 1079, kLogOtherSide = 1118, kLogChain = 1116, kLogGroupAIdle = 1104,
                  kLogPlain = 1100, kLogClass3 = 1108, kLogBreakKind = 1112;

// Reaction events of a negated hit.
constexpr int32_t kReactNegated = 11, kReactNegatedBy = 27, kReactNegatedOn = 28;

// Negation reasons with a meaning here.
constexpr int32_t kNegateBarrierGuard = 3, kNegateFieldLock = 9;

// Conditions and buff kinds of the barrier's answers and the back hit.
constexpr int32_t kCondBarrierGauge = 47, kCondBarrierSkills = 216, kBuffKindBarrierSkill = 216;
constexpr int32_t kReviseBarrierGauge = 92;
constexpr int32_t kEquipTriggerBarrier = 20;
constexpr int32_t kBattleEventNegated = 5;

// Skill kinds with a meaning here.
constexpr uint8_t kSkillKindGauge = 8, kSkillKindNoHateLink = 47;
constexpr int32_t kHateLinkKind = 21;

constexpr int32_t kAttackedReactionLockA = 24, kAttackedReactionLockB = 25;
constexpr float kOwnerFollowFrames = 120.0f, kImpactFrames = 180.0f;

// A group-A skill or a break skill (kind 11 or 38-45): the skills whose hits
// the player sees as their own skill's damage.
bool isShownSkill(const SKILL_DATA* skill) { return skill != nullptr && (isGroupASkill(skill) || skill->isBreakType()); }

float4 hitPositionOf(const DAMAGE_INFO& record) {
  return float4{record.contactPoint[0], record.contactPoint[1], record.contactPoint[2], record.contactPoint[3]};
}

// A message value: the loss as an int32_t, saturated.
int32_t messageValue(uint64_t value) {
  return value > static_cast<uint64_t>(std::numeric_limits<int32_t>::max()) ? std::numeric_limits<int32_t>::max()
                                                                               : static_cast<int32_t>(value);
}

int32_t postInfo(int32_t infoId, const CChrBase* chr, int32_t v0, int32_t v1, int32_t v2, int32_t v3,
                 int32_t extra = -1) {
  InfoMsgValues values;
  values.values[0] = v0;
  values.values[1] = v1;
  values.values[2] = v2;
  values.values[3] = v3;
  values.extra = extra;
  return postChrInfoMessage(infoId, &values, chr, -1, -1);
}

void postReaction(int32_t kind, const CChrBase* first, const CChrBase* second, int32_t id, int32_t value) {
  Reaction::CReactionMng* reactions = Reaction::CReactionMng::instance();
  if (reactions == nullptr)
    return;
  Reaction::REACTION_EVENT event;
  event.kind = kind;
  event.charaId0 = first != nullptr ? static_cast<uint16_t>(first->getKey() >> 16) : 0;
  event.charaId1 = second != nullptr ? static_cast<uint16_t>(second->getKey() >> 16) : 0;
  event.ids[0] = id;
  event.value = value;
  Reaction::makeReactionActor(first, &event);
  reactions->postEvent(event);
}

// Screen coordinates of a world point by the current camera (0, 0 without one).
void projectPopup(const float4& at, int32_t* x, int32_t* y) {
  float sx = 0.0f, sy = 0.0f;
  const CChrGameView& view = chrGameView();
  if (view.projectToScreen != nullptr && !view.projectToScreen(at, &sx, &sy))
    sx = sy = 0.0f;
  *x = truncFloatToInt32(sx);
  *y = truncFloatToInt32(sy);
}

bool queuePopup(uint32_t key, int32_t kind, int32_t queueKind, uint64_t value, int32_t x, int32_t y) {
  CUiMessageQueue* queue = uiMessageQueue();
  return queue != nullptr && queue->post(key, kind, queueKind, UI_POPUP_VALUE{value, x, y});
}

// Hate of holder toward target by amount (a queued add request).
void addHate(CHateManager* hate, CChrBase* holder, CChrBase* target, float amount, float weightA, float weightB) {
  HATE_REQUEST request;
  request.kind = kHateReqAddHate;
  request.first = holder->selfHandle.copyWithKey();
  request.second = target->selfHandle.copyWithKey();
  request.values[0] = amount;
  request.values[1] = weightA;
  request.values[2] = weightB;
  hate->pushRequest(request);
}

float lossShare(uint64_t loss, const CChrBase& chr) {
  const int64_t maxHp = chr.getMaxHp();
  return maxHp > 0 ? static_cast<float>(static_cast<double>(loss) / static_cast<double>(maxHp)) : 0.0f;
}

} // namespace

// ---- Pop-up values

bool CChrBase::postUiNotice700(uint64_t value, int32_t x, int32_t y) {
  return queuePopup(getKey(), kPopupSide1Damage, kQueueDefault, value, x, y);
}
bool CChrBase::postUiNotice708(uint64_t value, int32_t x, int32_t y) {
  return queuePopup(getKey(), kPopupSide1Negated, kQueueDefault, value, x, y);
}
bool CChrBase::postUiNotice706(uint64_t value, int32_t x, int32_t y) {
  return queuePopup(getKey(), kPopupSide1Miss, kQueueDefault, value, x, y);
}
bool CChrBase::postUiNotice703(uint64_t value, int32_t x, int32_t y) {
  return queuePopup(getKey(), kPopupSide1Critical, kQueueDefault, value, x, y);
}
bool CChrBase::postUiNotice701(uint64_t value, int32_t x, int32_t y, bool heal) {
  return queuePopup(getKey(), kPopupSide1Heal, heal ? kQueueHeal : kQueueDefault, value, x, y);
}

bool CChrBase::postDamagePopup(CChrBase* directAttacker, const DAMAGE_INFO* record, uint64_t value, bool negated,
                               bool heal, const float4* position) {
  if (uiMessageQueue() == nullptr)
    return false;
  float4 at = position != nullptr ? *position : float4{0.0f, 0.0f, 0.0f, 0.0f};
  if (directAttacker != nullptr && record != nullptr)
    at = hitPositionOf(*record);
  int32_t x = 0, y = 0;
  projectPopup(at, &x, &y);
  const uint8_t flags = record != nullptr ? record->flags : 0;
  const CChrBase* player = m_manager != nullptr ? m_manager->getPlayerChr() : nullptr;
  if (getSide() == kSidePlayer) {
    // Only the hits on the local player's own character pop up on its side.
    if (player != nullptr && record != nullptr && record->defenderKey != player->getKey())
      return true;
    if (negated)
      return postUiNotice708(value, x, y);
    if ((flags & DAMAGE_INFO::kFlagMissed) != 0)
      return postUiNotice706(value, x, y);
    if ((flags & DAMAGE_INFO::kFlagCritical) != 0)
      return postUiNotice703(value, x, y);
    if (heal || (flags & DAMAGE_INFO::kFlagHeal) != 0)
      return postUiNotice701(value, x, y, heal);
    return postUiNotice700(value, x, y);
  }
  // Other sides: only what the local player dealt pops up.
  uint32_t attackerKey = 0;
  if (record != nullptr)
    attackerKey = record->attackerKey;
  else if (directAttacker != nullptr)
    attackerKey = directAttacker->getKey();
  if (player != nullptr && attackerKey != player->getKey())
    return true;
  if (negated)
    return queuePopup(getKey(), kPopupNegated, kQueueDefault, value, x, y);
  if ((flags & DAMAGE_INFO::kFlagMissed) != 0)
    return queuePopup(player != nullptr ? player->getKey() : getKey(), kPopupMiss, kQueueDefault, value, x, y);
  if ((flags & DAMAGE_INFO::kFlagCritical) != 0)
    return queuePopup(getKey(), kPopupCritical, kQueueDefault, value, x, y);
  if (record != nullptr && isShownSkill(findSkillData(record->skillId)))
    return queuePopup(getKey(), kPopupSkillDamage, kQueueDefault, value, x, y);
  return true;
}

// ---- Battle log

int32_t CChrBase::postDamageLog(uint64_t loss, CChrBase* attacker, CChrBase* directAttacker, uint16_t skillId,
                                bool critical) {
  const SKILL_DATA* skill = findSkillData(skillId);
  const int32_t add = critical ? 1 : 0;
  const int32_t lost = messageValue(loss);
  const int32_t selfKey = static_cast<int32_t>(getKey());
  const int32_t attackerKey = attacker != nullptr ? static_cast<int32_t>(attacker->getKey()) : -1;
  const int32_t skillValue = static_cast<int32_t>(skillId);
  const int8_t panel = chrGameView().skillPanelState;
  const bool groupA = isGroupASkill(skill);
  if (attacker != nullptr && attacker->getSkillActionPlayIdChecked() != 0)
    return postInfo(kLogSkillPlay + add, attacker, selfKey, lost, -1, -1);
  if (attacker != nullptr && attacker->getSide() != kSidePlayer && isShownSkill(skill) &&
      (skill->flags() & SkillField::kFlagLogUse) != 0 && panel <= 0)
    return postInfo(kLogOtherSide + add, this, attackerKey, lost, skillValue, selfKey);
  if (directAttacker != nullptr && directAttacker->isChainControlled())
    return postInfo(kLogChain + add, nullptr, selfKey, lost, skillValue, -1);
  if (attacker == nullptr)
    return 0;
  if (groupA && panel <= 0)
    return postInfo(kLogGroupAIdle + add, attacker, attackerKey, lost, skillValue, selfKey);
  if (groupA)
    return postInfo(kLogPlain + add, attacker, attackerKey, lost, selfKey, -1);
  if (skill != nullptr && skill->skillClass() == 3)
    return postInfo(kLogClass3 + add, attacker, attackerKey, lost, skillValue, selfKey);
  if (skill != nullptr && skill->isBreakType())
    return postInfo(kLogBreakKind + add, attacker, attackerKey, lost, skillValue, selfKey);
  if ((skill != nullptr && skill->type() == kSkillKindGauge) || attacker->getSide() != kSidePlayer)
    return postInfo(kLogPlain + add, attacker, attackerKey, lost, selfKey, -1);
  return 0;
}

// ---- Negated hits

void CChrBase::onHitNegated(int32_t reason, const DAMAGE_INFO* record, CAtkObjBase* attackObject, CChrBase* attacker,
                            CChrBase* directAttacker) {
  const float4 at = record != nullptr ? hitPositionOf(*record) : float4{0.0f, 0.0f, 0.0f, 0.0f};
  const uint16_t skillId = record != nullptr ? record->skillId : 0;
  // 1-4. Co-op hook, negation effect, the lock notice, the pop-up.
  sendNegationHook(reason, at, attackObject);
  playNegationEffect(reason, at, attackObject != nullptr ? attackObject->getAngle() : 0.0f);
  if (reason == kNegateFieldLock)
    postInfo(kInfoNegatedLocked, nullptr, -1, -1, -1, -1);
  if (uiMessageQueue() != nullptr) {
    const float4 zero{0.0f, 0.0f, 0.0f, 0.0f};
    postDamagePopup(directAttacker, record, 0, true, false, &zero);
  }
  // 5. The attacker's per-hit mark.
  if (attacker != nullptr)
    attacker->perHitMark = 0;
  // 6. A barrier guard answers the hit.
  if (reason == kNegateBarrierGuard) {
    triggerEquipAbilities(kEquipTriggerBarrier, this, 0, 0.0f, 0x3u);
    if (hasCondition(kCondBarrierGauge)) {
      const float add = getRevisedValue(0.0f, kReviseBarrierGauge);
      gauge.value = std::clamp(gauge.value + add, 0.0f, std::max(gauge.maximum, 0.0f));
    }
    if (hasCondition(kCondBarrierSkills)) {
      uint16_t skills[3] = {};
      int32_t n = 0;
      for (int32_t list = 0; list < CChrBuff::kListCount && n < 3; ++list)
        for (int32_t i = 0; i < buff.count(list) && n < 3; ++i) {
          const CHR_BUFF_RECORD* entry = buff.at(list, i);
          if (entry == nullptr || entry->kind != kBuffKindBarrierSkill)
            continue;
          if (std::find(skills, skills + n, entry->buffId) == skills + n)
            skills[n++] = entry->buffId;
        }
      for (int32_t i = 0; i < n; ++i) {
        const CHR_BUFF_RECORD* entry = buff.findById(skills[i]);
        if (entry != nullptr && entry->value >= 1.0f && entry->value < 65536.0f)
          applySkillEffects(static_cast<uint16_t>(entry->value), getKey(), 0);
      }
    }
  }
  // 8-9. The battle event, the notice and the reaction events.
  if (getSide() == kSidePlayer)
    reportBattleEvent(attacker, 0.0f, nullptr, 0, kBattleEventNegated);
  postInfo(kInfoNegated, this, static_cast<int32_t>(getKey()), -1, -1, -1);
  postReaction(kReactNegated, this, attacker, skillId, 1);
  postReaction(kReactNegatedBy, attacker, this, 0, 0);
  postReaction(kReactNegatedOn, this, nullptr, 0, 0);
}

// ---- Hit hooks

void CChrBase::onSkillHitFeedback(CChrBase* defender, const DAMAGE_INFO* record, uint64_t loss, bool missed) {
  // 1. The play that started the buff chain steps it once.
  if (buffChainPlayId != 0 && getSkillActionPlayIdChecked() == static_cast<int32_t>(buffChainPlayId)) {
    advanceBuffChain(false);
    buffChainPlayId = 0;
  }
  // 2. The feedback timer; a miss stops here.
  hitFeedbackTimer = 0.0f;
  if (missed)
    return;
  // 3. Notices.
  if (controller != nullptr)
    controller->onHitDealt(defender, record, loss);
  if (isPlayingSkillAction())
    playHitMark = 1;
  if (record != nullptr) {
    const uint16_t skillNo = record->skillId;
    resetSkillUseCount(&skillNo);
  }
  // 4. Hate toward this attacker, or the player's link to the defender.
  CHateManager* hate = CHateManager::instance();
  if (hate == nullptr || defender == nullptr)
    return;
  if (defender->getSide() == getSide() || !defender->isActionable() || defender->getHp() <= 0 ||
      hate->findHateRecord(defender, this) != nullptr)
    return;
  if (!isPlayerControlled()) {
    addHate(hate, defender, this, lossShare(loss, *defender), 0.0f, 0.0f);
    return;
  }
  const SKILL_DATA* skill = record != nullptr ? findSkillData(record->skillId) : nullptr;
  if (skill != nullptr && skill->type() == kSkillKindNoHateLink)
    return;
  HATE_REQUEST link;
  initHateLink(&link);
  link.kind = kHateLinkKind;
  link.first = selfHandle.copyWithKey();
  link.second = defender->selfHandle.copyWithKey();
  hate->pushPendingLink(link);
}

void CChrBase::onDamageTaken(CChrBase* attacker, const DAMAGE_INFO* record, uint64_t loss) {
  // 1. Notice, the owner's follow timer, the impact timer.
  if (controller != nullptr)
    controller->onHitTaken(attacker, record, loss);
  if (CChrBase* owner = getOwner(); owner != nullptr && record != nullptr && (record->flags & DAMAGE_INFO::kFlagOwnerLinked) != 0)
    owner->followTimer = kOwnerFollowFrames;
  mainTimers.damageTaken = kImpactFrames;
  // 2. A held reaction locks onto the attacker.
  const int32_t reaction = getAttackedReaction();
  if (attacker != nullptr && (reaction == kAttackedReactionLockA || reaction == kAttackedReactionLockB))
    addToLockList(0, attacker->getKey(), -1.0f);
  // 5. Hate toward the attacker.
  CHateManager* hate = CHateManager::instance();
  if (hate == nullptr || attacker == nullptr || attacker->getSide() == getSide() || !isActionable() || getHp() <= 0)
    return;
  addHate(hate, this, attacker, lossShare(loss, *this), 0.0f, 0.0f);
}

