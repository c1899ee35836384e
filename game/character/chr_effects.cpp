// Conditions, buffs and effect requests of a character.
//
// A request for the character itself applies at once; one for another
// character waits in the requester's pending list, since the phase jobs of
// different characters run at the same time and a character's buff block is
// written only by its own jobs or by the frame thread. The manager flushes
// every list on the frame thread after the phases.
#include <algorithm>

#include "game/battle/hit_chr.h"
#include "game/character/chr_base.h"
#include "game/character/chr_manager.h"
#include "game/character/chr_team.h"
#include "game/data/info_message.h"
#include "game/event/script_contexts.h"

namespace {

constexpr uint16_t kNoEffect = 0xFFFF;
constexpr uint8_t kSupportClass = 10, kNoticeClass = 9;
constexpr uint16_t kTypeFlagClear = 137, kTypeChainRefresh = 228, kTypeCarrySkill = 266, kTypeLockReset = 171;
constexpr int32_t kInfoModeEnded = 1089;
constexpr int32_t kTeamReach = 30;

bool isSupportEffect(uint16_t effectId) {
  const BUFF_DATA* b = findBuffData(effectId);
  return b != nullptr && b->kind == kSupportClass;
}

bool sameIdentity(uint32_t a, uint32_t b) {
  const CChrKey ka{a}, kb{b};
  return ka.charaId() == kb.charaId() && ka.owner() == kb.owner() &&
         (ka.flags() & CChrKey::kIdentityFlag) == (kb.flags() & CChrKey::kIdentityFlag);
}

// The main status is blocked: state 255 with sub-state 254 or 255.
bool isMainBlocked(const CChrBase* chr) {
  const CChrStatusMain* s = chr->getMainStatusObject();
  return s != nullptr && s->current.state == 0xFF && (s->current.subState == 0xFE || s->current.subState == 0xFF);
}

bool isEffectId(uint16_t id) { return id != 0 && id != kNoEffect; }

// fn(linked skill id, effect id) for each effect of each linked skill linkMask names.
template <class Fn> void forEachLinkedEffect(const SKILL_DATA* skill, uint8_t linkMask, Fn fn) {
  for (int32_t i = 0; i < 8 && skill != nullptr; ++i) {
    if ((linkMask >> i & 1u) == 0)
      continue;
    const uint16_t linkedId = skill->linkedSkillId(i);
    const SKILL_DATA* linked = findSkillData(linkedId);
    for (int32_t j = 0; j < 4 && linked != nullptr; ++j)
      if (linked->effectId(j) != 0)
        fn(linkedId, linked->effectId(j));
  }
}

} // namespace

// ---- Conditions ---------------------------------------------------------------------------

bool CChrBase::hasCondition(int32_t id) const {
  if (id < 0 || id >= kConditionCount)
    return false;
  switch (id) {
  case 136:
  case 147:
  case 148:
    if (eventControlled != 0)
      return false;
    break;
  case 160:
    if (getSide() == kSideParty ? isEventScriptRunning() : eventControlled != 0)
      return false;
    break;
  default: break;
  }
  return buff.hasCondition(id);
}

bool CChrBase::isActionRestricted() const {
  for (const int32_t id : {104, 256, 165, 206, 208})
    if (hasCondition(id))
      return true;
  return false;
}

// ---- Requests and the pending list ------------------------------------------------------------

void CChrBase::receiveEffect(uint16_t effectId, uint16_t skillId, uint8_t sourceKind, uint8_t chance, uint8_t level,
                             uint32_t targetKey, uint32_t giverKey, uint8_t linkMask, float power) {
  if (!isEffectId(effectId) && linkMask == 0)
    return;
  EFFECT_ENTRY entry;
  entry.targetKey = targetKey;
  entry.giverKey = giverKey;
  entry.skillId = skillId;
  entry.power = power;
  entry.effectId = effectId;
  entry.sourceKind = sourceKind;
  entry.chance = chance;
  entry.level = level;
  entry.linkMask = linkMask;
  if (CChrKey{targetKey}.charaId() == 0 || sameIdentity(targetKey, getKey())) {
    bool applied = false;
    applyEffectEntry(entry, 1, this, &applied);
    return;
  }
  for (EFFECT_ENTRY& slot : pendingEffects)
    if (slot.isFree()) {
      slot = entry;
      return;
    }
  // No free entry: the request is dropped.
}

CChrBase* CChrBase::findChrByEffectKey(uint32_t key) const {
  if (sameIdentity(key, getKey()))
    return const_cast<CChrBase*>(this);
  return m_manager != nullptr ? m_manager->findChrByKey(key).get() : nullptr;
}

