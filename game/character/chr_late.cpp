// The end of a character's frame: the late update (phase 5), which sees every
// character's committed position, the collection queries the manager steps
// around it on the frame thread, and the draw step between phases 3 and 4.
#include "game/battle/blt_services.h"
#include "game/battle/hit_world.h"
#include "game/battle/sa_manager.h"
#include "game/character/chr_base.h"
#include "game/character/chr_game_view.h"
#include "game/character/chr_limited_setters.h"
#include "game/character/chr_progress_data.h"
#include "game/character/chr_records.h"
#include "game/character/chr_team.h"
#include "game/character/model/chr_model.h"
#include "game/event/script_contexts.h"
#include "game/map/gimmick_mng.h"
#include "system/navi/navi_agent.h"
#include "system/navi/navi_mesh.h"


namespace {
constexpr int32_t kBattleStatusId = 5;
constexpr int32_t kHugStatusId = 26;
constexpr int32_t kMimicStatusId = 31;
constexpr int32_t kWeaponHiddenCondition = 160;
constexpr uint16_t kNaviQueryFilter = 15;
constexpr uint32_t kReviveTimeMask = 0x400u;
constexpr uint8_t kStateNone = 0xFF;
// Attach points kept in the attach-position records 0 to 4.
constexpr int32_t kRecordedAttachPoints[CChrBase::kAttachPositionRecords] = {16, 13, 14, 15, 12};
// The water effects the late update ends unless updateWaterEffects kept them.
constexpr int32_t kKeptWadeRing = 2, kKeptSwimRing = 3, kKeptHeadWake = 4;

bool isActiveNow(const CChrStatus* status) { return status != nullptr && status->isActiveOrReserved(false); }

bool isFinishArtsActive() {
  const CHitWorld* world = hitWorld();
  return world != nullptr && world->finishArts != nullptr && world->finishArts->isActive();
}

// Event scripts that hold the game's time and the two battle modes stop the
// area-box word and the guide arrow.
bool isPresentationHeld() {
  return isEventScriptRunning() || chrGameView().fierceCompetitionModeActive || isFinishArtsActive();
}

// Ends a water effect the character no longer keeps: an effect the manager
// still holds alive gets a fade (unless one runs already) and the id is
// forgotten; an id whose effect is gone stays as it is.
void endWaterEffect(IBltServices* effects, int32_t& id) {
  if (id < 0 || effects == nullptr)
    return;
  BLT_EFFECT_STATE state;
  if (!effects->findEffect(id, true, &state) || !state.alive)
    return;
  if (!state.ending)
    effects->fadeOutEffect(id, static_cast<int32_t>(CChrBase::kWaterEffectFadeFrames), 1.0f);
  id = -1;
}
} // namespace

