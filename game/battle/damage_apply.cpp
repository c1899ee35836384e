#include "game/battle/damage_apply.h"

#include <atomic>
#include <cstring>

#include "game/ai/battle_notices.h"
#include "game/battle/battle_calc.h"
#include "game/battle/battle_param.h"
#include "game/battle/chr_damage_manager.h"
#include "game/battle/damage_info.h"
#include "game/battle/damage_rolls.h"
#include "game/battle/hit_skill.h"
#include "game/battle/hit_world.h"
#include "game/character/chr_base.h"
#include "game/character/chr_controller.h"
#include "game/battle/hit_chr.h"
#include "game/character/chr_list.h"
#include "game/data/limited_value.h"
#include "system/math/math_helpers.h"

namespace {

std::atomic<const uint8_t*> g_chrParamConstants{nullptr};

float chrParamFloat(int32_t offset) {
  const uint8_t* block = g_chrParamConstants.load(std::memory_order_acquire);
  if (block == nullptr)
    return 0.0f;
  float v = 0.0f;
  std::memcpy(&v, block + offset, sizeof v);
  return v;
}


} // namespace

void setChrParamConstants(const uint8_t* block) {
  g_chrParamConstants.store(block, std::memory_order_release);
}

float hitGaugeGainPerHit() {
  return chrParamFloat(kChrParamGaugeGainOffset);
}

float hitLevelGapThreshold() {
  return chrParamFloat(kChrParamLevelGapOffset);
}

float addGaugeGain(float* gauge, float maximum, float gain) {
  std::atomic_ref<float> word(*gauge);
  const float add = static_cast<float>(truncToInt(gain));
  float old = word.load(std::memory_order_acquire);
  float next;
  bool negative;
  do {
    next = add + old;
    negative = next < 0.0f;
    if (negative)
      next = 0.0f;
    else if (next > maximum)
      next = maximum;
  } while (!word.compare_exchange_weak(old, next, std::memory_order_acq_rel, std::memory_order_acquire));
  if (negative && limitReportSink != nullptr)
    reportLimitValueOver(LimitReportKind::S32, static_cast<int64_t>(old), static_cast<int64_t>(add + old), 0,
                         static_cast<int64_t>(maximum), '=', '<');
  return next;
}

bool matchesTargetCondition(const CAtkObjBase* attacker, uint32_t condition, const CChrBase* defender) {
  if (defender == nullptr)
    return true;
  const CAtkObjBase* self = attacker;
  if (attacker->isBullet())
    self = attacker->getOwnerChr();
  if (condition == 16 && static_cast<const CAtkObjBase*>(defender) != self)
    return false;
  const CChrBase* selfChr = self != nullptr && self->isCharacter() ? static_cast<const CChrBase*>(self) : nullptr;
  const bool sameSide = compareChrSides(selfChr, defender) == 1;
  if ((condition & 0x03u) == 0 && !sameSide)
    return false;
  if ((condition & 0x1cu) == 0 && sameSide)
    return false;
  if ((condition & 0x0au) == 0 && defender->isMainState7())
    return false;
  if ((condition & 0x15u) == 0 && defender->isActionable())
    return false;
  return true;
}

void applyHitToChr(CAtkObjBase* attacker, ATTACK_HIT_DATA* window, CChrBase* defender, const float4& contact,
                   int32_t group, uint32_t* used, CAtkObjBase* related, HIT_PROBE* probe) {
  if (defender->parentHandle.get() != nullptr)
    return;
  bool breakable = false;
  if (group > 0 && findSkillData(window->skillId) != nullptr)
    breakable = canBreakPart(defender->partTable, group - 1, window->skillId);
  bool anyPart = false;
  for (const CHR_PART_ENTRY& e : defender->partTable)
    anyPart = anyPart || e.word0 != 0xffffffffu || e.word1 != 0;
  if (group == 0 || !anyPart) {
    applyDamageToChr(attacker, window, defender, contact, breakable, related, probe);
  } else {
    const int32_t index = group - 1;
    CChrBase* part = nullptr;
    if (index <= 7 && defender->partTable[index].word1 != 0)
      part = defender->partHandles[index].get();
    bool bodyTakes = true;
    if (part != nullptr) {
      const int32_t state = part->getMainState();
      const int32_t sub = part->getMainSubState();
      const bool inactive = (state == -1 || state == 7) && (sub == -2 || sub == -1 || sub == 7);
      if (!inactive) {
        applyDamageToChr(attacker, window, part, contact, breakable, related, probe);
        *used |= 1u;
        bodyTakes = false;
      } else if (!(part->parentHandle.get() != nullptr && part->partHit != 0)) {
        bodyTakes = false;  // an inactive part shields nothing and takes nothing
      }
    }
    if (bodyTakes) {
      if ((*used & 1u) == 0)
        applyDamageToChr(attacker, window, defender, contact, breakable, related, probe);
      *used |= 1u;
    }
  }
  MOVE_TARGET_DATA& move = attacker->moveTarget();
  if (move.verticalArc != 0 && (move.flags & MOVE_TARGET_DATA::kFlagStopOnHit) != 0) {
    attacker->resetMoveTarget();
    move.endReason = 8;
  }
}