void CChrBase::flushPendingEffects() {
  uint32_t resolvedKey = 0;
  CChrBase* resolved = nullptr;
  for (EFFECT_ENTRY& entry : pendingEffects) {
    if (entry.isFree())
      continue;
    CChrBase* giver = this;
    if (entry.giverKey != 0) {
      if (entry.giverKey != resolvedKey) {
        resolvedKey = entry.giverKey;
        resolved = findChrByEffectKey(entry.giverKey);
      }
      if (resolved != nullptr)
        giver = resolved;
    }
    const EFFECT_ENTRY taken = entry;
    entry = EFFECT_ENTRY{};
    bool applied = false;
    applyEffectEntry(taken, 2, giver, &applied);
  }
}

bool CChrBase::applyEffectEntry(const EFFECT_ENTRY& entry, int32_t mode, CChrBase* giver, bool* applied) {
  const SKILL_DATA* skill = findSkillData(entry.skillId);
  if (mode == 1) {
    if (isEffectId(entry.effectId) &&
        addEffect(this, entry.effectId, entry.skillId, entry.sourceKind, static_cast<float>(entry.chance), giver,
                  entry.power) &&
        applied != nullptr)
      *applied = true;
    forEachLinkedEffect(skill, entry.linkMask, [&](uint16_t linkedId, uint16_t id) {
      addEffect(this, id, linkedId, entry.sourceKind, 255.0f, giver, entry.power);
    });
    return true;
  }

  // Mode 2: the named target, or the characters around this one with a group role.
  CChrBase* targets[kGroupCapacity] = {};
  int32_t count = 0;
  const uint16_t targetId = CChrKey{entry.targetKey}.charaId();
  if (targetId >= kGroupRoleFirst && targetId <= kGroupRoleLast) {
    if (m_manager != nullptr)
      m_manager->filterChrsBySingle(0, targetId, this, targets, kGroupCapacity, nullptr, &count);
  } else if (CChrBase* one = findChrByEffectKey(entry.targetKey)) {
    targets[0] = one;
    count = 1;
  }
  CChrBase* giving = giver != nullptr ? giver : this;
  bool processed = false;
  for (int32_t t = 0; t < count; ++t) {
    CChrBase* target = targets[t];
    if (target == nullptr || isMainBlocked(target))
      continue;
    processed = true;
    if (isEffectId(entry.effectId) && !buffResists(target, entry.effectId, 0.1f) &&
        addEffect(target, entry.effectId, entry.skillId, entry.sourceKind, static_cast<float>(entry.chance), giving,
                  entry.power) &&
        applied != nullptr)
      *applied = true;
    forEachLinkedEffect(skill, entry.linkMask, [&](uint16_t linkedId, uint16_t id) {
      const BUFF_DATA* data = findBuffData(id);
      if (data != nullptr && data->type == kTypeChainRefresh) {
        // Not given again while the target holds, from this giver, one of
        // the ids up to 5 above with the same power about to run out.
        for (uint16_t k = 0; k <= 5; ++k) {
          const CHR_BUFF_RECORD* r = target->buff.findById(static_cast<uint16_t>(id + k), giving->getKey());
          if (r != nullptr && r->value == entry.power && r->remaining <= 0.1f)
            return;
        }
      } else if (buffResists(target, id, 0.1f)) {
        return;
      }
      addEffect(target, id, linkedId, entry.sourceKind, 255.0f, giving, entry.power);
    });
  }
  return processed;
}

bool CChrBase::addEffect(CChrBase* target, uint16_t effectId, uint16_t skillId, uint8_t sourceKind, float chance,
                         CAtkObjBase* giver, float power) {
  if (target == nullptr || target->dataKind > 252)
    return false;
  // The member roles of an owner and their break, the hate tracking of type
  // 140 and the follow-up request to the giver come with the member, hate
  // and co-op services.
  (void)sourceKind;
  CChrBase* giving = attackingChr(giver);
  const SKILL_DATA* skill = findSkillData(skillId);
  if (skill != nullptr && (skill->flags() & SkillField::kFlagFlagRecord) != 0) {
    const BUFF_DATA* first = findBuffData(skill->effectId(0));
    if (first != nullptr && first->kind == kNoticeClass) {
      const BUFF_DATA* data = findBuffData(effectId);
      if (!target->isRemote())
        target->effectFlagValue = data != nullptr && data->type == kTypeFlagClear ? 0.0f : power * 10.0f;
      target->markBuffsDirty(1, true);
      return false;
    }
  }
  CChrBuff::AddRequest request;
  request.effectId = effectId;
  request.skillId = skillId;
  request.chance = chance;
  request.power = power;
  request.playId = giving != nullptr ? giving->skillActionPlayIndex : -1;
  const bool added = target->buff.add(request, target, giving);
  if (added)
    target->onEffectClass(findBuffData(effectId));
  return added;
}

