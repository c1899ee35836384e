// Distance levels, draw flags, drawability and sight of a character.
//
// computeDistanceLevel and updateDrawFlags run in the character's phase-1 job
// and read the game camera and the world's switches (written by the frame
// thread between frames); applyDrawFlags touches the physics world through its
// locked calls and the character's own models only.
#include <algorithm>
#include <atomic>
#include <cmath>

#include "game/battle/atk_casts.h"
#include "game/character/chr_base.h"
#include "game/character/chr_game_view.h"
#include "game/character/model/chr_model.h"
#include "game/character/model/chr_model_data.h"
#include "game/event/script_contexts.h"
#include "game/map/game_camera.h"
#include "game/map/physics_objects.h"
#include "system/math/math_helpers.h"

namespace {
constexpr int32_t kBattleStatusId = 5, kHandsStatusId = 25, kHugStatusId = 26, kMimicStatusId = 31;
constexpr uint8_t kMainStateDown = 7;
// The cone of the "in view" level: 40 degrees either side, seen from 5 units
// behind the eye.
constexpr float kViewConeHalfAngle = 0.69813174f;
constexpr float kViewPullBack = 5.0f;
const CameraViewCone kViewCone(kViewConeHalfAngle);
// Below these squared distances the camera counts as touching the character.
constexpr float kTouchDistanceSq = 1.0f;
constexpr float kCloseDistanceSq = 0.09f;
constexpr float kProbeSize = 0.1f;
// The part of the rear that is never a side: 35 degrees.
constexpr float kRearCut = 0.6108653f;
constexpr float kPi = 3.14159265f;
constexpr int32_t kEyeAttachPoint = 16;
constexpr size_t kParamFlag175 = 175;
constexpr int32_t kDrawRefreshWrap = 64;

// Range, view distance and update distance by setting (0 high, 2 low, else middle).
float bySetting(uint8_t setting, float high, float low, float middle) {
  return setting == 0 ? high : setting == 2 ? low : middle;
}

bool isActive(const CChrStatus* status) { return status != nullptr && status->isActive(); }

// A point at the middle of the character's collision height, or its eye
// attach point (16, then 0) when the model has one.
float4 eyePoint(const CChrBase& chr) {
  const float4 zero{0.0f, 0.0f, 0.0f, 0.0f};
  float4 out{};
  if (chr.getAttachPointPosition(&out, kEyeAttachPoint, zero))
    return out;
  if (chr.getAttachPointPosition(&out, 0, zero))
    return out;
  const float4& p = chr.position;
  return float4{p.x, p.y + chr.getCollisionHeight() * 0.5f, p.z, p.w};
}
}  // namespace

int32_t CChrBase::computeDistanceLevel() {
  const CChrGameView& view = chrGameView();
  const CGameCamera* camera = CGameCamera::current();
  if (camera == nullptr || view.cameraFixedPresentation)
    return displayLevel;
  const bool event = isEventScriptRunning();
  const bool wholeRange = view.displayManagerMode == 2;
  const float4 eye{camera->eye[0], camera->eye[1], camera->eye[2], camera->eye[3]};
  const float ex = position.x - eye.x, ez = position.z - eye.z;
  cameraDistanceSq = ex * ex + ez * ez;
  const uint8_t detail = chrModelView().graphicsDetail;
  const float range = bySetting(detail, 400.0f, 100.0f, 200.0f);

  if ((view.gameMainMode == 4 || view.viewRecordKind == 14) &&
      (isActive(getStatus(kHugStatusId)) || isActive(getStatus(kHandsStatusId))))
    return 1;
  if (cameraDistanceSq > range * range && !wholeRange)
    return 3;
  if (cameraDistanceSq < kTouchDistanceSq && !event && !isInActionState())
    return 0;
  if (cameraDistanceSq < kCloseDistanceSq) {
    if (!event && (view.viewRecordKind == 2 || view.viewRecordKind == 3) && isPlayerControlled())
      return 0;
    if (event && view.closeCameraFlag)
      return 0;
  }
  if (event) {
    if (view.eventCameraKind == 3 && isPlayerControlled())
      return 0;
  } else if (graphicModelData == nullptr || graphicModelData->cameraCheck != 0) {
    // The camera inside the body, outside battle (or down) and outside action
    // states. The body test goes first: it fails for nearly every character.
    CColCylinder probe;
    probe.base = eye;
    probe.radius = kProbeSize;
    probe.height = kProbeSize;
    probe.valid = 1;
    if (collisionBodyContains(probe)) {
      const CChrStatusMain* main = getMainStatusObject();
      const bool down = main != nullptr && main->current.state == kMainStateDown;
      if ((!isActive(getStatus(kBattleStatusId)) || down) && !isInActionState())
        return 0;
    }
  }

  const CameraViewPoint* sight = getCameraViewPoint(kViewPullBack);
  if (sight == nullptr)
    return displayLevel;
  const float vx = position.x - sight->viewer.x, vz = position.z - sight->viewer.z;
  cameraDistanceSq = vx * vx + vz * vz;
  const float reach = bySetting(detail, 78.0f, 32.5f, 65.0f);
  if (cameraDistanceSq > reach * reach)
    return 2;
  return isInViewCone(position, *sight, kViewCone) ? 1 : 2;
}