void CChrBase::updateLate() {
  // 1. The controller's late step (not for an NPC controller while hugging).
  if (controller != nullptr) {
    const bool hugging = controller->getKind() == CChrControllerBase::kKindNpc && getStatus(kHugStatusId) != nullptr &&
                         getStatus(kHugStatusId)->isActive();
    if (!hugging)
      controller->lateUpdate(*this);
  }

  // 2. A character carried by a joint: its models follow the carrier's final
  // pose (the carrier committed in phase 4).
  if (attachTargetBone.attached != 0 && modelSet != nullptr && modelSet->currentModel() != nullptr) {
    modelSet->movePosition(getAttachTargetPoint());
    modelSet->updateTransforms(false);
  }

  // 3. The one-frame requests of the movement layer end here.
  warpPending = 0;
  warpKeepHigh = 0;
  anglePending = 0;
  warpGroundFit = WarpGroundFit{};

  // 4. Models finish their frame; a requested reset restarts the secondary motion.
  CChrModel* model = modelSet != nullptr ? modelSet->currentModel() : nullptr;
  if (model != nullptr) {
    model->lateUpdate();
    if (modelSet->blend > 0.0f)
      if (CChrModel* second = modelSet->blendModel(); second != nullptr && second != model)
        second->lateUpdate();
    if (modelResetRequest != 0) {
      modelResetRequest = 0;
      model->resetSecondaryMotion();
    }
  }

  // 5. Attach-position records.
  for (int32_t slot = 0; slot < kAttachPositionRecords; ++slot)
    recordAttachPosition(kRecordedAttachPoints[slot], slot);

  // 6. Live hit windows collect their hits; one seen live only through its
  // hold byte is collected once more and then removed in the same frame.
  for (int32_t block = 0; block < kHitWindowCount; ++block) {
    if (!static_cast<const CAtkObjBase&>(*this).hitData(block).isLive())
      continue;
    collectBlockHits(block, kHitReach);
    ATTACK_HIT_DATA& window = hitData(block);
    window.pending = 0;
    if (!(window.time > 0.0f)) {
      resetHitData(&window);
      onHitObjectRemoved(block);
    }
  }

  // 7-8. The battle status copy, then the reserved status changes.
  battleActiveCopy = isActiveNow(getStatus(kBattleStatusId)) ? 1 : 0;
  applyReservedStatuses();
  holyCharge.applyReserved(*this);

  // 9-10. Footsteps, the landing sound of a landing this frame, and the
  // motion cycle position.
  updateFootsteps();
  if (landedThisFrame != 0)
    playLanding();
  prevCyclePercent = 100.0f * getCyclePhase(0.0f);

  // 11-12. Water effects not kept this frame fade out over 20 frames.
  const int32_t kept = updateWaterEffects();
  IBltServices* effects = bltServices();
  if (kept != kKeptWadeRing)
    endWaterEffect(effects, wadeRingEffect);
  if (kept != kKeptSwimRing)
    endWaterEffect(effects, swimRingEffect);
  if (kept != kKeptHeadWake)
    endWaterEffect(effects, headWakeEffect);
  updateMapBodyEffect();

  // 13-14. Auras and loop effects.
  for (CChrEffectAura& aura : auras)
    aura.update(*this);
  const CChrStatusMain* main = getMainStatusObject();
  loopEffects[0].visible = main != nullptr && main->current.state == 3 &&
                                   static_cast<int8_t>(main->current.subState) < 3 && !isEventScriptRunning()
                               ? 1
                               : 0;
  loopEffects[0].update(*this);
  const CChrModel* shown = getModel();
  for (int32_t hand = 0; hand < 2; ++hand) {
    CChrLoopEffect& weapon = loopEffects[1 + hand];
    weapon.visible = hasModel() && model != nullptr && model->hasHandWeapon(hand) && shown != nullptr &&
                             !shown->isHandWeaponHidden(hand) && !hasCondition(kWeaponHiddenCondition)
                         ? 1
                         : 0;
    weapon.update(*this);
  }
  CChrLoopEffect& special = loopEffects[3];
  special.visible =
      specialModePair.duration != -2.0f && specialMode != 0 && getMainState() != 7 && special.effectId != -1 ? 1 : 0;
  special.update(*this);

  // 15. The guide arrow and the nearby characters.
  updateArrow();
  collectNearbyCharacters();

  // 16. The navigation point: every frame until one is found, then only in
  // the frames of the character's update window.
  if (navMeshPointValid == 0 || windowMark != 0) {
    const sysNavi::CNaviMng* navi = sysNavi::gameNaviMng();
    if (navi != nullptr && navi->mesh != nullptr) {
      float4 found{};
      uint8_t hit = 0;
      navi->mesh->raycast(position, float4{0.1f, 3.0f, 0.1f, 0.0f}, &found, kNaviQueryFilter, &hit);
      if (hit != 0) {
        navMeshPoint = found;
        navMeshPointValid = 1;
        windowMark = 0;
      }
    }
  }

  // 17-18. Attached lights; the team trace's late step.
  updateAttachedLights();
  if (teamTraceStatus != nullptr && isTeamTraceMember())
    teamTraceStatus->lateStep(*this);

  // 19. The AI unit's trace points follow its entries (no more than it has).
  if (aiUnit != nullptr) {
    const int32_t n = aiUnit->getPointCount() < CAiTracer::kEntryCount ? aiUnit->getPointCount() : CAiTracer::kEntryCount;
    for (int32_t i = 0; i < n; ++i) {
      AI_TRACE_POINT* point = aiUnit->getPointForWrite(i);
      float4 place[2];
      aiUnit->getEntryPoint(place, aiUnit->entries[i].distance, aiUnit->entries[i].angle, true);
      point->flags = 1;
      point->position[0] = place[1].x;
      point->position[1] = place[1].y;
      point->position[2] = place[1].z;
      point->position[3] = place[1].w;
      point->direction[0] = 0.0f;
      point->direction[1] = 0.0f;
    }
  }

  // 20-21. Command-move wait time; the under-ceiling time of a paired
  // character, or of one already counting time under a ceiling.
  updateCommandMoveWaitTime();
  if (pairMark != 0 || underCeilingTime > 0.0f)
    updateUnderCeilingTime();

  // 22. Buff category requests.
  if (buffRequest5 != 0) {
    markBuffsDirty(5, true);
    buffRequest5 = 0;
  }
  if (buffRequest6 != 0) {
    markBuffsDirty(6, true);
    buffRequest6 = 0;
  }

  // 23-24. Equipment and attachment requests.
  applyEquipRequest();
  drainAttachmentRequests();

  // 25. The target marker is forgotten once its effect is gone.
  if (targetMarkerEffect != -1) {
    BLT_EFFECT_STATE state;
    if (effects == nullptr || !effects->findEffect(targetMarkerEffect, true, &state) || !state.alive)
      targetMarkerEffect = -1;
  }

  // 26-28. Gimmick areas, area boxes, the skill action.
  updateGimmickContacts();
  updateAreaBoxFlags();
  updateSkillAction();

  // 29. The skill-action play steps one frame.
  if (skillActionPlayId != 0) {
    if (CSaManager* plays = CSaManager::instance(); plays != nullptr) {
      if (CSaPlay* play = plays->getPlay(plays->findPlayIndex(skillActionPlayId)); play != nullptr)
        play->step();
    }
  }

  // 30. The revive timer runs while the character is down outside event
  // scripts, unless it or its owner mimics.
  if ((main == nullptr || main->current.state == kStateNone) && !isEventScriptRunning() &&
      !isActiveNow(getStatus(kMimicStatusId))) {
    const CChrBase* owner = ownerHandle.get();
    if (owner == nullptr || !isActiveNow(owner->getStatus(kMimicStatusId)))
      repopCount.tick(*this, kReviveTimeMask, false);
  }

  // 31-32. The AI unit's trace points and recording.
  if (soloMark != 0) {
    if (aiUnit != nullptr)
      aiUnit->refreshPoints();
    soloMark = 0;
  }
  if (aiUnit != nullptr)
    aiUnit->updateRecording();

  // 33. A carrier that dropped its side of the link lets the character go.
  if (const CChrBase* carrier = attachTargetBone.linkedChr();
      carrier != nullptr && carrier->attachTargetBone.linkedChr() == nullptr)
    detachFromCarrier();
}