bool CChrBase::applySkillEffects(uint16_t skillId, uint32_t targetKey, uint8_t linkMask) {
  const SKILL_DATA* skill = findSkillData(skillId);
  if (skill == nullptr)
    return false;
  const bool named = CChrKey{targetKey}.charaId() != 0;
  CChrBase* target = named ? findChrByEffectKey(targetKey) : this;
  onSkillEffects(target, skillId);
  // The learned power of a side-1 character comes with the player's skill records.
  const float power = skill->effectPower();
  for (int32_t j = 0; j < 4; ++j) {
    const uint16_t id = skill->effectId(j);
    if (id == 0)
      continue;
    if (!named && (skill->effectFlags(j) & 0x14u) == 0)
      continue;
    if (isSupportEffect(id) && buffResists(target != nullptr ? target : this, id, 0.0f))
      continue;
    receiveEffect(id, skillId, kSourceSkill, skill->effectChance(j), 0, targetKey, 0, 0, power);
  }
  if (linkMask != 0)
    receiveEffect(0, skillId, kSourceSkill, 255, 0, targetKey, 0, linkMask, power);
  return true;
}

void CChrBase::applyHitEffects(const HIT_EFFECTS& record, CAtkObjBase* attacker, bool* applied) {
  if (dataKind > 252 || !acceptsHitEffects())
    return;
  CChrBase* giver = attackingChr(attacker);
  bool took = false;
  // The team members the spread rule reaches, found once.
  CChrBase* members[kTeamReach] = {};
  int32_t memberCount = -1;
  auto requestForMembers = [&](uint16_t effectId, uint8_t chance, uint8_t linkMask, float power) {
    // Every member counts as within reach.
    if (memberCount < 0)
      memberCount = collectTeamMembers(members, kTeamReach, false);
    for (int32_t m = 0; m < memberCount; ++m)
      receiveEffect(effectId, record.skillId, record.sourceKind, chance, 0, members[m]->getKey(),
                    giver != nullptr ? giver->getKey() : 0, linkMask, power);
  };
  auto applyHere = [&](uint16_t effectId, uint16_t skillId, uint8_t sourceKind, uint8_t chance, uint8_t linkMask,
                       float power) -> bool {
    EFFECT_ENTRY entry;
    entry.skillId = skillId;
    entry.effectId = effectId;
    entry.sourceKind = sourceKind;
    entry.chance = chance;
    entry.linkMask = linkMask;
    entry.power = power;
    bool a = false;
    applyEffectEntry(entry, 1, giver, &a);
    took = took || a;
    return a;
  };

  if ((record.effectBits & 0x1Eu) != 0) {
    const SKILL_DATA* skill = findSkillData(record.skillId);
    const bool spread = hasCondition(183) && giver != nullptr && isTeamLeaderKey(getTeam(), giver->getKey()) &&
                        skill != nullptr &&
                        (skill->flags() & SkillField::kFlagSpread) != 0;
    bool supportOnly = false;
    for (int32_t j = 0; j < 4 && skill != nullptr; ++j)
      supportOnly = supportOnly || isSupportEffect(skill->effectId(j));
    const float power = record.power != 0 ? static_cast<float>(record.power)
                                          : (skill != nullptr ? skill->effectPower() : 0.0f);
    for (int32_t i = 0; i < 8; ++i) {
      const uint16_t id = record.effectIds[i];
      if (id == 0 || (supportOnly && !isSupportEffect(id)))
        continue;
      const uint8_t chance = record.chances[i];
      // 254: only after an earlier entry of this record took (never the first).
      if (chance == 254 && (i == 0 || !took))
        continue;
      applyHere(id, record.skillId, record.sourceKind, chance, 0, power);
      if (spread && !isSupportEffect(id))
        requestForMembers(id, chance, 0, power);
    }
    if (record.effectLevel != 0) {
      applyHere(0, record.skillId, record.sourceKind, 255, record.effectLevel, power);
      if (spread)
        requestForMembers(0, 255, record.effectLevel, power);
    }
  }
  if ((record.effectBits & 1u) != 0 && giver != nullptr && giver->hasCondition(kTypeCarrySkill)) {
    if (const CHR_BUFF_RECORD* carrier = giver->buff.findFirstOfType(kTypeCarrySkill)) {
      const uint16_t carried = static_cast<uint16_t>(carrier->value);
      if (const SKILL_DATA* skill = findSkillData(carried)) {
        bool anyTook = false;
        for (int32_t j = 0; j < 4; ++j) {
          const uint16_t id = skill->effectId(j);
          const uint8_t chance = skill->effectChance(j);
          if (id == 0 || (chance == 254 && !anyTook))
            continue;
          if (applyHere(id, carried, kSourceSkill, chance, 0, skill->effectPower()))
            anyTook = true;
        }
      }
    }
  }
  // The co-op hook and the support link of the hate manager come with those services.
  if (applied != nullptr)
    *applied = took;
}

