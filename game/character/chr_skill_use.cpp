// Skill use and the skill-action request protocol with the play manager:
// useSkill pays and files, the late update starts, tracks and cancels.
#include <algorithm>
#include <cmath>

#include "game/battle/battle_param.h"
#include "game/battle/battle_util.h"
#include "game/battle/sa_manager.h"
#include "game/battle/skill_data.h"
#include "game/character/chr_base.h"
#include "game/character/chr_game_view.h"
#include "game/character/chr_team.h"
#include "game/data/info_message.h"
#include "game/online/coop_record_service.h"
#include "game/online/game_server.h"
#include "game/techrec/tech_recorder.h"

namespace {

constexpr uint32_t kFlagItemUse = 0x2000u;
constexpr int32_t kSkillBarrier = 90;
// The progress values at which a skill's use enters bands 1, 2 and 3.
constexpr int32_t kProgressBands[3] = {100, 300, 600};
// The palette slots a palette skill may come from.
constexpr int32_t kPaletteSlotCodes[] = {44, 45, 46, 47, 48, 49, 50, 51, 39, 60, 52, 53, 54, 55, 56, 57, 58, 59};

// One draw of the character's random source as a value in [0, 1).
double drawUnit(CChrBase& chr) {
  return static_cast<double>(BattleCalc::hashRandomCounter(chr.drawRandomCounter())) * (1.0 / 4294967296.0);
}

CSaPlay* findPlay(uint32_t handle) {
  CSaManager* plays = CSaManager::instance();
  return plays != nullptr && handle != 0 ? plays->getPlayById(handle) : nullptr;
}

}  // namespace

// ---- Requests -----------------------------------------------------------------------

void CChrBase::resetSkillActionRequests() {
  pendingSkillAction = SkillActionRequest{};
  pendingSkillQueued = 0;
  activeSkillAction = SkillActionRequest{};
  skillActionPlayId = 0;
  skillActionRequested = 0;
  skillActionCancelRequested = 0;
  skillAction.playing = false;
  skillAction.skillId = 0;
}

bool CChrBase::resolveActionVariant(int32_t* actionId, int32_t* value, bool classOne) const {
  const CSaManager* plays = CSaManager::instance();
  int32_t v = *value * 10;
  if (plays == nullptr) {
    *value = v;
    return false;
  }
  const uint16_t id = static_cast<uint16_t>(*actionId);
  if (classOne && humanModel && plays->knows(id, v + 1) != 0)
    v += 1;
  *value = v;
  return plays->knows(id, v) != 0;
}

bool CChrBase::requestSkillAction(const SkillActionRequestArgs& request, int16_t variant, uint8_t optionA,
                                  uint8_t optionB, int32_t extra) {
  pendingSkillAction = SkillActionRequest{};
  pendingSkillQueued = 0;
  int32_t playId = request.actionId;
  int32_t value = request.value;
  if (request.skillId != 0) {
    const SKILL_DATA* skill = findSkillData(request.skillId);
    if (skill == nullptr)
      return false;
    playId = skill->u16(SkillField::kPlayActionId);
    value = skill->u16(SkillField::kPlayValue);
    if (!resolveActionVariant(&playId, &value, skill->skillClass() == 1))
      return false;
  } else {
    if (request.timesTen)
      value *= 10;
    const CSaManager* plays = CSaManager::instance();
    if (plays == nullptr || playId < 0 || plays->knows(static_cast<uint16_t>(playId), value) == 0)
      return false;
  }
  SkillActionRequest r;
  r.skillId = request.skillId;
  r.playId = static_cast<int16_t>(playId);
  r.value = value;
  r.variant = variant;
  r.paletteCode = request.paletteCode;
  r.linkValue = request.linkValue;
  r.optionA = optionA;
  r.optionB = optionB;
  r.extra = extra;
  pendingSkillAction = r;
  if (isPlayingSkillAction()) {
    pendingSkillQueued = 1;
    return false;
  }
  if (getMainState() == 5 && getMainSubState() == 9)
    return false;
  activeSkillAction = r;
  skillActionPlayId = 0;
  skillActionRequested = 1;
  applyPaletteGear(r.paletteCode);
  return true;
}

void CChrBase::cancelSkillRequest() {
  // A cancel also drops a request waiting for the running play to end (a
  // skill use cancels first, then files its own).
  pendingSkillQueued = 0;
  if (skillActionCancelRequested != 0 || (!isPlayingSkillAction() && skillActionRequested == 0))
    return;
  if (skillActionRequested != 0) {
    activeSkillAction = SkillActionRequest{};
    skillActionPlayId = 0;
    skillActionRequested = 0;
    return;
  }
  skillActionCancelRequested = 1;
}

