// What starts or ends a character's actions as a whole: bullets made on its
// behalf, the engagement timer, riding on a carrier's joint, the action reset
// and the resets for reuse and map changes, and respawning at a position.
#include <atomic>
#include <cmath>
#include <limits>

#include "game/ai/battle_notices.h"
#include "game/ai/hate_manager.h"
#include "game/battle/battle_param.h"
#include "game/battle/blt_manager.h"
#include "game/battle/blt_services.h"
#include "game/character/chr_base.h"
#include "game/character/chr_camera_set.h"
#include "game/character/chr_controller.h"
#include "game/character/chr_game_view.h"
#include "game/character/chr_manager.h"
#include "game/character/chr_move_program.h"
#include "game/character/model/chr_model.h"
#include "game/data/game_constants.h"
#include "game/event/script_contexts.h"

namespace {
ChrHandleWithKey withKey(const CChrBase* chr) { return chr->selfHandle.copyWithKey(); }
} // namespace

// ---- Respawn ---------------------------------------------------------------------------

namespace {
// Steps shared by both respawns: the effect and sound, then the hate requests.
void announceRespawn(CChrBase& chr) {
  if (!isEventScriptRunning()) {
    float4 at = chr.position;
    if (!chr.getAttachPointPosition(&at, CChrBase::kRespawnEffectPoint, float4{})) {
      at = chr.position;
      at.y += CChrBase::kRespawnEffectRaise;
    }
    const float size = chr.scale < 1.0f ? 1.0f : chr.scale;
    ATTACK_DESC desc;
    initAttackDesc(&desc);
    desc.chr = chr.selfHandle;
    desc.chrKey = chr.getKey();
    desc.effectId = static_cast<int16_t>(CChrBase::kRespawnEffect);
    desc.position = at;
    desc.worldPosition = 1;
    desc.followKind = 2;
    desc.scale = float4{size, size, size, 1.0f};
    desc.keyFlag = chr.isKeyFlagSet() ? 1 : 0;
    IBltServices* services = bltServices();
    services->createEffect(desc);
    services->playSe3d(CChrBase::kRespawnSound, chr.position, 1.0f);
  }
  if (CHateManager* hate = CHateManager::instance()) {
    hate->pushKind20Request(withKey(&chr));
    if (chr.hasMemberEntries())
      for (int32_t i = 0; i < CChrBase::kChildCount; ++i)
        if (const CChrBase* member = chr.children[i].get())
          hate->pushKind20Request(withKey(member));
  }
}

// Debuffs and live bullets cleared, countdowns idle, down members revived at once.
void clearForRespawn(CChrBase& chr) {
  chr.buff.clearDebuffs(true);
  if (CChrManagerCm* manager = chr.manager())
    if (CBltManager* bullets = manager->bulletManager())
      bullets->removeBulletsOfOwner(chr.selfHandle, true);
  chr.refreshRequest = 255;
  chr.respawnCountdown = -2.0f;
  chr.respawnCountdown2 = -2.0f;
  for (int32_t i = 0; i < CChrBase::kChildCount; ++i) {
    CChrBase* member = chr.children[i].get();
    if (chr.memberEntries[i].present == 0 || member == nullptr || !CChrBase::isMemberDown(member))
      continue;
    member->repopCount.restart();
    if (member->repopCount.count == CChrRepopCnt::kOff)
      member->repopCount.set(0.0f);
    member->regroupRequest = 1;
  }
}

// The warp a respawn requests, then the facing.
void warpForRespawn(CChrBase& chr, const float4& position, float yaw) {
  chr.requestWarp(position, true, 1);
  chr.setDirection(yaw);
}
} // namespace

void CChrBase::respawnAt(const float4& at, float yaw, bool /*flagA*/, bool /*flagB*/) {
  announceRespawn(*this);
  clearForRespawn(*this);
  endSkillActionPlay();
  warpForRespawn(*this, at, yaw);
}

