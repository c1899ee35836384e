// Attach points (joints of the current model by attach index), body size
// (collision radius and height, step height, base height) and the physics
// body (phantoms, capsule, ground placement), with the last attacker and
// hitter, the marker range and the ambient sound id.
#include "game/character/chr_base.h"
#include "game/character/chr_data_set.h"
#include "game/character/chr_game_view.h"
#include "game/character/model/chr_model.h"
#include "game/map/physics_objects.h"
#include "system/model/model_base.h"

namespace {
// Entries past the list are null: no name.
const char* const kDefaultAttachNames[CChrBase::kAttachPointCount] = {
    "spine", "l_ankle", "r_ankle", "", "", "neck", "", "", "", "root",        // 0-9
    "l_wrist", "r_wrist", "move", "L_ball", "R_ball", "waist", "head", "chest", // 10-17
};

// The point offset placed by a row transform (rows X, Y, Z, T).
float4 transformPoint(const mat44& m, const float4& p) {
  const float4& X = m.rows[0];
  const float4& Y = m.rows[1];
  const float4& Z = m.rows[2];
  const float4& T = m.rows[3];
  return float4{p.x * X.x + p.y * Y.x + p.z * Z.x + T.x, p.x * X.y + p.y * Y.y + p.z * Z.y + T.y,
                p.x * X.z + p.y * Y.z + p.z * Z.z + T.z, 1.0f};
}

// The joint of a name in the model's skeleton, else in its second skeleton.
int32_t findJointByName(const CChrModel& model, const char* name) {
  if (name == nullptr || name[0] == '\0')
    return -1;
  const int32_t j = model.getBaseObject()->findJoint(name);
  if (j >= 0 || model.secondSkeleton == nullptr)
    return j;
  return model.secondSkeleton->findJoint(name);
}

// Ladder states that hold a character in place: 0 with sub-state 3-10, 1
// with sub-state 0-3, 2 or 3.
bool ladderHolds(StatusSet s) {
  return (s.state == 0 && s.subState >= 3 && s.subState <= 10) || (s.state == 1 && s.subState <= 3) ||
         s.state == 2 || s.state == 3;
}

// A body size: up to 0.6 as it is, the part above 0.6 times the factor.
float bodySize(float r, float factor) {
  return r > CChrBase::kDefaultBodySize ? CChrBase::kDefaultBodySize + (r - CChrBase::kDefaultBodySize) * factor : r;
}
} // namespace

// ---- Attach points --------------------------------------------------------------------

const char* CChrBase::defaultAttachPointName(int32_t index) {
  const char* name = index >= 0 && index < kAttachPointCount ? kDefaultAttachNames[index] : nullptr;
  return name != nullptr ? name : "";  // indexes past 17 have no name
}

void CChrBase::buildBoneIndexTable(CChrModel* model, const CHR_GRAPHIC_SETTING* record) {
  if (model == nullptr)
    return;
  CChrModelAttachTable& table = model->attachTable;
  for (int32_t& j : table.joints)
    j = -1;
  if (model->getBaseObject() == nullptr)
    return;
  const CChrDataSet* data = worldChrDataSet();
  for (int32_t a = 0; a < kAttachPointCount; ++a) {
    const char* name = defaultAttachPointName(a);
    if (record != nullptr)
      name = data != nullptr ? data->findAttachPointName(record->attachNameId(a)) : "";
    table.joints[a] = findJointByName(*model, name);
  }
}

int32_t CChrBase::getModelAttachIndex(int32_t index) const {
  const CChrModel* m = getModel();
  if (m == nullptr || index < 0 || index >= kAttachPointCount)
    return -1;
  return m->attachTable.joints[index];
}

uint16_t CChrBase::findModelAttachIndex(const char* jointName) const {
  const CChrModel* m = getModel();
  if (m == nullptr || m->getBaseObject() == nullptr || jointName == nullptr)
    return 0xFFFF;
  const int32_t j = m->getBaseObject()->findJoint(jointName);
  if (j < 0)
    return 0xFFFF;
  for (int32_t a = 0; a < kAttachPointCount; ++a)
    if (m->attachTable.joints[a] == j)
      return static_cast<uint16_t>(a);
  return 0xFFFF;
}