void CChrBase::updateSkillAction() {
  CSaManager* plays = CSaManager::instance();
  if (skillActionCancelRequested != 0) {
    skillActionCancelRequested = 0;
    if (plays != nullptr && skillActionPlayId != 0)
      plays->stopPlay(skillActionPlayId);
    restorePaletteGear();
  }
  if (skillActionRequested != 0) {
    skillActionRequested = 0;
    const SKILL_DATA* skill = findSkillData(activeSkillAction.skillId);
    const uint32_t handle =
        plays != nullptr ? plays->startPlay(static_cast<uint16_t>(activeSkillAction.playId), activeSkillAction.value,
                                            skill, selfHandle, ChrHandle{})
                         : 0;
    if (handle != 0) {
      skillActionPlayId = handle;
      skillAction.playing = true;
      skillAction.skillId = activeSkillAction.skillId;
      if (announceSkill != 0) {
        postSkillTimer = 0.0f;
        postSkillScale = 0.16f;
      }
      if (skill != nullptr)
        postSkillUseLog(*this, *skill);
      if (CCoopRecordService* coop = CCoopRecordService::instance(); coop != nullptr && activeSkillAction.skillId != 0)
        coop->storeSkillAction(getKey(), CoopSkillActionRecord{1, 1, activeSkillAction.skillId, handle});
      if (CTechRecorderMng* recorder = CTechRecorderMng::instance(); recorder != nullptr) {
        std::lock_guard<std::mutex> lock(recorder->mutex());
        CTechRecorderMng::Record* record = recorder->findLocked(getKey());
        if (record != nullptr && record->active && record->recordsSkills) {
          for (CTechRecorderMng::SkillEntry& e : record->skills) {
            if (e.skillId == activeSkillAction.skillId && e.handle == 0) {
              e.handle = handle;
              break;
            }
          }
        }
      }
      lastPlayHandle = handle;
      if (CSaPlay* play = plays->getPlayById(handle); play != nullptr) {
        if (preparedLinkedSkill == activeSkillAction.skillId && preparedLinkedCount > 0) {
          for (int32_t i = 0; i < preparedLinkedCount && i < kPreparedLinkedMax; ++i)
            play->addLinkedEntry(preparedLinked[i]);
        }
        if (!isPlayerControlled()) {
          play->interruptible = isPlayer() && skill != nullptr ? ((skill->flags() & SkillField::kFlagHoldPlay) == 0 ? 1 : 0) : 1;
          if (skill != nullptr) {
            for (int32_t i = 0; i < skill->linkedEntryCount(); ++i) {
              const uint16_t linked = skill->linkedEntrySkillId(i);
              if (linked == 0 || skill->u8(SkillField::kLinkedEntries + static_cast<size_t>(i) * SkillField::kLinkedEntrySize + SkillField::kLinkedAutoUse) == 0)
                continue;
              if (activeSkillAction.paletteCode >= 0 && !paletteHoldsSkill(linked))
                continue;
              CSaLinkedEntry entry;
              entry.skillId = linked;
              entry.autoUse = 1;
              play->addLinkedEntry(entry);
            }
          }
        } else if (activeSkillAction.paletteCode >= 0) {
          play->paletteCode = activeSkillAction.paletteCode;
        }
      }
    } else {
      resetModelSet();
      pendingPlayByte = 0;
      resetSkillActionRequests();
    }
  }
  if (activeSkillAction.playId < 0) {
    skillAction.playing = false;
    return;
  }
  if (skillActionRequested != 0 || skillActionPlayId == 0)
    return;
  const CSaPlay* play = findPlay(skillActionPlayId);
  if (play != nullptr && play->alive != 0) {
    skillAction.playing = true;
    skillAction.charge = play->chargeValue;
    return;
  }
  // A request filed while this play ran (a follow-up, or a skill used in its
  // window) takes over now and starts with the next update; dropping it would
  // lose a skill whose costs and main state were already taken.
  const bool takeOver = pendingSkillQueued != 0;
  const SkillActionRequest next = pendingSkillAction;
  resetSkillActionRequests();
  restorePaletteGear();
  if (takeOver) {
    pendingSkillAction = next;
    activeSkillAction = next;
    skillActionRequested = 1;
    applyPaletteGear(next.paletteCode);
  }
}

// ---- Skill use ------------------------------------------------------------------------

