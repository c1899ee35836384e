// The character's phase-1 body (updateMain): what advances with time rather
// than with movement. It runs on a pool worker beside the phase-1 jobs of all
// other characters and changes only its own character, except for the shared
// down-delay counter (compare-and-swap), its own AI unit and collection list,
// its arrangement slot's bytes, and requests to services that lock inside.
#include <atomic>
#include <cmath>
#include <new>

#include "game/ai/hate_manager.h"
#include "game/battle/atk_casts.h"
#include "game/battle/battle_clock.h"
#include "game/battle/skill_data.h"
#include "game/battle/skill_lists.h"
#include "game/character/chr_base.h"
#include "game/character/chr_game_view.h"
#include "game/character/chr_static.h"
#include "game/data/game_constants.h"
#include "game/data/limited_value.h"
#include "game/event/script_contexts.h"
#include "game/present/time_rate.h"
#include "game/ui/hud_notices.h"
#include "game/ui/ui_message_queue.h"
#include "system/memory/heap.h"
#include "system/time/frame_timer.h"
#include "system/time/sys_rand.h"

namespace {
constexpr uint8_t kNoRes = StatusSet::kNoReservation;
constexpr float kMargin = 0.0001f;
// The view cone of the out-of-view test: half angle (20 degrees) and how far
// behind the camera it is seen from.
constexpr float kViewHalfAngle = 0.34906584f;
constexpr float kViewPullBack = 5.0f;
constexpr uint8_t kHoldFrames = 120;
// Conditions rolled each frame, one bit each.
constexpr int32_t kRollConditions[6] = {188, 189, 190, 191, 192, 195};

bool stateIs(const CChrStatus* s, uint8_t state) {
  return s != nullptr && (s->current.state == state || (s->reserved.state != kNoRes && s->reserved.state == state));
}

bool activeOrReserved(const CChrStatus* s) { return s != nullptr && s->isActiveOrReserved(true); }

// Counts t down by d while above 0; true when it reached 0 this frame.
inline bool countDown(float& t, float d) {
  if (!(t > 0.0f))
    return false;
  t -= d;
  if (t > 0.0f)
    return false;
  t = 0.0f;
  return true;
}

// A scaled product that is negative counts as one plain step.
inline float positiveOr(float d, float step) { return d < 0.0f ? step : d; }

// Counts an armed {duration, remaining} pair (not both -2) down unless its
// duration is -1; true when it fires (duration -2 or remaining 0), after which
// the pair is {-2, -2}.
inline bool stepTimerPair(CChrBase::TimerPair& pair, float d) {
  if (pair.duration == -2.0f && pair.remaining == -2.0f)
    return false;
  if (pair.duration != -1.0f)
    countDown(pair.remaining, d);
  if (pair.duration != -2.0f && pair.remaining != 0.0f)
    return false;
  pair.duration = -2.0f;
  pair.remaining = -2.0f;
  return true;
}
} // namespace

// A category's scale is asked of the character the first time the body needs
// it and kept for the rest of the body: every countdown of one frame runs at
// the same rate, and the scale queries (the time service's whole rule
// each) are not repeated for every timer.
struct CChrBase::MainFrameScales {
  explicit MainFrameScales(const CChrBase& chr) : chr(chr), step(battleFrameStep()) {}

  // Each query is called directly (not through a member pointer), so the
  // character's own forms inline behind one check of the dynamic type.
  float s10() { return get(0, [](const CChrBase& c) { return c.getTimeScaleSelf(); }); }
  float s11() { return get(1, [](const CChrBase& c) { return c.getTimeScaleB11(); }); }
  float s12() { return get(2, [](const CChrBase& c) { return c.getTimeScaleB12(); }); }
  float s13() { return get(3, [](const CChrBase& c) { return c.getTimeScaleB13(); }); }
  float s15() { return get(4, [](const CChrBase& c) { return c.getTimeScaleB15(); }); }
  float s16() { return get(5, [](const CChrBase& c) { return c.getTimeScaleB16(false); }); }
  float s17() { return get(6, [](const CChrBase& c) { return c.getTimeScaleB17(); }); }
  float s19() { return get(7, [](const CChrBase& c) { return c.getTimeScaleB19Alias(); }); }