void CChrBase::respawnAtResetStatus(const float4& at, float yaw, bool /*flagA*/, bool /*flagB*/) {
  announceRespawn(*this);
  endSkillActionPlay();
  if (isMoveRequested())
    stopMove();
  if (turnStatus.isActive()) {
    const uint8_t state = turnStatus.current.state;
    if (state == 0 || state == 3)
      turnStatus.requestStatus(StatusSet::make(state, 2), *this);
    else if (state == 1 || state == 2 || state == 4)
      turnStatus.requestStatus(StatusSet::make(state, 4), *this);
  }
  CChrStatusMain* main = getMainStatusObject();
  if (main != nullptr ? main->current.state != 0
                      : controller != nullptr && controller->getKind() != CChrControllerBase::kKindPlayer)
    requestMainStatus(0, 0xFF);
  if (canAct(false)) {
    const CChrStatus* move = getStatus(2);
    if (move != nullptr && move->current.state != 0)
      requestMoveState(0);
  }
  clearForRespawn(*this);
  if (dataRespawnFlag != 0 && controller != nullptr)
    controller->onRegroup(*this);
  warpForRespawn(*this, at, yaw);
}

// ---- Bullets ---------------------------------------------------------------------------

namespace {
constexpr uint16_t kSkillFlagWeaponStyle = 0x8000;
constexpr int32_t kSkillClassNoStyle = 3;
constexpr double kTwoToMinus32 = 1.0 / 4294967296.0;
constexpr float kDegreesToRadians = 3.1415927f / 180.0f;

// A handle of a live character goes to the owner registry.
void registerIfLive(IBltServices* services, const ChrHandle& handle) {
  if (handle.get() != nullptr)
    services->registerBulletOwner(handle);
}
} // namespace

BltHandle* CChrBase::createBullet(BltHandle* out, uint16_t attackId, const float4& spawn, const float4& direction,
                                  const BULLET_SKILL_ARGS& args) {
  *out = BltHandle{};
  CBltManager* bullets = m_manager != nullptr ? m_manager->bulletManager() : nullptr;
  if (isKeyFlagSet() || bullets == nullptr)
    return out;
  IBltServices* services = bltServices();

  ChrHandle target;
  if (!skillTargetHandle.isEmpty())
    target = skillTargetHandle;
  else if (const CChrBase* aimed = getTargetChr())
    target = aimed->selfHandle;

  BULLET_DESC desc;
  initBulletDesc(&desc);
  const uint8_t flag = isKeyFlagSet() ? 1 : 0;
  desc.key = BltKey::make(BltKey::kNoId, 1, flag);
  desc.keyFlag = flag;
  desc.owner = selfHandle;
  registerIfLive(services, desc.owner);
  // The shot counter rides in bits 8-13 of the owner key.
  desc.ownerKey = (getKey() & ~0x3F00u) | (uint32_t{shotCounter} & 0x3Fu) << 8;
  shotCounter = static_cast<uint8_t>((shotCounter + 1u) & 0x3Fu);

  desc.target = target;
  registerIfLive(services, target);
  if (const CChrBase* t = target.get())
    desc.targetKey = t->getKey();
  desc.attackId = attackId;
  desc.position = spawn;
  desc.rotation = float4{direction.x, wrapAnglePi(getAngle() + direction.y), direction.z, 0.0f};
  desc.scale = 1.0f;

  // Five values of one atomic advance: another job drawing meanwhile takes
  // counters outside n..n+4.
  const uint32_t n = drawRandomCounter(5);
  desc.seed = static_cast<int32_t>(n);
  for (uint32_t i = 0; i < 5; ++i)
    desc.fractions[i] = static_cast<float>(static_cast<double>(BattleCalc::hashRandomCounter(n + i)) * kTwoToMinus32);

  desc.side = static_cast<int16_t>(getSide(false));
  desc.skill = args;
  desc.miscValue1 = getSkillActionPlayIdChecked();
  desc.miscValue2 = getSkillActionPlayIdChecked();

  if (args.skillId < 0 && (args.skillFlags & kSkillFlagWeaponStyle) != 0) {
    const SKILL_DATA* inUse = findSkillData(static_cast<uint32_t>(getActionSkillId()));
    const SKILL_DATA* current = getCurrentSkillRecord();
    if ((inUse == nullptr || inUse->skillClass() != kSkillClassNoStyle) &&
        (current == nullptr || !current->isBreakType()) && (weaponStyle == 14 || weaponStyle == 16)) {
      desc.skill.skillId = static_cast<int16_t>(weaponStyle);
      desc.skill.levelWord = weaponValueWord;
    }
  }
  if (aimingStatus.isActive())
    desc.rotation.x = wrapAnglePi(aimingStatus.angleDegrees * kDegreesToRadians);
  desc.skill.chargeRate = getSkillChargeRate();

  *out = bullets->createBullet(desc);
  return out;
}