bool CChrBase::paletteHoldsSkill(uint16_t skillId) const {
  for (const int32_t code : kPaletteSlotCodes) {
    if ((getChrSlotSkill(static_cast<uint32_t>(getCharaId()), code, weaponStyle) & 0xFFFFu) == skillId)
      return true;
  }
  return false;
}

int32_t CChrBase::classifySkillProgress(int32_t progress) {
  int32_t band = 0;
  for (const int32_t threshold : kProgressBands) {
    if (progress >= threshold)
      ++band;
  }
  return band;
}

bool CChrBase::useSkill(uint16_t skillId, uint8_t* playFlags, int32_t variant, int32_t paletteCode, uint8_t subState,
                        uint16_t linkValue, int32_t option) {
  const SKILL_DATA* skill = findSkillData(skillId);
  if (skill == nullptr)
    return false;
  if (controller != nullptr)
    controller->onSkillAboutToUse(skillId);
  uint8_t localFlags = 0;
  uint8_t& flags = playFlags != nullptr ? *playFlags : localFlags;
  if (!paysActionCosts())
    flags = static_cast<uint8_t>(flags & ~kUseCostBits);

  // One draw before the costs, whatever they turn out to be.
  const int32_t roll = static_cast<int32_t>(std::trunc(drawUnit(*this) * 100.0));
  uint8_t costBits = static_cast<uint8_t>(flags & kUseCostBits);
  int32_t gaugeCost = 0;
  int32_t pointCost = 0;
  if (!payActionCost(skill, true, &costBits, &gaugeCost, &pointCost, 1.0f, 1.0f, 1, roll)) {
    if (controller != nullptr)
      controller->onSkillRefused(skill, *this, paletteCode);
    return false;
  }

  uint8_t state = 4;
  uint8_t sub = 0xFF;
  if ((skill->flags() & kFlagItemUse) != 0) {
    state = 11;
    sub = 0;
  } else if (skill->kind() == 5) {
    state = 5;
    sub = subState;
  } else if (skill->kind() == 8) {
    state = 1;
  } else if (skill->kind() == 36) {
    state = 8;
  }
  if (!requestMainStatus(state, sub)) {
    if (controller != nullptr)
      controller->onSkillRefused(skill, *this, paletteCode);
    return false;
  }
  if (state == 1)
    comboStep = 0;
  heldItemId = skillId;

  if ((skill->flags() & SkillField::kFlagSelfEffects) != 0) {
    applySkillEffects(skillId, 0, static_cast<uint8_t>(linkValue));
    if (hasCondition(183)) {
      if (const CTeamBase* team = getTeam(); team != nullptr) {
        CChrBase* members[kPartyMembers] = {};
        const int32_t n = team->collectMembers(members, kPartyMembers, this);
        for (int32_t i = 0; i < n; ++i) {
          if (members[i] != nullptr && members[i]->isActionable())
            applySkillEffects(skillId, members[i]->getKey(), static_cast<uint8_t>(linkValue));
        }
      }
    }
  }

  cancelEventRequest(0);
  cancelSkillRequest();
  SkillActionRequestArgs request;
  request.paletteCode = paletteCode;
  request.skillId = skillId;
  request.linkValue = linkValue;
  request.timesTen = (flags & 0x40u) != 0;
  requestSkillAction(request, static_cast<int16_t>(variant), static_cast<uint8_t>(option), 0, -1);

  if (skillId == kSkillBarrier || skill->kind() == 37) {
    barrierValue = 5.0f;
    storedGuardAmount = 0.0f;
  }
  skillChargeRate = 1.0f;

  deductPaidCosts(flags, gaugeCost, pointCost);

  if (!isRemote())
    addSkillProgress(*skill, skillId);
  if ((flags & 0x4u) != 0)
    startSkillCooldown(skillId);
  countSkillUse(skill);
  onSkillUsed(skill, paletteCode);
  return true;
}

void CChrBase::addSkillProgress(const SKILL_DATA& skill, uint16_t skillId) {
  const uint32_t id = static_cast<uint32_t>(getCharaId());
  const int32_t before = classifySkillProgress(getChrSkillProgressValue(id, skillId, 0));
  const bool mayLevel = chrGameView().progressLock == 0 || progressUnlock != 0;
  const int32_t gained = addChrSkillProgress(id, skillId, skillLearnRate, mayLevel);
  if (isGroupASkill(&skill)) {
    const int32_t after = classifySkillProgress(getChrSkillProgressValue(id, skillId, 0));
    if (after != before && skill.u8(SkillField::kAnnounceBands) != 0)
      postInfoMessage(nullptr, 2007, this, skillId, after, -1, -1, -1, -1);
  }
  if (gained > 0 && isPlayerControlled() && getCharaId() == 1) {
    GameServer::GameEvent event;
    event.kind = 70;
    event.value = 20;
    GameServer::postEvent(nullptr, event, 0);
  }
}