  const CChrBase& chr;
  const float step;

private:
  template <class Query>
  float get(int32_t i, Query&& query) {
    if ((known & (1u << i)) == 0) {
      values[i] = query(chr);
      known |= 1u << i;
    }
    return values[i];
  }
  float values[8] = {};
  uint32_t known = 0;
};

int32_t CChrBase::nextFadePreset(bool locked, int32_t preset, int32_t level) {
  if (locked)
    return preset == 2 ? 1 : -1;
  switch (preset) {
  case 0: return level == 0 ? 2 : -1;
  case 1: return level == 0 ? 2 : 0;
  case 2: case 3: return level == 0 ? 3 : 1;
  case 4: case 11: return 0;
  case 5: return 6;
  case 12: return 13;
  default: return -1;
  }
}

int16_t CChrBase::swimDrainAmount(float poolCMaximum, float factor, float offset) {
  const float product = poolCMaximum * factor;
  const float d = product + offset;
  int32_t whole;
  if (d < 0.0f) {
    if (limitReportSink != nullptr) [[unlikely]]
      reportLimitValueOverFloat(LimitReportKind::F32, 0.0, d, 0.0, 2147483647.0, '=', '<');
    whole = 0;
  } else if (d > 2147483647.0f) {
    if (limitReportSink != nullptr) [[unlikely]]
      reportLimitValueOverFloat(LimitReportKind::F32, 0.0, d, 0.0, 2147483647.0, '=', '>');
    whole = -1;
  } else {
    // NaN passes both tests and takes the conversion's INT32_MIN.
    whole = truncFloatToInt32(d);
  }
  return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(whole) & 0xFFFFu));
}

void CChrBase::stepDisplayLevel(int32_t level, uint8_t gameMainMode) {
  if (level == displayLevel) {
    displayLevelHold = 0;
    return;
  }
  if (level < displayLevel || displayLevel == 0) {
    displayLevel = static_cast<uint8_t>(level);
    displayLevelHold = 0;
    return;
  }
  if (displayLevelHold < 255)
    ++displayLevelHold;
  const bool holding = gameMainMode == 2 || gameMainMode == 3 || gameMainMode == 4;
  if (displayLevelHold > kHoldFrames || !holding) {
    displayLevel = static_cast<uint8_t>(level);
    displayLevelHold = 0;
  }
}

void CChrBase::stepOutOfView(bool inView) {
  const uint8_t outside = inView ? 0 : 1;
  if (outside == outOfView) {
    outOfViewHold = 0;
    return;
  }
  if (outside == 0) {
    outOfView = 0;
    outOfViewHold = 0;
    return;
  }
  if (outOfViewHold < 255)
    ++outOfViewHold;
  if (outOfViewHold > kHoldFrames) {
    outOfView = 1;
    outOfViewHold = 0;
  }
}

bool CChrBase::createAiUnitIfNeeded() {
  if (aiUnit != nullptr || ownerHandle.get() != nullptr || getSideRelation(0) == 1)
    return false;
  void* block = sysMemAlloc(sizeof(CAiTracer), 16, 5, 0);
  if (block == nullptr)
    return false;
  const CHR_DATA_ENTRY* entry = findChrDataEntry(getCharaId());
  aiUnit = new (block) CAiTracer(entry != nullptr && entry->aiCategory == 100);
  const ChrHandle self = chrGameView().worldExists ? selfHandle : ChrHandle();
  aiUnit->setup(self);
  if (!self.isEmpty())
    aiUnit->mode = CAiTracer::kModeTracing;
  return true;
}

void CChrBase::updateHateTargetFlags() {
  const uint32_t old = hateTargetFlags;
  uint32_t word = ((old & 0x2u) << 1) | ((old & 0x8u) << 1) | 0x1u | readHateTargetBits();
  if ((word & 0x2u) != 0 && (old & 0x2u) == 0) {
    hateTargetTimer.duration = 300.0f;
    hateTargetTimer.remaining = 300.0f;
  }
  hateTargetFlags = word;
}