// ---- Engagement timer ------------------------------------------------------------------

namespace {
constexpr int32_t kMimicStatusId = 31, kCommandMoveStatusId = 16;
constexpr uint16_t kSkillGroupNoEngagement = 21;

bool isSwimmingTarget(const CChrBase& target) {
  return target.swimming != 0 || (target.swimMode >= 2 && target.swimMode <= 4);
}
} // namespace

void CChrBase::updateEngagementTimer() {
  if (noRevision != 0)
    return;
  CChrBase* target = getTargetChr();
  const SKILL_DATA* skill = findSkillData(static_cast<uint32_t>(getActionSkillId()));
  const CChrStatus* mimic = getStatus(kMimicStatusId);
  const auto* command = static_cast<const TUtilStatusNext<StatusSet, CChrBase>*>(getStatus(kCommandMoveStatusId));
  const bool engaged = target != nullptr && (mimic == nullptr || !mimic->isActive()) && isActionable() &&
                       command != nullptr && command->isInOrReserved(2) &&
                       (skill == nullptr || skill->groupId() != kSkillGroupNoEngagement);
  if (engaged) {
    engagementActive = 1;
  } else if (engagementActive != 0) {
    engagementTimer = 0.0f;
    engagementActive = 0;
  }
  if (engagementActive == 0 || target == nullptr || isSwimmingTarget(*target) || target->isFinishArtsTarget(false))
    return;

  float rate = getTimeScaleB16(false);
  // The gap between the two bodies: each body reaches its front offset
  // toward the other.
  const float dx = target->position.x - position.x, dz = target->position.z - position.z;
  float horizontal = std::sqrt(dx * dx + dz * dz) - getFrontOffset() - target->getFrontOffset();
  if (horizontal < 0.0f)
    horizontal = 0.0f;
  const float vertical = std::fabs(target->position.y - position.y);
  const float distance = std::sqrt(horizontal * horizontal + vertical * vertical);

  const int32_t style = static_cast<int32_t>(target->weaponStyle);
  const CGameConstants::EngagementBands& bands = gameConstants().engagementBands[style == 6 || style == 14 ? 1 : 0];
  if (distance < bands.nearDistance) {
    if (distance < bands.innerDistance)
      rate = 0.0f;
  } else {
    const float steps = bands.step != 0.0f ? std::trunc((distance - bands.nearDistance) / bands.step) : 0.0f;
    rate = rate * (steps * bands.factor + 1.0f);
  }
  if (rate >= 0.0f) {
    const float sum = engagementTimer + rate;
    engagementTimer = sum > std::numeric_limits<float>::max() ? std::numeric_limits<float>::max() : sum;
  }
}

// ---- Carrier ---------------------------------------------------------------------------

namespace {
constexpr uint8_t kPushOutBit = 4;
} // namespace

void CChrBase::attachToCarrier(const ChrHandle& carrier, int16_t joint, const float4& offset) {
  CChrAttachTargetBone& link = attachTargetBone;
  if (link.attached != 0 || link.secondLink != 0)
    return;
  link.joint = joint;
  link.linked = carrier;
  link.offset = offset;
  link.savedCollisionFlags = collisionFlags;
  collisionFlags = static_cast<uint8_t>(collisionFlags & ~kPushOutBit);
  link.attached = 1;
  link.secondLink = 0;
}