void CChrBase::deductPaidCosts(uint8_t flags, int32_t gaugeCost, int32_t pointCost) {
  auto pay = [](int32_t current, int32_t maximum, int32_t cost) {
    const int64_t v = static_cast<int64_t>(current) - cost;
    return static_cast<int32_t>(std::clamp<int64_t>(v, 0, std::max<int32_t>(maximum, 0)));
  };
  if ((flags & 0x1u) != 0 && gaugeCost > 0)
    param.param.hp2 = pay(param.param.hp2, param.param.hp2Max, gaugeCost);
  if ((flags & 0x2u) != 0)
    param.param.poolB = pay(param.param.poolB, param.param.poolBMax, pointCost);
}

// ---- Small skill operations -----------------------------------------------------------

int32_t CChrBase::getSkillRevisedValue(uint16_t skillId) const {
  const float base = static_cast<float>(::getSkillRevisedValue(skillId));
  const RevisionPair a = getRevisedPair(51, base);
  const RevisionPair b = getRevisedPair(120, base);
  const float add = a.value + b.value;
  const float percent = a.percent + b.percent;
  if (percent < -100.0f)
    return 0;
  const float sum = base + add;
  const float delta = base * percent / 100.0f;
  const float result = sum >= 0.0f ? sum + delta : sum - delta;
  if (!(result > 0.0f))
    return 0;
  return result >= 2147483647.0f ? 2147483647 : static_cast<int32_t>(result);
}

void CChrBase::startSkillCooldown(int32_t skillId) {
  if (isChainControlled() || cooldownLock != 0 || keepsCooldowns == 0)
    return;
  const SKILL_DATA* skill = findSkillData(static_cast<uint32_t>(skillId));
  if (skill == nullptr)
    return;
  const int32_t group = skill->groupId() != 0 ? skill->groupId() : skillId;
  float length = static_cast<float>(skill->u16(SkillField::kCooldownLength));
  if (hasCondition(116))
    length = getRevisedValue(length, 70);
  if (length < 1.0f)
    return;
  coolList.start(group, static_cast<uint16_t>(skillId), length);
}

int32_t CChrBase::getSkillChargeLevel() const {
  if (!isPlayingSkillAction())
    return 0;
  const CSaPlay* play = findPlay(skillActionPlayId);
  const SKILL_DATA* skill = findSkillData(skillAction.skillId);
  if (play == nullptr || skill == nullptr)
    return 0;
  uint16_t t[3];
  for (int32_t i = 0; i < 3; ++i)
    t[i] = skill->u16(SkillField::kChargeThresholds + 2 * static_cast<size_t>(i));
  const uint16_t lo = std::min(t[0], std::min(t[1], t[2]));
  const uint16_t hi = std::max(t[0], std::max(t[1], t[2]));
  const uint16_t mid = static_cast<uint16_t>(t[0] + t[1] + t[2] - lo - hi);
  if (play->chargeValue < static_cast<float>(lo))
    return 1;
  if (play->chargeValue < static_cast<float>(mid))
    return 2;
  return 3;
}

float CChrBase::getSkillSetValue(uint16_t skillId) const {
  if (!isPlayingSkillAction())
    return 0.0f;
  const CSaPlay* play = findPlay(skillActionPlayId);
  if (play == nullptr || (skillId != 0 && activeSkillAction.skillId != skillId))
    return 0.0f;
  return static_cast<float>(play->value);
}

bool CChrBase::isSkillPlayFlagSet() const {
  if (!isPlayingSkillAction())
    return false;
  const CSaPlay* play = findPlay(skillActionPlayId);
  return play != nullptr && (play->flags & 0x2u) != 0;
}

uint16_t CChrBase::pickReboundSkill(const CChrBase& chr, const ReboundBlock& block, const CChrBase* target) {
  int32_t index = 4;
  if (target != nullptr) {
    const float dx = target->position.x - chr.position.x;
    const float dz = target->position.z - chr.position.z;
    float diff = std::atan2(dx, dz) - chr.yaw;
    while (diff > 3.14159265f)
      diff -= 6.28318531f;
    while (diff < -3.14159265f)
      diff += 6.28318531f;
    if (std::fabs(diff) < 1.57079633f) {
      const float distance = std::sqrt(dx * dx + dz * dz);
      index = 3;
      for (int32_t i = 0; i < 4; ++i) {
        if (!(block.thresholds[i] < distance)) {
          index = i;
          break;
        }
      }
    }
  }
  return block.skills[index];
}