void CChrBase::updateCountdownTimers(MainFrameScales& scales) {
  const float step = scales.step;
  const float s19 = scales.s19();
  const float d19 = s19 * step;
  MainTimers& t = mainTimers;

  if (t.specialState > 0.0f) {
    t.specialState -= positiveOr(d19, step);
    if (t.specialState < kMargin) {
      t.specialState = 0.0f;
      t.specialStateWord = 0;
    }
  }
  for (float& ready : t.readyStance)
    countDown(ready, d19);
  countDown(t.modelState, d19);
  countDown(t.skillUseLock, d19);
  countDown(wallBumpCooldown, getWorldTimeRate(0x40u) * step);
  countDown(t.mainStateLeave, d19);
  countDown(t.aiReaction, d19);
  if (t.decayValue > 0.0f) {
    t.decayValue += s19 * gameConstants().decayValueDelta * step;
    if (t.decayValue < 0.0f)
      t.decayValue = 0.0f;
  }
  for (RecentKey& r : t.recentKeys)
    if (countDown(r.time, d19))
      r.key = 0;
  for (RecentKeyList& list : t.recentKeyLists) {
    if (list.count > RecentKeyList::kCapacity)
      list.count = RecentKeyList::kCapacity;
    for (int32_t i = list.count - 1; i >= 0; --i) {
      if (!countDown(list.records[i].time, d19))
        continue;
      for (int32_t j = i; j + 1 < list.count; ++j)
        list.records[j] = list.records[j + 1];
      --list.count;
      list.records[list.count] = RecentKey{};
    }
  }
  createAiUnitIfNeeded();
  countDown(t.damageTaken, d19);
  countDown(t.scriptHold, d19);
  if (countDown(t.hitReaction, d19))
    t.hitReactionByte = 0;
  if (countDown(t.displayFlag, d19)) {
    t.displayFlagBytes[0] = 0;
    t.displayFlagBytes[1] = 0;
    t.displayFlag = -1.0f;
  }
  countDown(t.detailThrottle, step);
  if (countDown(t.downRequest, d19)) {
    t.downRequest = -1.0f;
    t.readyCheckByte = 1;
  }
  if (t.blinkTimer > 0.0f) {
    t.blinkTimer -= step;
    if (t.blinkTimer < kMargin) {
      t.blinkTimer = t.blinkPeriod;
      t.blinkDim ^= 1u;
      applyHighlightColour(t.blinkDim != 0 ? 0.3f : 1.0f);
    }
  }
  if (t.turnTargetHold > 0.0f) {
    t.turnTargetHold -= positiveOr(scales.s16() * step, step);
    if (t.turnTargetHold < kMargin) {
      t.turnTargetKind = -2;
      t.turnTargetHold = 0.0f;
    }
  }
  countDown(t.controller, d19);
  if (stepTimerPair(t.delayedEvent, d19) && !requestEvent(0, 75, 0, 1))
    sayLine(t.lineChoice == 0 ? 4040 : 4030, 60);
  if (!(t.stepPair.duration == -2.0f && t.stepPair.remaining == -2.0f))
    stepTimerPair(t.stepPair, scales.s10() * step);
  if (blockedTimeLimit > 0.0f && countDown(blockedTimeLimit, scales.s10() * step)) {
    blockedTime = 0.0f;
    blockedCount = 0;
    blocked = 0;
  }
  // The blocked record.
  if (blockedTime >= 30.0f && isPlayingSkillAction() && isMoveRequestedMvr()) {
    stopMove();
    blockedTime = 0.0f;
    blockedTimeLimit = 0.0f;
  }
  if (blockedCount > 2 && !isPlayerControlled() && arrangementSlot != nullptr &&
      requestArrangementWithdraw(1)) {
    blockedTime = 0.0f;
    blockedTimeLimit = 0.0f;
    blockedCount = 0;
    blocked = 0;
  }
  if (t.pendingPair[0] != -1 && t.pendingPair[1] != -1) {
    t.currentPair[0] = t.pendingPair[0];
    t.currentPair[1] = t.pendingPair[1];
  }
  t.pendingPair[0] = -1;
  t.pendingPair[1] = -1;
  decrementDownDelay();
}