void CChrBase::updateDrawFlags() {
  const CChrModelView& options = chrModelView();
  const bool highRank = isHighRankEnemy();
  uint8_t level = 0;
  switch (displayLevel) {
  case 0:
    level = 1;
    break;
  case 1:
    level = 0;
    break;
  case 2: {
    const float u = bySetting(options.updateOptionSetting, 240.0f, 60.0f, 120.0f);
    level = cameraDistanceSq > u * u ? 1 : 0;
    break;
  }
  default:
    if (chrGameView().currentMapKeepActive || highRank)
      level = scale >= 5.0f ? 0 : 1;
    else
      level = 2;
    break;
  }
  if (!options.reducedUpdate && level == 1)
    level = 0;
  updateLevel = level;

  prevDrawFlags = drawFlags;
  uint8_t flags = 0;
  if (displayLevel >= 2) {
    flags |= kDrawFar;
    if (!highRank && eventVisibilityOverride == 0)
      flags |= kDrawReducedDetail;
  }
  if (forceDetailOff != 0)
    flags |= kDrawReducedDetail;
  const CChrModel* model = getModel();
  if ((fadePreset == 9 || fadePreset == 14) && (model == nullptr || !model->hasDetail))
    flags |= kDrawReducedDetail;
  if (model != nullptr) {
    const float near = std::min(20.0f, motionScalars[3]);
    const float far = std::min(40.0f, motionScalars[4]);
    const float shadow = motionScalars[5];
    if (cameraDistanceSq > near * near)
      flags |= kDrawBeyondNear;
    if (cameraDistanceSq > far * far)
      flags |= kDrawBeyondNear | kDrawBeyondFar;
    if (cameraDistanceSq > shadow * shadow)
      flags |= kDrawFar;
  }
  const uint8_t collision = std::atomic_ref<uint8_t>(collisionFlags).load(std::memory_order_relaxed);
  if ((collision & kCollisionFlagCollide) == 0 || isStatusInState(getMainStatusObject(), kMainStateDown) ||
      eventVisibilityOverride != 0)
    flags |= kDrawBodyOff;
  drawFlags = flags;
}

void CChrBase::applyDrawFlags() {
  if (((drawFlags ^ prevDrawFlags) & kDrawBodyOff) != 0) {
    if ((drawFlags & kDrawBodyOff) == 0) {
      rebuildPhysicsBodies();
    } else if (physicsObjectId >= 0) {
      physicsRemoveObject(physicsObjectId);
      physicsObjectId = -1;
    }
  }
  if (CChrModel* current = getModel(); current != nullptr) {
    const uint8_t shadow = eventVisibilityOverride != 0 ? eventShadowValue : ((drawFlags & kDrawFar) == 0 ? 1 : 0);
    for (CChrModel* m : modelSet->models)
      if (m != nullptr) {
        m->shadow = shadow;
        m->refreshFlag = 1;
      }
    current->reducedDetail = (drawFlags & kDrawReducedDetail) != 0 ? 1 : 0;
  }
  drawRefreshCounter = drawRefreshCounter >= kDrawRefreshWrap ? 0 : static_cast<uint8_t>(drawRefreshCounter + 1);
}