void CChrBase::applyEquipRequest() {
  EquipRequest& r = equipRequest;
  if (r.pending == 0)
    return;
  const int32_t oldItem = r.currentItem;
  CHR_PROGRESS_DATA* progress = getChrProgressData(getCharaId());
  if (r.requestedItem != -1) {
    if (r.temporary == 0) {
      // The equipped id lives in the progress record within -1..100.
      if (progress != nullptr) {
        int8_t* const field = &progress->byte242;
        setLimitedS8M1To100Indirect(&field, r.requestedItem);
      }
      r.overrides[1] = -1;
    } else {
      r.overrides[1] = r.requestedItem;
    }
  }
  r.requestedItem = -1;
  r.temporary = 0;
  r.pending = 0;
  int32_t newItem = r.overrides[0] != -1   ? r.overrides[0]
                    : r.overrides[1] != -1 ? r.overrides[1]
                    : progress != nullptr  ? static_cast<int32_t>(progress->byte242)
                                           : -2;
  if (newItem == -1)
    newItem = 0;
  r.currentItem = newItem;
  onEquipmentChanged(oldItem, newItem);
}

void CChrBase::updateCollectionQueries(uint8_t flag) {
  if (!ccList.empty())
    ccList.update(getTimeScaleB13(), flag);
}