bool CChrBase::onGuardRebound(CChrBase* attacker, float time, uint16_t followUp, uint16_t attackingSkill) {
  const SKILL_DATA* next = findSkillData(followUp);
  if (next == nullptr || next->kind() != 36) {
    if (!requestMainStatus(8, 0xFF))
      return false;
    cancelEventRequest(0);
    cancelSkillRequest();
    if (attacker != nullptr)
      attacker->reboundTimer = time;
    return true;
  }
  CSaPlay* attackerPlay = attacker != nullptr ? findPlay(attacker->skillActionPlayId) : nullptr;
  if (attackerPlay != nullptr)
    attackerPlay->chained = 1;
  uint8_t noCosts = 0;
  if (!useSkill(followUp, &noCosts, 0, activeSkillAction.paletteCode, 0xFF, 0, 0))
    return false;
  int32_t count = 0;
  const SKILL_DATA* attacking = findSkillData(attackingSkill);
  const bool attackerPlayer = attacker != nullptr && attacker->isPlayerControlled();
  if (attacking != nullptr && (!attackerPlayer || (attacking->flags() & SkillField::kFlagHoldPlay) == 0)) {
    for (int32_t i = 0; i < attacking->linkedEntryCount() && count < kPreparedLinkedMax; ++i) {
      CSaLinkedEntry entry;
      entry.skillId = attacking->linkedEntrySkillId(i);
      entry.autoUse = 1;
      entry.time = 0.0f;
      preparedLinked[count++] = entry;
    }
  }
  if (attackerPlay != nullptr && !isPlayerControlled()) {
    for (int32_t i = 0; i < attackerPlay->linkedCount && count < kPreparedLinkedMax; ++i) {
      CSaLinkedEntry entry = attackerPlay->linked[i];
      if (i < 32 && ((attackerPlay->usedStepMask >> i) & 1u) != 0) {
        entry.markers[0] = 32;
        entry.markers[1] = 32;
      }
      preparedLinked[count++] = entry;
    }
  }
  preparedLinkedSkill = followUp;
  preparedLinkedCount = count;
  return true;
}

bool CChrBase::requestDownState(uint16_t skillId, float duration, int32_t flag) {
  if (barrierValue > 0.0f) {
    const SKILL_DATA* running = findSkillData(skillAction.skillId);
    if (running != nullptr && (running->kind() == 18 || running->kind() == 19))
      return false;
  }
  const bool accepted = requestMainStatus(3, 0);
  releaseByte = 0;
  if (controller != nullptr)
    controller->onDownRequested(skillId, flag);
  if (accepted && duration != -1.0f)
    downTime = duration;
  return accepted;
}

void CChrBase::notifyControllerRelease() {
  if (controller != nullptr)
    controller->onRelease();
}

bool CChrBase::isAltSkillMode() const {
  if (altSkillMode != 0)
    return true;
  const CChrStatus* stance = getStatus(4);
  if (stance == nullptr || !stance->isActive())
    return false;
  return stance->current.state < 4;
}

uint16_t CChrBase::getEffectiveSkillId(uint16_t* out, uint16_t skillId) const {
  uint16_t id = skillId;
  if (isAltSkillMode()) {
    if (const SKILL_DATA* skill = findSkillData(skillId); skill != nullptr)
      id = skill->u16(SkillField::kAlternateSkillId);
  }
  if (out != nullptr)
    *out = id;
  return id;
}

void CChrBase::postSkillUseLog(const CChrBase& chr, const SKILL_DATA& skill) {
  const uint32_t flags = skill.flags();
  if ((flags & SkillField::kFlagLogUse) == 0 || (flags & kFlagItemUse) != 0)
    return;
  const int32_t id = static_cast<int32_t>(skill.u32(0) & 0xFFFFu);
  if (chr.isChainControlled())
    postInfoMessage(nullptr, 1014, nullptr, id, -1, -1, -1, -1, -1);
  else if (chr.isPlayerControlled())
    postInfoMessage(nullptr, 1011, &chr, id, -1, -1, -1, -1, -1);
  else if (chr.getSide() != kSideParty)
    postInfoMessage(nullptr, 1065, &chr, id, chr.getSkillRevisedValue(static_cast<uint16_t>(id)),
                    skill.u8(53), -1, -1, -1);
}