bool CChrBase::isModelReady(bool withModel) const {
  if (withModel && (modelSet == nullptr || modelSet->currentModel() == nullptr))
    return false;
  if (effectHideCount < 0 || effectHideCount2 < 0 || isHiddenByAlliedSkill() || forceDetailOff != 0 ||
      eventHidden != 0)
    return false;
  const CChrStatus* mimic = getStatus(kMimicStatusId);
  if (isStatusInState(mimic, 1))
    return false;
  const CChrGameView& view = chrGameView();
  return !isKeyFlagSet() || view.showAllValue > 0 || view.showAllSwitch == 1;
}

bool CChrBase::isDrawable(bool withModel) const {
  if (withModel && (modelSet == nullptr || modelSet->currentModel() == nullptr))
    return false;
  if (effectHideCount < 0 || effectHideCount2 < 0 || isHiddenByAlliedSkill() || forceDetailOff != 0)
    return false;
  if (eventHidden != 0 && fadePreset != 5)
    return false;
  if (fadePreset == 3 || fadePreset == 6 || fadePreset == 13)
    return false;
  if (isStatusInState(getStatus(kMimicStatusId), 1))
    return false;
  const CChrGameView& view = chrGameView();
  return !isKeyFlagSet() || view.showAllValue > 0 || view.showAllSwitch == 1;
}

int32_t CChrBase::checkSightAngle(const float4& point, float* side, float* angle) const {
  const float half = setting == nullptr || setting->sightKind() == 0
                         ? kPi
                         : static_cast<float>(setting->sightHalfAngleDegrees()) * kPi / 180.0f;
  const float back = std::max(0.0f, kPi - half - kRearCut);
  const float dx = point.x - position.x, dz = point.z - position.z;
  if (dx == 0.0f && dz == 0.0f)
    return 0;
  const float fx = std::sin(yaw), fz = std::cos(yaw);
  const float length = std::sqrt(dx * dx + dz * dz);
  const float cosine = std::clamp((fx * dx + fz * dz) / length, -1.0f, 1.0f);
  const float a = std::acos(cosine);
  const float cross = fz * dx - fx * dz;
  if (angle != nullptr)
    *angle = a;
  if (side != nullptr)
    *side = cross;
  if (a <= half)
    return 1;
  if (a > half + back)
    return 2;
  return cross >= 0.0f ? 4 : 3;
}

bool CChrBase::isSightBlocked(const CChrBase* other) const {
  if (other == nullptr || physicsWorld() == nullptr)
    return false;
  PhysicsHit hit;
  return physicsRayCast(eyePoint(*this), eyePoint(*other), getCollisionFilter(0), &hit);
}

bool CChrBase::fitsAt(const float4& point) const {
  const float r = getCollisionRadius();
  const float h = getCollisionHeight() + 2.0f * r;
  const int32_t filter = getCollisionFilter(0);
  float ground = 0.0f;
  if (!physicsCastSphereDown(point, 0.05f, filter, &ground))
    return false;
  const float half = 0.9f * h * 0.5f;
  float probe = std::min(half, r);
  if (probe <= 0.0001f)
    probe = 0.01f;
  PhysicsHit hit;
  if (half < r) {
    // A body wider than tall: four casts across it, at the middle height.
    const float y = ground + 0.1f * h + half;
    const float offset = r - probe;
    for (int32_t i = 0; i < 4; ++i) {
      const float a = static_cast<float>(i) * kPi / 4.0f;
      const float ox = std::sin(a) * offset, oz = std::cos(a) * offset;
      const float4 from{point.x + ox, y, point.z + oz, point.w};
      const float4 to{point.x - ox, y, point.z - oz, point.w};
      if (physicsCastSphere(probe, from, to, filter, &hit))
        return false;
    }
    return true;
  }
  // Straight up through the body (it stands from 0.1 H above the ground to H).
  const float4 from{point.x, ground + 0.1f * h + probe, point.z, point.w};
  const float4 to{point.x, ground + h - probe, point.z, point.w};
  return !physicsCastSphere(probe, from, to, filter, &hit);
}

bool CChrBase::hasParamFlag175() const { return setting == nullptr || setting->byteAt(kParamFlag175) != 0; }