void CChrBase::detachFromCarrier() {
  CChrAttachTargetBone& link = attachTargetBone;
  if (link.attached != 0) {
    link.joint = -1;
    if ((link.savedCollisionFlags & kPushOutBit) != 0)
      orCollisionFlags(kPushOutBit);
    link.savedCollisionFlags = 0;
  }
  if (link.attached != 0 || link.secondLink != 0) {
    link.linked.clear();
    link.attached = 0;
    link.secondLink = 0;
  }
}

// ---- Action reset ----------------------------------------------------------------------

namespace {
constexpr int32_t kStateFlagKeepPushOut = 17;
constexpr int32_t kStyleNoExtras = 6, kStyleOffHandShown = 14;
constexpr uint8_t kDataKindMainHandShown = 119;
constexpr uint8_t kLockOnKindDelay = 3;
constexpr float kControllerDelay = 60.0f;
constexpr int32_t kTintKindsReset[2] = {2, 3};

constexpr uint8_t kMainStateNoHeadReset = 6;
constexpr int32_t kCameraKindFollowTarget = 5;
constexpr uint8_t kUiModeField = 1;
constexpr uint8_t kCameraMarkerReset = 255;
constexpr float kCameraSelectFade = 30.0f;

bool skillConnectionActive() { return chrGameView().skillConnectionActive; }

bool isMainStatusInOrReserved(const CChrBase& chr, uint8_t state) {
  const CChrStatusMain* main = chr.getMainStatusObject();
  return main != nullptr && main->isInOrReserved(state);
}

// Several characters' jobs reset at once: the shared view is written through
// atomic references.
void resetHudGauges(const CChrBase& chr) {
  CChrGameView::BattleHudGauges* hud = chrGameView().battleHud;
  if (hud == nullptr)
    return;
  if (chr.isPlayerControlled())
    std::atomic_ref<float>(hud->player).store(1.0f, std::memory_order_relaxed);
  else if (const CSkillAlliedStatus* allied = worldAlliedSkillStatus();
           allied != nullptr && allied->isActive() && (allied->isInitiator(&chr) || allied->isParticipant(&chr)))
    std::atomic_ref<float>(hud->allied).store(1.0f, std::memory_order_relaxed);
}

void resetCamera(const CChrBase& chr) {
  CChrGameView& view = chrGameView();
  if (const CChrGameView::CameraView* camera = view.camera; camera != nullptr && !camera->overrideActive) {
    std::atomic_ref<uint8_t> marker(view.cameraMarker);
    if (camera->controllerKind != kCameraKindFollowTarget) {
      if (view.uiMode == kUiModeField && !view.coopLinkIdle)
        marker.store(kCameraMarkerReset, std::memory_order_relaxed);
    } else if (camera->targetKey == chr.getKey()) {
      if (view.uiMode == kUiModeField)
        marker.store(kCameraMarkerReset, std::memory_order_relaxed);
      CChrCameraSet& set = CChrCameraSet::instance();
      if (set.maySwitch) {
        set.select(kCameraSelectFade, set.pendingTime);
        set.pendingTime = 0.0f;
      }
    }
  }
  std::atomic_ref<int32_t>(view.battleSupportNotices).fetch_add(1, std::memory_order_relaxed);
}
} // namespace