void CChrBase::updateGimmickContacts() {
  if (isEarlyEventRunning())
    return;
  const CChrFieldMapView* map = getCurrentFieldMap();
  if (map == nullptr)
    return;

  Gimmick::CGimmickMng* gimmicks = getFieldGimmickManager(map);
  if (gimmicks != nullptr && isPlayerSide()) {
    for (Gimmick::GIMMICK_AREA_RECORD& record : gimmickContacts)
      record = Gimmick::GIMMICK_AREA_RECORD{};
    gimmickContactCount = 0;
    if (gimmicks->areaSet != nullptr)
      Gimmick::findGimmickAreasAt(gimmicks->areaSet, position, gimmickContacts, kGimmickContactMax,
                                  &gimmickContactCount);
    if (gimmickContactCount < 0 || gimmickContactCount > kGimmickContactMax)
      gimmickContactCount = gimmickContactCount < 0 ? 0 : kGimmickContactMax;

    for (int32_t i = 0; i < gimmickContactCount; ++i) {
      Gimmick::GIMMICK_EVENT event;
      event.kind = 0;
      event.chrKey = getKey();
      event.position = position;
      event.angle = yaw;
      event.areaIds[0] = gimmickContacts[i].areaIds[0];
      event.areaIds[1] = gimmickContacts[i].areaIds[1];
      for (int32_t t = 0; t < gimmicks->triggerCount(); ++t) {
        const Gimmick::GIMMICK_TRIGGER& trigger = gimmicks->trigger(t);
        if (trigger.kind != 0 || !Gimmick::acceptsAreaId(trigger.filters[0], event.areaIds[0]) ||
            !Gimmick::acceptsAreaId(trigger.filters[1], event.areaIds[1]))
          continue;
        requestMapIconRebuild();
        Gimmick::postGimmickEvent(gimmicks, event);
        break;
      }
    }
  }

  if (setting == nullptr || setting->displayByte() <= 252)
    updatePlacementContacts(getFieldPlacementManager(map), this);
}

void CChrBase::updateAreaBoxFlags() {
  if (isPresentationHeld())
    return;
  uint32_t flags = areaBoxFlags & ~kAreaBoxEvaluated;
  areaBoxFlags = flags;
  if (const CAreaBoxSet* set = CAreaBoxSet::instance(); set != nullptr) {
    const bool inside = set->contains(float4{position.x, position.y + 0.1f, position.z, position.w});
    const uint32_t before = ((flags & kAreaBoxInside) != 0 ? kAreaBoxInsideBefore : 0u) |
                            ((flags & kAreaBoxOutside) != 0 ? kAreaBoxOutsideBefore : 0u);
    flags &= ~(kAreaBoxInside | kAreaBoxInsideBefore | kAreaBoxOutside | kAreaBoxOutsideBefore);
    flags |= before | (inside ? kAreaBoxInside : kAreaBoxOutside);
  }
  areaBoxFlags = flags | kAreaBoxEvaluated;
}

void CChrBase::updateDrawState() {
  const CChrGameView& view = chrGameView();
  const bool closeView = (view.gameMainMode == 4 || view.viewRecordKind == 14) && isPlayerControlled() &&
                         !(view.viewFloatB > 0.0f && view.viewFloatB > view.viewFloatA);
  const CChrStatus* hug = getStatus(kHugStatusId);
  const bool hide = (closeView && hug != nullptr && hug->isActive()) || hasCondition(kWeaponHiddenCondition) ||
                    auraHideCount < 0;
  if (modelSet != nullptr)
    for (CChrModel* m : modelSet->models)
      if (m != nullptr)
        m->setCloseView(closeView);
  if (isDrawable(true) && !hide)
    if (CChrModel* model = modelSet != nullptr ? modelSet->currentModel() : nullptr; model != nullptr)
      model->submitDraw();
  if (isPresentationHeld())
    return;
  arrowDrawer.draw();
}