void CChrBase::updateStillActiveTimes(MainFrameScales& scales) {
  const float step = scales.step;
  float* const times[3] = {&movingTime, &turningTime, &airborneTime};
  uint8_t* const holds[3] = {&movingHold, &turningHold, &airborneHold};
  const auto scaleOf = [&scales](int32_t i) { return i == 0 ? scales.s10() : i == 1 ? scales.s11() : scales.s19(); };
  for (int32_t i = 0; i < 3; ++i) {
    float& time = *times[i];
    uint8_t& hold = *holds[i];
    // A time that sits at its bound stays there whatever the scale: the
    // scale is asked only when it can move the time.
    if (hold != 0) {
      --hold;
      if (time >= kMargin)
        time = 0.0f;
      else if (time != -360.0f)
        countdownStepScaled(&time, -360.0f, scaleOf(i) * step, 0.0f);
    } else if (time <= -kMargin) {
      time = 0.0f;
    } else if (time != 360.0f) {
      time += positiveOr(scaleOf(i) * step, step);
      if (time > 359.9999f)
        time = 360.0f;
    }
  }
}

void CChrBase::updateMain() {
  MainFrameScales scales(*this);
  const float step = scales.step;
  const float s19 = scales.s19();
  CChrStatusMain* mainSt = getMainStatusObject();

  // 1-2. Marks and model-set requests.
  physicsRebuiltMark = 0;
  applyModelSetRequests();
  // 3-4. Engagement words.
  if (!hateTargetTimer.isOff())
    countDown(hateTargetTimer.remaining, s19 * step);
  updateHateTargetFlags();
  {
    const CHateManager* hate = CHateManager::instance();
    uint32_t word = hateHolderFlags;
    word = (word & ~0x4u) | ((word & 0x2u) << 1);
    word &= ~0x1u;
    const bool first = hate != nullptr && hate->hasHateOverThreshold(this);
    word = first ? (word | 0x2u) : (word & ~0x2u);
    word = (word & ~0x10u) | ((word & 0x8u) << 1);
    const bool second = hate != nullptr && hate->hasHateOverThreshold(this);
    word = second ? (word | 0x8u) : (word & ~0x8u);
    hateHolderFlags = word | 0x1u;
  }
  // 5. Controller upkeep (an NPC held in a hug skips it).
  if (controller != nullptr) {
    controller->timeScale = s19;
    const bool hugged = controller->getKind() == CChrControllerBase::kKindNpc && activeOrReserved(getStatus(26));
    if (!hugged)
      controller->preUpdate(*this);
  }
  // 6. Motion requests.
  applyMotionRequests(scales.s12());
  // 7. Member revival: only while the owner is live.
  if (mainSt == nullptr || mainSt->current.state == StatusSet::kNone) {
    const CChrBase* owner = ownerHandle.get();
    if (owner != nullptr && repopCount.count == 0 && owner->isMainStatusLive() &&
        !(hasMemberGroupHold() && owner->getAttackedReaction() == 4))
      reviveAsMember();
  }
  // 8. Members whose battle state was reset.
  if (resetMembers.load(std::memory_order_relaxed) != 0) {
    const uint32_t bits = resetMembers.exchange(0, std::memory_order_acq_rel);
    if (isAnyMemberEntryInUse())
      for (int32_t i = 0; i < 8; ++i)
        if ((bits >> i) & 1u)
          breakMember(i);
  }
  // 9. The owner's reset request.
  if (ownerResetRequest != 0 && ownerHandle.get() != nullptr) {
    memberResetMarks[0] = 1;
    memberResetMarks[1] = 1;
    requestMainStatus(StatusSet::kNone, StatusSet::kNone);
  }
  ownerResetRequest = 0;
  // 10. Fade upkeep.
  if (modelSet != nullptr) {
    const auto held = [this](int8_t index) {
      return index >= 0 && index < CChrLodModelSet::kLevels && modelSet->models[index] != nullptr;
    };
    if ((held(modelSet->current) || held(modelSet->fallback)) && (getModel() == nullptr || !isModelFadeRunning())) {
      const int32_t next = nextFadePreset(fadeLock != 0, fadePreset, displayLevel);
      if (next >= 0)
        setFadePreset(next);
    }
  }
  // 11-12. Display level and view test, both with hysteresis.
  stepDisplayLevel(computeDistanceLevel(), chrGameView().gameMainMode);
  stepOutOfView(isInCameraView(position, kViewHalfAngle, kViewPullBack));
  // 13-15.
  updatePriorityKey();
  if (physicsRebuildRequest != 0) {
    rebuildPhysicsBodies();
    physicsRebuildRequest = 0;
  }
  updateDrawFlags();
  applyDrawFlags();
  updateIdleTime();
  applyPendingOrder();
  // 16. AI unit entry levels decay.
  if (aiUnit != nullptr && aiUnit->entryCount > 0 &&
      ((aiUnit->mode == CAiTracer::kModeTracing && aiUnit->targetHandle.get() != nullptr) ||
       aiUnit->mode == CAiTracer::kModePlaying)) {
    for (int32_t i = 0; i < aiUnit->entryCount && i < CAiTracer::kEntryCount; ++i) {
      CAiTracer::Entry& e = aiUnit->entries[i];
      if (e.timer == 0.0f)
        continue;
      e.timer -= s19 * step;
      if (e.timer <= 0.0f) {
        e.timer = 0.0f;
        const int32_t lowered = e.level - 1;
        e.level = lowered > 7 ? 7 : lowered < 0 ? 0 : lowered;
        if (e.level != 0)
          e.timer = 600.0f;
      }
    }
  }
  // 17. Area slots and timers.
  for (FrameAreaSlot& slot : frameAreaSlots)
    slot = FrameAreaSlot{};
  areaFlagByte = 0;
  for (TimerPair& pair : areaTimers)
    if (!pair.isOff())
      countDown(pair.remaining, s19 * step);
  // 18. Raid command slot.
  if (const int32_t v = getRaidCommandValue(); v != raidCommandSlot)
    setRaidCommandValue(v);
  // 19-20. Pending hit records and hit-block lifetimes.
  updateHitWindows(step);
  // 21. Countdown timers.
  updateCountdownTimers(scales);
  // 22. Skill pages.
  if (const CChrSkillSetList* pages = getSkillSetList(); pages == nullptr || pages->isEmpty()) {
    buildSkillPages();
    skillPageDirtyMask = 0;
  } else if (skillPageDirtyMask != 0) {
    for (int32_t i = 0; i < 5; ++i)
      if ((skillPageDirtyMask >> i) & 1u)
        skillPageUsedCounts[i] = fillSkillPage(i);
    skillPageDirtyMask = 0;
  }
  // 23. Model-show stagger.
  updateModelShowStagger();
  // 24. Weak-gauge report delay.
  if (isPendingGainBelowCap() && !activeOrReserved(getStatus(21)) && !chrGameView().fierceCompetitionModeActive &&
      countDown(weakReportDelay, s19 * step)) {
    weakReportFlag = 1;
    weakGauge.mode = 1;  // drains from now on
  }
  weakGauge.update(s19 * step);
  // 25-27.
  updateEngagementTimer();
  if (specialModePair.duration != -2.0f && specialMode != 0) {
    if (specialModePair.duration != -1.0f)
      countDown(specialModePair.remaining, s19 * step);
    if (specialModePair.duration == -2.0f || specialModePair.remaining == 0.0f)
      endSpecialMode(false);
  }
  if (controllerNoticeArmed != 0 && controllerNoticeFrames > 0) {
    controllerNoticeFrames = truncFloatToInt32(static_cast<float>(controllerNoticeFrames) - scales.s10() * step);
    if (controllerNoticeFrames < 1)
      clearControllerNotice();
  }
  // 28. Jump air time.
  {
    const CChrStatus* jump = getStatus(4);
    if (jumpAirTimeStopped != 0) {
      jumpAirTime = -1.0f;
      if (stateIs(jump, 2) || stateIs(jump, 3) || stateIs(jump, 4)) {
        jumpAirTime = 0.0f;
        jumpAirTimeStopped = 0;
      }
    } else {
      jumpAirTime += scales.s10() * step;
      if ((jump != nullptr && jump->current.state == 5) || !isAirborne()) {
        jumpAirTimeStopped = 1;
        jumpAirTime = -1.0f;
      }
    }
  }
  // 29-31.
  pairMark = 0;
  updateStillActiveTimes(scales);
  if (!ccList.empty())
    ccList.update(scales.s13());
  // 32. Free to act.
  {
    const bool mainBlocks12 = stateIs(mainSt, 12);
    const bool mainBlocks2 = stateIs(mainSt, 2) && mainSt->current.subState != 4 && mainSt->current.subState != 5;
    freeToAct = (!isPlayingSkillAction() && !mainBlocks12 && !activeOrReserved(getStatus(17)) &&
                 !sklCharge.isActiveOrReserved(true) && !activeOrReserved(getStatus(18)) &&
                 !bltKnockOff.isActiveOrReserved(true) && !mainBlocks2)
                    ? 1
                    : 0;
  }
  // 33-34. Reduced or full path.
  if (!hasModel() || isEventScriptRunning() || stateIs(mainSt, 7)) {
    const CChrBase* owner = ownerHandle.get();
    bool out[14] = {};
    if (owner != nullptr)
      for (int32_t role = 1; role <= 13; ++role)
        out[role] = isRoleMemberOut(owner, role);
    buff.update(param.param.revise);
    if (buff.paramDirty != 0)
      rebuildParams();
    owner = ownerHandle.get();
    if (owner != nullptr)
      for (int32_t role = 1; role <= 13; ++role)
        if (out[role] && !isRoleMemberOut(owner, role))
          refreshRole(role);
  } else {
    updateMainFullPath(scales);
  }
  // 35. Common tail.
  updateAilmentEffects();
  if (controllerDelayTimer > 0.0f)
    countDown(controllerDelayTimer, scales.s12() * step);
  conditionRollBits = 0;
  for (int32_t i = 0; i < 6; ++i) {
    if (!hasCondition(kRollConditions[i]))
      continue;
    // One draw of the character's random source, taken atomically (its
    // bullets draw from the same counter).
    sysRand draw(drawRandomCounter());
    if (draw.getInt(1, 100) <= gameConstants().conditionRollThreshold)
      conditionRollBits |= 1u << i;
  }
  if (hasQueuedLineOrSkill())
    runQueuedLineAndSkill();
  updateDetailLevel(true);
  updateDownState();
  if (aiUnit != nullptr)
    aiUnit->sortEntries();
  passLevelToMembers();
  refreshEffectSuppression();
  if (hasModel())
    updateModels(scales.s12(), scales.s15());
}