void CChrBase::resetActionState() {
  // 1. The style the weapon display follows; default gravity.
  const int32_t style = getCarryStyle();
  gravityScale = 0.0f;

  // 2. Model states, unless a held stance or knock-off keeps them.
  const bool stanceHolds = stanceStatus.isActive() && stanceStatus.hold != 0;
  const bool knockOffHolds = bltKnockOff.isActive() && bltKnockOff.hold != 0;
  if (!stanceHolds && !knockOffHolds) {
    resetModelStates();
    if (style != kStyleNoExtras)
      resetModelSetLayers(modelSet != nullptr ? modelSet->current : -1);
  }

  // 3. Push-out back on.
  if (!testFlag(kStateFlagKeepPushOut) && !skillConnectionActive())
    orCollisionFlags(kPushOutBit);

  // 4. The timed turn cleared; a turn already requested keeps its curve.
  clearFaceTarget();
  pivotActive = 0;

  // 5. Weapon display out of battle stance.
  if (battleStatus.isActive() && battleStatus.current.state != 2) {
    if (CChrModel* model = getModel()) {
      model->setWeaponDisplay(0, 0);
      model->setWeaponDisplay(1, style == kStyleOffHandShown ? 1 : 0);
      if (dataKind == kDataKindMainHandShown)
        model->setWeaponDisplay(0, 1);
    }
  }

  // 6. Model-state timer, override time scale, the displays after the gauges.
  mainTimers.modelState = 0.0f;
  if (!skillConnectionActive())
    timeParams.overrideTimeScale = isKeyFlagSet() ? gameConstants().actionResetTimeScale : -1.0f;
  followDisplayResets += 2;

  // 7. Root motion, gravity and the main update's timers.
  rootMotionFlags = static_cast<uint8_t>((rootMotionFlags & ~kRootMotionVertical) | kRootMotionHorizontal |
                                         kRootMotionRotation);
  forceGravity = 0;
  mainTimers.skillUseLock = 0.0f;
  mainTimers.specialState = 0.0f;
  mainTimers.specialStateWord = 0;
  mainTimers.controller = kControllerDelay;
  mainTimers.displayFlagBytes[0] = 0;
  mainTimers.displayFlagBytes[1] = 0;
  mainTimers.displayFlag = -1.0f;

  // 8. Live members' final flag layer. Their own jobs read it meanwhile
  // (testFlag): both words are relaxed atomics.
  for (const ChrHandle& h : children)
    if (CChrBase* member = h.get()) {
      member->flagFinalValue.store(0);
      member->flagFinalMask.store(0);
    }

  // 9. Hit windows.
  for (int32_t i = 0; i < kHitWindowCount; ++i) {
    resetHitData(&hitData(i));
    onHitObjectRemoved(i);
  }

  // 10. Model parameter sets, model parts, the controller.
  if (modelParamSetsLocked == 0)
    resetModelParamSets();
  if (modelSet != nullptr && modelSet->currentModel() != nullptr)
    for (CChrModel* m : modelSet->models)
      if (m != nullptr)
        m->resetParts(0, 0);
  if (controller != nullptr)
    controller->onActionReset(*this);

  // 11. The hide link gives its hide count back.
  hideLinkByte = 0;
  if (CChrBase* linked = hideLinkHandle.get()) {
    // A member's count lives on the root of its owner chain.
    linked->adjustEffectHideCount2(true);
    if (auraHideCount < 0)
      auraHideCount = 0;
  }
  hideLinkHandle.clear();
  hideLinkHandle2.clear();

  // 12. The battle HUD's gauge of this character's side back to full.
  resetHudGauges(*this);

  // 13. Tints of kinds 2 and 3 freed.
  for (const int32_t kind : kTintKindsReset)
    for (CHR_TINT_ENTRY& t : tints)
      if (t.kind == kind) {
        t = CHR_TINT_ENTRY{};
        break;
      }

  // 14. The head look follows the battle stance again.
  if (!isMainStatusInOrReserved(*this, kMainStateNoHeadReset)) {
    const int32_t battle = battleStatus.isActive() ? 1 : 0;
    setHeadPattern(battle, 1);
    setHeadPattern2(battle, 0);
  }

  // 16. The camera marker and the camera set's controller.
  resetCamera(*this);

  // 17. HUD scale.
  hudScale = charaDataEntry != 0 ? static_cast<float>(dataScalePercent) / 100.0f : 1.0f;
  hudScaleByte = 0;

  // 18. The lock-on partner's down delay: other jobs change it too, hence
  // one compare-and-exchange loop that also keeps it from going negative.
  if (const SKILL_DATA* skill = findSkillData(static_cast<uint32_t>(getActionSkillId()));
      skill != nullptr && skill->lockOnKind() == kLockOnKindDelay)
    if (CChrBase* locked = lockOnHandle.get()) {
      releaseLockOnDelay(locked);
      lockOnHandle.clear();
    }

  // 19. A carrier link still pending is dropped.
  if (attachTargetBone.secondLink != 0 && attachTargetBone.attached == 0) {
    attachTargetBone.linked.clear();
    attachTargetBone.attached = 0;
    attachTargetBone.secondLink = 0;
  }

  // 20. No assist without a filed skill-action request.
  if (pendingSkillAction.playId < 0 || pendingSkillAction.value < 0 || skillActionRequested != 0)
    assistByte = -1;
}