namespace {

void copyWindow(DAMAGE_INFO* q, const ATTACK_HIT_DATA& w, bool withDirection) {
  for (int32_t i = 0; i < 5; ++i)
    q->effects[i] = w.effects[i];
  if (withDirection) {
    for (int32_t i = 0; i < 4; ++i)
      q->direction[i] = w.direction[i];
    q->directionKind = w.directionKind;
    q->directionTag = w.directionTag;
  }
  for (int32_t i = 0; i < 3; ++i) {
    q->references[i] = w.references[i];
    q->values[i] = w.values[i];
  }
  q->skillId = w.skillId;
  q->effectiveSkillId = w.skillId;
  q->wordA = w.wordA;
  q->wordB = w.wordB;
  q->tag = w.tag;
  q->extra1 = w.reactionExtras[2];
  q->extra2 = w.reactionExtras[3];
  q->extra3 = w.reactionExtra3;
  q->reactionWord3 = static_cast<uint8_t>(w.reaction[2] & 0xff);
}

} // namespace

void applyDamageToChr(CAtkObjBase* attacker, ATTACK_HIT_DATA* window, CChrBase* defender, const float4& contact,
                      bool breakable, CAtkObjBase* related, HIT_PROBE* probe) {
  if (window == nullptr)
    return;
  HIT_SKILL skill;
  const bool hasSkill = findHitSkill(window->skillId, &skill);
  DAMAGE_INFO q;
  initDamageInfo(&q);
  const bool sameDefender =
      probe != nullptr && ((probe->defender.slot == nullptr && defender == nullptr) ||
                           (probe->defender.slot != nullptr && *probe->defender.slot == defender));
  bool pushed = true;
  if (window->probe != 0 && probe != nullptr && probe->found != 0 && sameDefender) {
    probe->consumed = 1;
    q = probe->damage;
    q.flags2 = static_cast<uint8_t>(q.flags2 | DAMAGE_INFO::kFlag2NotProbe);
  } else {
    copyWindow(&q, *window, true);
    const bool enemy = defender != nullptr && defender->getSideRelation(0) != 1;
    const CHitWorld* world = hitWorld();
    CPartyCollabo* collabo = world != nullptr ? world->partyCollabo : nullptr;
    if (attacker->isBullet()) {
      q.bulletKey = attacker->getBulletKeyWord();
      // A bullet whose owner is gone credits nobody.
      if (enemy && collabo != nullptr && attacker->getOwnerChr() != nullptr)
        collabo->onSkillHit(attacker->getOwnerChr(), attacker->getHeldItemId());
    } else {
      q.attackerKey = attacker->isCharacter() ? static_cast<CChrBase*>(attacker)->getKey() : 0;
      if (enemy && collabo != nullptr)
        collabo->onSkillHit(attacker, window->skillId);
      if (hasSkill && skill.hasSkillFlag())
        q.flags = static_cast<uint8_t>(q.flags | DAMAGE_INFO::kFlagSkill);
    }
    if (defender != nullptr)
      q.defenderKey = defender->getKey();
    q.reaction[0] = window->reaction[0];
    q.reaction[1] = window->reaction[1];
    q.reactionWord4 = window->reaction[3];
    if (breakable)
      q.flags = static_cast<uint8_t>(q.flags | DAMAGE_INFO::kFlagBreakablePart);
    q.contactPoint[0] = contact.x;
    q.contactPoint[1] = contact.y;
    q.contactPoint[2] = contact.z;
    q.contactPoint[3] = contact.w;
    q.targetMask = window->targetMask == 0 ? 1 : window->targetMask;
    float4 origin{};
    attacker->computeHitOrigin(&origin, *window, contact, related);
    q.hitOrigin[0] = origin.x;
    q.hitOrigin[1] = origin.y;
    q.hitOrigin[2] = origin.z;
    q.hitOrigin[3] = origin.w;

    CChrBase* k = attackingChr(attacker);
    bool crit = false;
    bool miss = false;
    if ((q.targetMask & 1u) != 0 && k != nullptr)
      rollHitOutcome(attacker, window, defender, skill, hasSkill, collabo != nullptr, &k, &q, &crit, &miss);
    if (crit)
      q.flags = static_cast<uint8_t>(q.flags | DAMAGE_INFO::kFlagCritical);
    if (attacker->isAimingStageTwo())
      q.flags2 = static_cast<uint8_t>(q.flags2 | DAMAGE_INFO::kFlag2AimingStageTwo);
    if (window->probe == 0)
      q.flags2 = static_cast<uint8_t>(q.flags2 | DAMAGE_INFO::kFlag2NotProbe);

    if (hasSkill) {
      CChrBase* gainer = k;
      if (!miss && gainer != nullptr && skill.kind == 8 && attacker->hitGainCount < skill.hitCount) {
        float gain = hitGaugeGainPerHit();
        if (gainer->hasCondition(50))
          gain = gainer->getRevisedValue(gain, 91);
        addGaugeGain(&gainer->gauge.value, gainer->gauge.maximum, gain);
        attacker->hitGainCount = static_cast<uint8_t>(attacker->hitGainCount + 1);
      }
      q.hitKind = (skill.hitKind == 1 || skill.hitKind == 3) ? skill.hitKind : 0;
      HIT_SKILL effective = skill;
      bool parentRule = false;
      if (attacker->isBullet() && skill.linked[0] != 0) {
        HIT_SKILL linked;
        if (findHitSkill(skill.linked[0], &linked)) {
          parentRule = skill.id == linked.parentId && (skill.targetByte & 0x0cu) != 0;
          effective = linked;
        }
      }
      q.effectiveSkillId = effective.id;
      for (int32_t i = 0; i < 4; ++i) {
        const HIT_SKILL_EFFECT& e = effective.effects[i];
        if (e.id == 0 || (q.targetMask & (1u << (i + 1))) == 0)
          continue;
        const uint32_t condition = parentRule ? skill.targetByte : e.condition;
        if (matchesTargetCondition(attacker, condition, defender)) {
          q.effectIds[i] = e.id;
          q.effectValues[i] = e.value;
        }
      }
      const uint32_t playing = static_cast<uint32_t>(attacker->getPlayingSkillId());
      for (int32_t i = 0; i < 8; ++i) {
        if ((playing & (1u << i)) == 0 || effective.linked[i] == 0)
          continue;
        HIT_SKILL linked;
        if (!findHitSkill(effective.linked[i], &linked))
          continue;
        bool applies = true;
        bool anySet = false;
        bool anyPasses = false;
        for (const HIT_SKILL_EFFECT& e : linked.effects) {
          anySet = anySet || e.condition != 0;
          anyPasses = anyPasses || (e.condition != 0 && matchesTargetCondition(attacker, e.condition, defender));
        }
        applies = !anySet || anyPasses;
        if (applies)
          q.linkedMask = static_cast<uint8_t>(q.linkedMask | (1u << i));
      }
      if ((skill.flags & 0x400000u) != 0)
        q.flags2 = static_cast<uint8_t>(q.flags2 | DAMAGE_INFO::kFlag2Skill400000);
    }
    pushed = window->probe == 0 || probe == nullptr;
  }
  if (pushed || (probe != nullptr && probe->consumed != 0)) {
    const CHitWorld* world = hitWorld();
    if (world != nullptr && world->damageManager != nullptr)
      world->damageManager->pushDamage(q);
    attacker->markHitSet(window, defender);
  } else {
    probe->found = 1;
    probe->defender.clear();
    if (defender != nullptr) {
      probe->defender.slot = defender->holderCell;
      probe->defender.serial.value = defender->serial;
    }
    probe->damage = q;
  }
}