bool CChrBase::getAttachPointPosition(float4* out, int32_t index, const float4& offset) const {
  const CChrModel* m = getModel();
  if (m == nullptr || !m->hasJointData()) {
    *out = float4{position.x + offset.x, position.y + offset.y, position.z + offset.z, position.w + offset.w};
    return false;
  }
  const CModelBase* base = m->getBaseObject();
  const int32_t j = getModelAttachIndex(index);
  mat44 w = base->world;
  if (j >= 0) {
    const CModelBase* skeleton = (index == 13 || index == 14) && m->secondSkeleton != nullptr
                                     ? m->secondSkeleton.get()
                                     : base;
    mat44 joint;
    if (skeleton->getJointWorldMatrix(j, &joint))
      w = joint;
  }
  *out = transformPoint(w, offset);
  return true;
}

bool CChrBase::getTargetPointPosition(float4* out) const {
  *out = position;
  float4 point;
  if (!getAttachPointPosition(&point, kAttachTargetPoint, float4{}))
    return true;
  *out = point;
  return true;
}

float4 CChrBase::getTargetPointPosition() const {
  float4 out;
  getTargetPointPosition(&out);
  return out;
}

void CChrBase::getDisplayPosition(float4* out) const {
  *out = position;
  if (isFinishArtsTarget(false))
    if (void (*adjust)(const CChrBase*, float4*) = chrGameView().adjustFinishArtsPosition)
      adjust(this, out);
}

void CChrBase::recordAttachPosition(int32_t index, int32_t slot) {
  if (slot < 0 || slot >= kAttachPositionRecords)
    return;
  float4 point;
  if (getAttachPointPosition(&point, index, float4{}))
    attachPositions[slot] = point;
}

// ---- Body size -------------------------------------------------------------------------

float CChrBase::getCollisionRadius() const {
  const CHR_ATTACH_ATTACKED* shape = posture.records();
  if (shape == nullptr)
    return kDefaultBodySize;
  if (posture.recordCount() == 0)
    return 0.0f;
  const float s = posture.scaleSource != nullptr ? *posture.scaleSource : 1.0f;
  return bodySize(s * shape->radius(), radiusFactor);
}

float CChrBase::getCollisionHeight() const {
  const CHR_ATTACH_ATTACKED* shape = posture.records();
  if (shape == nullptr)
    return kDefaultBodySize;
  if (posture.recordCount() == 0)
    return 0.0f;
  const float s = posture.scaleSource != nullptr ? *posture.scaleSource : 1.0f;
  return bodySize(s * (shape->height() + shape->depth()), heightFactor);
}

float CChrBase::getStepHeight() const {
  if (swimMode >= 2 && swimMode <= 4)
    return kSwimStepHeight;
  const float h = scale > 1.0f ? stepHeight * scale : stepHeight;
  return h > kMinStepHeight ? h : kMinStepHeight;
}

float CChrBase::getBaseHeight() const {
  if (secondHeightFlag != 0 && groundHeight > floorHeight)
    return groundHeight;
  return floorHeight;
}

bool CChrBase::isArrangementLocked() const {
  if (arrangementLock != 0)
    return true;
  bool (*locked)(uint16_t) = chrGameView().isArrangementLocked;
  return locked != nullptr && locked(getCharaId());
}

// ---- Physics body ----------------------------------------------------------------------

void CChrBase::releaseBodyEffect(int32_t handle) {
  if (handle >= 0)
    physicsRemoveObject(handle);
}