// ---- Reuse and the map change ----------------------------------------------------------

namespace {
constexpr uint32_t kBuffCategoryReuse = 10;
constexpr int32_t kEventRequestSlots = 3;
} // namespace

void CChrBase::resetForReuse() {
  if (controller != nullptr)
    controller->onReuse(*this);
  buildFullWeightMotionRequest(getWaitMotionId(), 1.0f, -2.0f, 0.0f, 0, 0);
  markBuffsDirty(kBuffCategoryReuse, true);
  restoreFull(0);
  heldItemId = 0;
  setBattleMode(false);
  resetSpoor();
}

void CChrBase::cancelRequestsAndAilments() {
  for (int32_t slot = 0; slot < kEventRequestSlots; ++slot)
    cancelEventRequest(slot);
  cancelSkillRequest();
  IBltServices* services = bltServices();
  for (AilmentEffect& e : ailmentEffects) {
    if (e.id == -1)
      continue;
    if (BLT_EFFECT_STATE state; services->findEffect(e.id, true, &state) && state.alive) {
      if (e.softEnd != 0)
        services->fadeOutEffect(e.id, kAilmentFadeFrames, 1.0f);
      else
        services->killEffect(e.id);
    }
    e.id = -1;
  }
}

void CChrBase::clearActionRecords(int32_t moveStop) {
  if (controller != nullptr)
    controller->stop(moveStop);
  targetHandle.clear();
  clearFaceTarget();
  lookHandle.clear();
  gazeHandle.clear();
  gazePoint = float4{};
  pushedBy.clear();
  lastAttackerHandle.clear();
  lastAttackerValue = 0;
  lastHitterHandle.clear();
  lastHitterValue = 0;
  attackRecordHandles[0].clear();
  hideLinkHandle.clear();
  hideLinkHandle2.clear();
  attackRecordHandles[3].clear();
  attackRecordId = -1;
  lockOnHandle.clear();
  inWater = 0;
  waterHeight = 0.0f;
  waterNormal = float4{0.0f, 1.0f, 0.0f, 0.0f};
  resetSpoor();
}

void CChrBase::detachController() {
  if (controller == nullptr)
    return;
  controller->detach();
  controller = nullptr;
}

void CChrBase::saveHudCycleMode() {
  hudCycleSaved = 1;
  if (uint8_t* mode = chrGameView().hudCycleMode) {
    hudCycleWasOn = (*mode & 3u) != 0 ? 1 : 0;
    *mode = 0;
  }
}

// ---- Launch toward the target -----------------------------------------------------------

void CChrBase::fillMoveRecordToTarget(MOVE_LAUNCH_DESC* out, bool useTarget) {
  constexpr float kNoTargetDistance = 10.0f;
  if (out == nullptr)
    return;
  const CAtkObjBase* target = useTarget ? getTarget() : nullptr;
  if (target != nullptr) {
    float4 anchor;
    getScriptAnchorPosition(&anchor);
    const float4 at = target->getPosition();
    const float dx = at.x - anchor.x, dz = at.z - anchor.z;
    out->distance = std::sqrt(dx * dx + dz * dz);
    out->rise = at.y - anchor.y;
  } else {
    out->distance = kNoTargetDistance;
    out->rise = 0.0f;
  }
  out->yaw = getAngle();
  setupMoveLaunch(moveTarget(), position, 0.0f, *out);
}