void deliverSupport(CAtkObjBase* attacker, const ATTACK_HIT_DATA& window, const HIT_SKILL& skill) {
  const CHitWorld* world = hitWorld();
  if (world == nullptr || world->chrManager == nullptr)
    return;
  static constexpr int32_t kSupportIds[2] = {58997, 55000};
  CAtkObjBase** list = attacker->getHitCandidateBuffer();
  const int32_t maximum = attacker->getHitCandidateMax() < CAtkObjBase::kHitCandidateMax
                              ? attacker->getHitCandidateMax()
                              : CAtkObjBase::kHitCandidateMax;
  const int32_t count = hitFilterCandidates(world->chrManager, attacker, false, list, maximum, kSupportIds, 2, false);
  for (int32_t i = 0; i < count; ++i) {
    CChrBase* candidate = asChr(list[i]);
    if (candidate == nullptr)
      continue;
    DAMAGE_INFO q;
    initDamageInfo(&q);
    copyWindow(&q, window, false);
    if (attacker->isBullet())
      q.bulletKey = attacker->getBulletKeyWord();
    else if (attacker->isCharacter())
      q.attackerKey = static_cast<CChrBase*>(attacker)->getKey();
    q.defenderKey = candidate->getKey();
    float4 contact = candidate->getPosition();
    float4 point{};
    if (candidate->getAttachPointPosition(&point, 12, float4{0.0f, 0.0f, 0.0f, 0.0f}))
      contact = point;
    q.contactPoint[0] = contact.x;
    q.contactPoint[1] = contact.y;
    q.contactPoint[2] = contact.z;
    q.contactPoint[3] = contact.w;
    q.targetMask = window.targetMask == 0 ? 2 : window.targetMask;
    q.hitKind = 8;
    for (int32_t e = 0; e < 4; ++e) {
      if ((q.targetMask & (1u << (e + 1))) == 0)
        continue;
      q.effectIds[e] = skill.effects[e].id;
      q.effectValues[e] = skill.effects[e].value;
    }
    if (world->damageManager != nullptr)
      world->damageManager->pushDamage(q);
  }
}