void CChrBase::rebuildPhysicsBodies() {
  // 1. Old body and phantoms.
  if (physicsObjectId >= 0) {
    physicsRemoveObject(physicsObjectId);
    physicsObjectId = -1;
  }
  releaseBodyEffects();
  const int32_t filter = getCollisionFilter(0);

  // 2. Phantoms for a multi-body character, one per shape of the second posture.
  if (setting != nullptr && setting->shapeKind() == kShapeKindMultiBody) {
    const CChrAttachPosture& shapes = extraPostures[0];
    int32_t n = shapes.records() != nullptr ? static_cast<int32_t>(shapes.recordCount()) : 1;
    n = n < kBodyEffects ? n : kBodyEffects;
    for (int32_t i = 0; i < n; ++i) {
      if (bodyEffects[i] >= 0)
        continue;
      CColCylinder body;
      getBodyCylinder(i, &body);
      const float4 centre{body.base.x, body.base.y + body.height * 0.5f, body.base.z, body.base.w};
      bodyEffects[i] = physicsAddPhantomCylinder(centre, body.radius, body.height, filter);
    }
    bodyEffectCount = n;
  }

  // 3. Factors and the swimming byte.
  radiusFactor = radiusFactorTarget;
  heightFactor = heightFactorTarget;
  swimming = swimMode == 2 ? 1 : 0;

  // 4. Ground under the resolved position.
  float reach = 2.0f;
  if (chrGameView().battleMode == 3) {
    reach = getCollisionHeight() * 0.5f;
    reach = reach > 0.5f ? reach : 0.5f;
  }
  float ground = resolvedPosition.y;
  bool found = physicsGroundHeight(&ground, nullptr, resolvedPosition, reach, reach, filter);
  if (!found && physicsGroundHeight(&ground, nullptr, resolvedPosition, reach + 100.0f, reach + 100.0f, filter)) {
    found = true;
    if (getSide() != kSideParty) {
      // Far ground counts only inside the area boxes; else the height is
      // kept within the nearest box's vertical extent.
      if (const CAreaBoxSet* boxes = CAreaBoxSet::instance(); boxes != nullptr && boxes->count() > 0) {
        const float4 at{resolvedPosition.x, ground, resolvedPosition.z, resolvedPosition.w};
        if (!boxes->contains(at))
          ground = boxes->clampHeightToNearest(at);
      }
    }
  }
  if (found)
    groundHeight = ground;

  // 5. Hovering fliers keep their altitude above the ground.
  const bool onLadder = ladderHolds(ladderStatus.current) ||
                        (ladderStatus.hasReservation() && ladderHolds(ladderStatus.reserved));
  if (found && !onLadder && setting != nullptr && setting->moveCategory() >= 6 && setting->moveCategory() <= 11 &&
      hoverStatus.isActive())
    resolvedPosition.y = updateHoverAltitude(groundHeight, false);
  else if (found)
    resolvedPosition.y = groundHeight;

  // 6. Placement: never below the current height; in water at the swimming depth.
  if (swimming == 0) {
    if (resolvedPosition.y < position.y)
      resolvedPosition.y = position.y;
    if (shouldSwim(true))
      resolvedPosition.y = groundHeight - kWaterSink;
  } else if (swimMode >= 2 && swimMode <= 4) {
    resolvedPosition.y = groundHeight + swimSurfaceOffset;
  } else {
    resolvedPosition.y = groundHeight - kWaterSink;
  }

  // 7. The capsule.
  const float radius = getCollisionRadius();
  physicsObjectId =
      physicsAddCapsule(resolvedPosition, radius, radius + getCollisionHeight() * 0.5f + stepHeight, filter);
  physicsRebuiltMark = 1;
  commitPosition(true);
}

bool CChrBase::recheckGround(bool enabled) {
  if (!enabled)
    return false;
  PhysicsHit hit;
  const float4 from{position.x, groundHeight + 1.0f, position.z, 1.0f};
  if (!physicsRayCast(from, position, getCollisionFilter(0), &hit))
    return false;
  groundHeight = hit.point.y;
  return true;
}

// ---- Attackers, marker range, ambient sound --------------------------------------------

void CChrBase::setLastAttacker(CChrBase* attacker) {
  lastAttackerHandle.clear();
  if (attacker != nullptr && chrGameView().worldExists)
    lastAttackerHandle = attacker->selfHandle;
  if (CChrBase* resolved = lastAttackerHandle.get())
    if (void (*reg)(CChrBase*, CChrBase*) = chrGameView().registerHit)
      reg(resolved, this);
}

void CChrBase::setLastHitter(CChrBase* hitter) {
  if (hitter == nullptr)
    return;
  if (lastHitterHandle.get() == nullptr)
    lastHitterHandle = hitter->selfHandle;
  if (hitter->isPlayerControlled())
    hitByPlayer = 1;
}

bool CChrBase::isNearMarkerRange() const {
  const CChrGameView& view = chrGameView();
  const float r = view.markerRanges[view.currentMapWideMarker ? 1 : 0];
  return cameraDistanceSq <= r * r && markerByte == 1;
}

int32_t CChrBase::getAmbientSoundId(bool alternate) const {
  if (!alternate) {
    const int32_t navi = getNaviSoundId();
    if (navi >= 0)
      return navi;
  }
  const CChrGameView& view = chrGameView();
  const int32_t b = view.timeOfDayOverride > 0 ? view.timeOfDayOverride - 1
                                               : (view.worldExists ? static_cast<int32_t>(view.worldStage) : 0);
  return (b + 9000) * 10 + (alternate ? 100 : 0);
}