// ---- Dirty marks, the buff chain, clearing and merging ---------------------------------------------

void CChrBase::markBuffsDirty(uint32_t category, bool applyNow) {
  bool all = category >= 10;
  if (!all) {
    all = true;
    for (int32_t i = 0; i < buff.count(0) && all; ++i)
      all = buff.at(0, i)->value > 0.0f;
  }
  buff.markDirty(all ? CChrBuff::kDirtyAll : 1u << (category + 1));
  if (applyNow && buff.reapply())
    rebuildParams();
}

void CChrBase::advanceBuffChain(bool reset) {
  if (!hasCondition(182))
    return;
  uint16_t ids[CChrBuff::kMaxBuffs];
  uint32_t givers[CChrBuff::kMaxBuffs];
  const int32_t n = buff.listBuffs(ids, givers, CChrBuff::kMaxBuffs);
  const uint32_t self = getKey();
  int32_t held = -1;
  for (int32_t i = 0; i < n && held < 0; ++i) {
    if (givers[i] != self)
      continue;
    for (int32_t c = 0; c < 3; ++c)
      if (ids[i] == kBuffChain[c]) {
        held = c;
        break;
      }
  }
  if (held >= 0)
    buff.removeById(kBuffChain[held], self);
  if (reset)
    return;
  const int32_t next = held < 0 ? 0 : std::min(held + 1, 2);
  applySkillEffects(kBuffChain[next], self, 0);
}

void CChrBase::clearDebuffsAndNotify(int32_t /*mode*/, bool keep) {
  buff.clearDebuffs(keep);
  // Removing the live bullets this character owns (unless keeping) comes
  // with an owner-wide removal of the bullet manager.
}

void CChrBase::mergeBuffState(const CChrBase& source) {
  for (const int32_t layer : {0, 2, 3, 5, 6, 7, 8})
    for (int32_t id = 0; id < CChrParamReviseSet::kEntryCount; ++id)
      *param.param.revise.entry(layer, id) = *source.param.param.revise.entry(layer, id);
  uint8_t bytes[CChrBuff::kConditionBytes];
  source.buff.getConditionBytes(bytes);
  buff.mergeConditionBytes(bytes);
}

void CChrBase::onEffectClass(const BUFF_DATA* data) {
  if (data == nullptr || controller == nullptr)
    return;
  if (data->kind == kNoticeClass)
    controller->onSlotNotice(175);
  if (data->type == kTypeLockReset && !controller->isLockHeld())
    controller->resetLock();
}

// ---- Special modes ---------------------------------------------------------------------------------------

bool CChrBase::matchesSpecialMode(const SKILL_DATA* skill) const {
  if (skill == nullptr || !isSpecialModeRunning() || specialMode < 1 || specialMode > kSpecialModeCount)
    return false;
  for (int32_t j = 0; j < 4; ++j)
    if (skill->effectId(j) == kSpecialModeBuffs[specialMode - 1])
      return true;
  return false;
}

void CChrBase::endSpecialMode(bool announce) {
  if (specialMode >= 1 && specialMode <= kSpecialModeCount) {
    const uint16_t buffId = kSpecialModeBuffs[specialMode - 1];
    if (buff.removeById(buffId) > 0 && announce)
      postInfoMessage(nullptr, kInfoModeEnded, this, buffId, -1, -1, -1, -1, -1);
    // The stance that modes 2 and 3 hold ends with the stance service.
  }
  specialModePair.duration = -2.0f;
  specialModePair.remaining = -2.0f;
  specialMode = 0;
  loopEffects[3].end();
}

int32_t CChrBase::finishSpecialMode() {
  const int32_t kind = specialMode;
  if (kind >= 1 && kind <= kSpecialModeCount)
    lastFinishEffect = kSpecialModeFinishEffects[kind - 1];
  const CChrBase* player = m_manager != nullptr ? m_manager->getPlayerChr() : nullptr;
  if (player != nullptr && player != this) {
    endSpecialMode(false);
  } else {
    lastSpecialModeEvent = kind;
    endSpecialMode(true);
  }
  return kind;
}
