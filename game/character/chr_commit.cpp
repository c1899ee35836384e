// The character-collision phase (phase 4): the body's readback, the blocked
// test and the position commit, then everything that follows the committed
// position: model placement and ground tilt, attach postures, attackCylinder,
// HUD records, trail, world marker, defeat hook and the player's battle
// records. Runs as the character's own job, in parallel with the other
// characters' phase-4 jobs; nothing here allocates.
#include <cmath>

#include "game/ai/hate_manager.h"
#include "game/battle/battle_clock.h"
#include "game/battle/battle_record.h"
#include "game/character/chr_base.h"
#include "game/character/chr_data_set.h"
#include "game/character/chr_hud_records.h"
#include "game/character/model/chr_model.h"
#include "game/map/physics_objects.h"
#include "game/ui/ui_ar_draw_manager.h"
#include "system/model/model_base.h"

namespace {
constexpr int32_t kHugStatusId = 26;
constexpr float kHoldThreshold = 0.0001f;
constexpr float kThirdTurn = 2.0943952f, kTwoThirdsTurn = 4.1887903f;

// v turned about the vertical by yaw (yaw 0 keeps +z; +z goes to (sin, 0, cos)).
float4 rotateYaw(const float4& v, float yaw) {
  const float c = std::cos(yaw), s = std::sin(yaw);
  return float4{v.x * c + v.z * s, v.y, v.z * c - v.x * s, v.w};
}

float distanceSq3(const float4& a, const float4& b) {
  const float dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
  return dx * dx + dy * dy + dz * dz;
}

// p x m, row vector with w 1 (the joint's model-space matrix).
float4 placeByMatrix(const float4& p, const mat44& m) {
  return float4{p.x * m.rows[0].x + p.y * m.rows[1].x + p.z * m.rows[2].x + m.rows[3].x,
                p.x * m.rows[0].y + p.y * m.rows[1].y + p.z * m.rows[2].y + m.rows[3].y,
                p.x * m.rows[0].z + p.y * m.rows[1].z + p.z * m.rows[2].z + m.rows[3].z, 1.0f};
}

// A posture follows a character model's joints through their model-space
// matrices (the posture's states already hold their joint indexes).
class ModelJoints final : public IAttachSkeleton {
public:
  explicit ModelJoints(const CChrModel* model) : m_base(model != nullptr ? model->getBaseObject() : nullptr) {}
  int32_t findJoint(const uint8_t* /*boneEntry*/) const override { return -1; }
  void updateJoint(int32_t /*joint*/) const override {}
  bool getJointMatrix(int32_t joint, mat44* out) const override {
    return m_base != nullptr && m_base->getJointMatrix(joint, out);
  }

private:
  const CModelBase* m_base;
};

bool isZeroPoint(const float4& p) { return p.x == 0.0f && p.y == 0.0f && p.z == 0.0f; }

// Three points around origin at distance 1 in the directions yaw, yaw + 1/3
// and yaw + 2/3 of a turn, at origin's height.
void pointsAround(const float4& origin, float yaw, float4 (&out)[3]) {
  const float yaws[3] = {wrapAnglePi(yaw), wrapAnglePi(yaw + kThirdTurn), wrapAnglePi(yaw + kTwoThirdsTurn)};
  for (int32_t i = 0; i < 3; ++i)
    out[i] = float4{origin.x + std::sin(yaws[i]), origin.y, origin.z + std::cos(yaws[i]), origin.w};
}

float4 midpoint(const float4& a, const float4& b) {
  return float4{(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f, (a.z + b.z) * 0.5f, (a.w + b.w) * 0.5f};
}
} // namespace

bool CChrBase::isLadderHoldingBody() const {
  const TChrStatusBase<CChrBase>* ladder = getStatus(kLadderStatusId);
  if (ladder == nullptr)
    return false;
  const uint8_t state = ladder->current.state;
  const int8_t sub = static_cast<int8_t>(ladder->current.subState);
  return (state == 0 && sub >= 4) || (state == 1 && sub <= 5) || state == 2 || state == 3;
}

bool CChrBase::isAimHoldingPose() const {
  const TChrStatusBase<CChrBase>* aiming = getStatus(kAimingStatusId);
  return aiming != nullptr && aiming->isActiveOrReserved(true) && isAimLocked() && isAimFlagSet() &&
         !getAimReleaseFlag();
}

float4 CChrBase::getAttachTargetPoint() const {
  const CChrBase* carrier = attachTargetBone.linked.get();
  if (carrier == nullptr)
    return float4{};
  const bool attached = attachTargetBone.attached != 0;
  float4 local = attached ? attachTargetBone.offset : float4{0.0f, 0.0f, 0.0f, 1.0f};
  const CChrModel* model = carrier->getModel();
  const CModelBase* base = model != nullptr ? model->getBaseObject() : nullptr;
  mat44 joint;
  if (attached && attachTargetBone.joint >= 0 && base != nullptr && base->getJointMatrix(attachTargetBone.joint, &joint))
    local = placeByMatrix(local, joint);
  // The carrier's pose of the previous frame: its own phase 4 is committing
  // the present one at the same time.
  const CommittedPose& pose = carrier->committedPose;
  const float4 turned = rotateYaw(float4{local.x * pose.scale, local.y * pose.scale, local.z * pose.scale, 0.0f},
                                  pose.yaw);
  return float4{pose.position.x + turned.x, pose.position.y + turned.y, pose.position.z + turned.z,
                pose.position.w};
}

void CChrBase::updateChrCollision() {
  // 1. The controller's phase-4 hook (not for a hugging NPC).
  if (controller != nullptr) {
    const TChrStatusBase<CChrBase>* hug = getStatus(kHugStatusId);
    const bool hugging =
        controller->getKind() == CChrControllerBase::kKindNpc && hug != nullptr && hug->isActive();
    if (!hugging)
      controller->updateChrCollision(*this);
  }

  if (attachTargetBone.attached != 0) {
    // 2. Carried by a joint: the carrier's point is the frame's position.
    prevPosition = position;
    position = getAttachTargetPoint();
    resolvedPosition = position;
  } else if (physicsObjectId >= 0) {
    // 3. The body's readback.
    const float lift = getCollisionHeight() * 0.5f + getCollisionRadius() + stepHeight;
    if (warpPending == 0 && !isLadderHoldingBody()) {
      const float4 centre = physicsGetBodyPosition(physicsObjectId);
      // A body the world no longer knows reads as the zero vector: taking it
      // would drop the character to (0, -lift, 0), so phase 3's result stands.
      if (!isZeroPoint(centre)) {
        const float4 target = resolvedPosition;
        float4 foot{centre.x, centre.y - lift, centre.z, target.w};
        classifyMoveSurface(target, foot);
        const float intended = distanceSq3(position, target);
        const float reached = distanceSq3(position, foot);
        if (intended > 0.0f && reached <= kBlockedShare * intended && (foot.x != target.x || foot.z != target.z))
          collisionHoldTimer = kBlockedHoldFrames;
        if (swimming != 0)
          foot.y = target.y;
        if (ownerHandle.get() == nullptr) {
          CColCylinder shape0;
          if (posture.records() != nullptr && posture.getCylinder(&shape0, 0))
            posture.shiftStates(float4{target.x - shape0.base.x, target.y - shape0.base.y,
                                       target.z - shape0.base.z, 0.0f});
          resolvedPosition = foot;
        }
        if (pivotActive != 0) {
          pivotOffset.x += foot.x - position.x;
          pivotOffset.y += foot.y - position.y;
          pivotOffset.z += foot.z - position.z;
        }
      }
    } else if (physicsWorld() != nullptr) {
      physicsMoveBody(physicsObjectId,
                      float4{resolvedPosition.x, resolvedPosition.y + lift, resolvedPosition.z, resolvedPosition.w});
    }
    if (getStatus(kStepOverStatusId) == &stepOverStatus && stepOverStatus.isActive())
      stepOverStatus.updateAfterCollision(*this, warpPending != 0);
  }

  // 4. Commit.
  commitPosition(false);

  // 5. A blocked path move keeps to the ground.
  if (chrMoveTarget.kind != CChrMoveTarget::kKindNone && collisionHoldTimer >= kHoldThreshold)
    chrMoveTarget.velocity.y = 0.0f;

  // 6. Pivot.
  if (pivotActive != 0) {
    pivotPoint.x += pivotOffset.x;
    pivotPoint.y += pivotOffset.y;
    pivotPoint.z += pivotOffset.z;
    pivotOffset = float4{};
  }

  // 7. Models.
  if (hasModel()) {
    updateGroundTilt();
    placeModels();
  }

  // 8. Attach postures follow the model's joints.
  {
    const ModelJoints joints(getModel());
    const float4 rotation{0.0f, yaw, 0.0f, 0.0f};
    const float4 scales{scale, scale, scale, scale};
    for (int32_t i = 1; i <= kExtraPostures; ++i) {
      CChrAttachPosture& p = extraPostures[i - 1];
      if (p.records() == nullptr || (i == 2 && attachPostureIndex != 2))
        continue;
      p.followModel(&joints, position, rotation, scales);
    }
  }

  // 9. The second collision cylinder.
  rebuildAttackCylinder();

  // 10-13. HUD records, trail, world marker, defeat.
  updateHudRecords(hudRecords, kHudRecordGroups, getTimeScaleB18());
  updateSpoor();
  if (CUiArDrawManager* markers = CUiArDrawManager::instance(); markers != nullptr && arDrawIndex != -1)
    updateFieldMarker(markers, arDrawIndex, getMarkerPosition(), getTimeScaleSelf() * battleFrameStep(), -1.0f,
                      float4{});
  processDefeat();

  // 14. Model bookkeeping; modelResetRequest stays set for the late phase.
  if (hasModel()) {
    if (modelResetRequest != 0)
      applyCurrentModel();
    if (modelReadyCountdown > 0) {
      if (getTimeScaleB19Alias() > 0.0f)
        --modelReadyCountdown;
      modelSet->markSettling();
      applyCurrentModel();
    }
  }

  // 15. Battle records.
  if (isPlayerChara())
    updateBattleRecords();
}

void CChrBase::updateGroundTilt() {
  const uint8_t kind = graphicRecord != nullptr ? graphicRecord->groundFitKind() : 0;
  if (kind == 0) {
    modelSet->setGroundNormal(float4{});
    return;
  }
  const CChrModel* model = getModel();
  if (model == nullptr)
    return;
  // The supplied contact points in slot order (a gap closes up).
  float4 points[kContactPoints];
  int32_t n = 0;
  for (int32_t j = 0; j < kContactPoints; ++j) {
    float4 p;
    if (!model->getContactPoint(j, &p))
      continue;
    const float4 turned = rotateYaw(float4{p.x * scale, p.y * scale, p.z * scale, 0.0f}, yaw);
    points[n++] = float4{position.x + turned.x, position.y + turned.y, position.z + turned.z, position.w};
  }
  if (n == 0)
    return;

  float4 normal;
  auto planeUnder = [&](float4 (&samples)[3]) {
    return physicsGroundPlane(&normal, samples, position, kTiltPlaneReach, getCollisionFilter(0), nullptr);
  };
  switch (kind) {
  case 1: {
    const float reach = std::fmax(stepHeight, kTiltReachMin);
    if (!physicsGroundNormal(&normal, points, n, reach))
      return;
    const float4 old = model->getGroundNormal();
    normal = float4{kTiltNewShare * normal.x + kTiltOldShare * old.x, kTiltNewShare * normal.y + kTiltOldShare * old.y,
                    kTiltNewShare * normal.z + kTiltOldShare * old.z, kTiltNewShare * normal.w + kTiltOldShare * old.w};
    break;
  }
  case 2: {
    float4 samples[3];
    pointsAround(position, yaw, samples);
    if (!planeUnder(samples))
      return;
    break;
  }
  case 3:
  case 4: {
    if (n == 2) {
      // The upward vector square to the line through the two points, in its vertical plane.
      const float dx = points[1].x - points[0].x, dy = points[1].y - points[0].y, dz = points[1].z - points[0].z;
      normal = float4{-dx * dy, dx * dx + dz * dz, -dz * dy, 0.0f};
      break;
    }
    if (n != 4)
      return;
    float4 samples[3] = {midpoint(points[2], points[3]), points[0], points[1]};
    if (kind == 4) {
      samples[0] = midpoint(points[0], points[1]);
      samples[1] = points[3];
      samples[2] = points[2];
    }
    for (float4& p : samples)
      p.y = position.y;
    if (!planeUnder(samples))
      return;
    break;
  }
  default:
    return;
  }
  modelSet->setGroundNormal(normal);
}

void CChrBase::placeModels() {
  const CChrModel* model = getModel();
  if (getModelBase() != nullptr && model->parentModel != nullptr) {
    // Attached to another model: that one places it.
    modelSet->setPosition(float4{}, float4{});
  } else {
    const float pitch = isAimHoldingPose() ? -getAimAngle() : 0.0f;
    modelSet->setPosition(position, float4{pitch, yaw, 0.0f, 0.0f});
  }
  modelSet->setScaleAndReferenceHeight(scale, resolvedPosition.y);
  modelSet->updateTransforms(true);
  modelSet->postTransformUpdate();
  if (freshModel != 0) {
    freshModel = 0;
    refreshMotionSet(nullptr, false);
  }
}

void CChrBase::rebuildAttackCylinder() {
  attackCylinder = CColCylinder{};
  if (getBodyPosture() == nullptr) {
    CColCylinder body;
    body.valid = 1;
    body.base = position;
    body.radius = getFrontOffset();
    body.height = kDefaultAttackHeight;
    mergeCylinder(&attackCylinder, body, false);
    return;
  }
  for (int32_t i = 0; i < getBodyShapeCount(); ++i) {
    CColCylinder body;
    getBodyCylinder(i, &body);
    mergeCylinder(&attackCylinder, body, false);
  }
}

void CChrBase::updateBattleRecords() {
  BattleRecode::CBattleRecodeMng* records = BattleRecode::CBattleRecodeMng::instance();
  const CHateManager* hate = CHateManager::instance();
  if (records == nullptr || hate == nullptr)
    return;
  const CChrBase* listed[kHighRankListMax];
  const int32_t count = hate->listTargets(this, listed, kHighRankListMax);
  BattleRecode::BattleOpponent opponents[kHighRankListMax];
  int32_t n = 0;
  for (int32_t i = 0; i < count; ++i) {
    const CChrBase* e = listed[i];
    if (e == nullptr)
      continue;
    BattleRecode::BattleOpponent& o = opponents[n++];
    o.highRank = e->isHighRankEnemy();
    const CChrBase* owner = e->ownerHandle.get();
    o.key = CChrKey{o.highRank && owner != nullptr ? owner->getKey() : e->getKey()};
  }
  records->updateForPlayer(CChrKey{getKey()}, opponents, n);
}