void CChrBase::updateMainFullPath(MainFrameScales& scales) {
  const float step = scales.step;
  const float s19 = scales.s19();
  CChrStatusMain* mainSt = getMainStatusObject();
  // 1. Progress timer, buffs, parameters.
  tickProgressTimer();
  buff.update(param.param.revise);
  if (buff.paramDirty != 0) {
    rebuildParams();
    paramsChanged = 1;
  }
  // 2. A held gauge skill revises the second gauge display.
  if (hasCondition(327) && getChrSlotSkill(getCharaId(), 60, weaponStyle) == 0) {
    const SKILL_DATA* held = findSkillData(static_cast<uint32_t>(getActionSkillId()));
    if (held != nullptr && held->type() == 8) {
      const float v = secondGaugeDisplay != nullptr ? secondGaugeDisplay->value : 1.0f;
      const float revised = getRevisedValue(v, 182);
      if (secondGaugeDisplay != nullptr)
        secondGaugeDisplay->value = revised;
    }
  }
  // 3. Side and the in-battle mark.
  const bool localMember = getSideRelation(0) == 1 && !isRemote();
  {
    const CHateManager* hate = CHateManager::instance();
    inBattleMark =
        activeOrReserved(getStatus(5)) || (hate != nullptr && hate->findTopHateTarget(this) != nullptr) ? 1 : 0;
  }
  // 4. Parameter block step; a gain pops up, a change goes to the slot.
  const int64_t hp0 = param.param.hp;
  updateParamBlock(scales.s17() * step, localMember);
  if (param.param.hp > hp0) {
    float4 at = position;
    getAttachPointPosition(&at, 12, float4{0.0f, 0.0f, 0.0f, 0.0f});
    if (uiMessageQueue() != nullptr)
      postDamagePopup(nullptr, nullptr, static_cast<uint64_t>(param.param.hp - hp0), false, true, &at);
  }
  if (param.param.hp != hp0 && arrangementSlot != nullptr && arrangementSlot->keepState)
    arrangementSlot->hp = param.param.hp;
  // 5. Members' HP percents in the arrangement slot.
  if (arrangementSlot != nullptr && isAnyMemberEntryInUse()) {
    for (int32_t i = 0; i < kChildCount; ++i) {
      const CChrBase* member = children[i].get();
      if (member == nullptr || arrangementSlot->memberPercents[i] == -1)
        continue;
      const int32_t percent = memberGaugeValue(member->param.param.hp, member->param.param.hpMax);
      if (percent != arrangementSlot->memberPercents[i] && arrangementSlot->keepState)
        arrangementSlot->memberPercents[i] = static_cast<int8_t>(percent);
    }
  }
  // 6. Cool-downs: one voice, one notice per finished skill.
  const bool playerLike = isPlayerControlled() || isPlayerChara();
  coolList.clearFinished();
  coolList.update(s19 * step);
  if (coolList.finishedCount > 0 && playerLike) {
    playVoice(6, 1.0f);
    if (CHudNoticeService* hud = CHudNoticeService::instance()) {
      const CHR_DATA_ENTRY* entry = findChrDataEntry(getCharaId());
      const int32_t value = entry != nullptr ? entry->cooldownNoticeValue : 0;
      for (int32_t i = 0; i < coolList.finishedCount; ++i)
        hud->postCooldownFinished(coolList.finished[i], getCharaId(), value);
    }
  }
  // 7. The playing (or pending) skill holds its cool-down.
  if (isPlayingSkillAction())
    startSkillCooldown(getPlayingSkillId());
  else if (pendingSkillUseId >= 0 && pendingSkillUseCount >= 0 && pendingSkillUseConsumed == 0)
    startSkillCooldown(pendingSkillUseId);
  // 8. Cool-down gauges of a player character (as in 6).
  if (playerLike) {
    if (CHudNoticeService* hud = CHudNoticeService::instance()) {
      for (int32_t i = 0; i < coolList.count; ++i) {
        const CSkillCoolList::Entry& e = coolList.entries[i];
        float ratio = e.length > 0.0f ? e.remaining / e.length : 0.0f;
        if (isPlayingSkillAction() && e.skillId == getPlayingSkillId())
          ratio = 1.0f;
        hud->setCooldownGauge(getCharaId(), e.skillId, ratio);
      }
    }
  }
  // 9-10. Swimming stamina.
  const bool mainAllows =
      mainSt == nullptr ? attacked.idle != 0 : stateIs(mainSt, 0);
  if (mainAllows && isSwimming()) {
    if (isPlayerControlled()) {
      const bool moving = isMoveRequested() || (swimMode >= 2 && swimMode <= 4);
      const int32_t d = moving ? swimDrainAmount(static_cast<float>(poolCMaximum), gameConstants().swimDrainFactor,
                                                 gameConstants().swimDrainOffset)
                               : 0;
      staminaChange = static_cast<int16_t>(static_cast<uint16_t>(staminaChange) - static_cast<uint16_t>(d));
      staminaHold = 1;
    }
    swimMark = 1;
  }
  if (!isPlayerControlled())
    staminaHold = 1;
  // 11. Gauges and the hit damage rate.
  emergencyAvoidGauge.update(s19 * step);
  hitDamageRate.update(s19 * step);
  updateSecondGauge(s19 * step);
}
