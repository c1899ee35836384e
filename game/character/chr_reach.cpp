// Hit-range and reach tests: can an attack started now connect with a target
// (a sector with a height band and an optional line of sight), and is a
// target close enough to act on (a circle with a height band). Other-side
// targets may be excluded by a condition or widen the range through their
// revisions; the range record is always copied first, so the character's
// table stays as loaded.
#include <cmath>

#include "game/battle/skill_data.h"
#include "game/character/chr_base.h"
#include "game/character/chr_list.h"
#include "game/character/chr_static.h"
#include "game/map/physics_objects.h"
#include "system/math/vec_math.h"

namespace {
constexpr int32_t kNoHitRangeCondition = 70, kNoReachCondition = 71;
constexpr int32_t kWidenCondition = 176, kWidenCondition2 = 177;
constexpr int32_t kWidenRevision = 284, kWidenRevision2 = 285;
constexpr int32_t kRangeAttachPoint = 16;
constexpr int32_t kPartySideFilter = 4, kPartyRayFilter = 22, kOtherRayFilter = 23;
constexpr float kDegreesToRadians = 3.1415927f / 180.0f;

// atan2(y, x) by a short polynomial, within 1.6e-3 of the true angle for
// finite arguments not both zero (NaN when both are zero or infinite).
float estimateAtan2(float y, float x) {
  const float ax = std::fabs(x), ay = std::fabs(y);
  const bool steep = ay > ax;
  const float a = (steep ? ax : ay) / (steep ? ay : ax);
  float r = 0.7853982f * a - a * (a - 1.0f) * (0.2447f + 0.0663f * a);
  r = steep ? 1.5707964f - r : r;
  r = x < 0.0f ? 3.1415927f - r : r;
  return y < 0.0f ? -r : r;
}

// Whether direction (dx, dz) lies within half of facing, told from the
// estimated angle when it is clear of the edges by far more than the
// estimate, the subtraction and the wrap can be off: 1 inside, 0 outside,
// -1 when only the exact angle can tell (near an edge, a facing beyond a
// half turn, a sector near a whole turn, degenerate directions).
int32_t sectorByEstimate(float dx, float dz, float facing, float half) {
  constexpr float kMargin = 5e-3f;
  constexpr float kPi = 3.1415927f, kTwoPi = 6.2831855f;
  float off = estimateAtan2(dx, dz) - facing;
  off = off > kPi ? off - kTwoPi : off < -kPi ? off + kTwoPi : off;
  const float size = std::fabs(off);
  const bool usable = std::fabs(facing) <= kPi && half + 2.0f * kMargin < kPi;
  const bool inside = size < half - kMargin, outside = size > half + kMargin;
  return usable && inside ? 1 : usable && outside ? 0 : -1;
}

bool attachPoint16(const CChrBase& chr, float4* out) {
  return chr.getAttachPointPosition(out, kRangeAttachPoint, float4{0.0f, 0.0f, 0.0f, 0.0f});
}

// The radius after one revision id of the target: the base plus the
// addition, then the percentage, truncated toward zero.
CChrBase::CChrRangeRecord* reviseRadius(const CChrBase* target, CChrBase::CChrRangeRecord* out,
                                        const CChrBase::CChrRangeRecord& record, int32_t revisionId) {
  *out = record;
  if (target == nullptr)
    return out;
  const CHR_REVISE_ID_ENTRY entry{revisionId, target->getReviseValue(revisionId)};
  const float revised = applyRevision(static_cast<float>(record.radius), calcParamRevision(&entry, 1, nullptr));
  // Truncated in a wide type first: a revised radius outside 16 bits keeps
  // to the 16-bit range instead of an undefined conversion.
  double wide = std::trunc(static_cast<double>(revised));
  if (!(wide >= -32768.0))
    wide = -32768.0;
  if (wide > 32767.0)
    wide = 32767.0;
  out->radius = static_cast<int16_t>(wide);
  return out;
}

// The range record for a target of the other side: the given one or the
// character's own of kind, copied, its radius widened by the target's
// revision when the target has widenCondition (not while mimicking when
// mimicTest). False without a record.
bool otherSideRecord(const CChrBase& self, const CChrBase* target, const CChrBase::CChrRangeRecord* record,
                     int32_t kind, int32_t widenCondition, bool mimicTest, bool second,
                     CChrBase::CChrRangeRecord* out) {
  const CChrBase::CChrRangeRecord* base = record != nullptr ? record : self.getRangeRecord(kind);
  if (base == nullptr)
    return false;
  *out = *base;
  if (target->hasCondition(widenCondition) && (!mimicTest || !self.isMimicking())) {
    if (second)
      self.reviseRangeByTarget2(target, out, *base);
    else
      self.reviseRangeByTarget(target, out, *base);
  }
  return true;
}

bool hitRangeOther(const CChrBase& self, const CChrBase* target, bool lineOfSight,
                   const CChrBase::CChrRangeRecord* record, bool altFacing, int32_t widenCondition, bool mimicTest,
                   bool second) {
  CChrBase::CChrRangeRecord copy;
  if (target == nullptr || target->hasCondition(kNoHitRangeCondition) ||
      !otherSideRecord(self, target, record, CChrBase::kRangeKindHit, widenCondition, mimicTest, second, &copy))
    return false;
  return self.checkHitRangeSame(target, lineOfSight, &copy, altFacing);
}

bool reachOther(const CChrBase& self, const CChrBase* target, const CChrBase::CChrRangeRecord* record,
                int32_t widenCondition, bool mimicTest, bool second) {
  CChrBase::CChrRangeRecord copy;
  if (target == nullptr || target->hasCondition(kNoReachCondition) ||
      !otherSideRecord(self, target, record, CChrBase::kRangeKindReach, widenCondition, mimicTest, second, &copy))
    return false;
  return self.isInReach(target, &copy);
}
} // namespace

const CChrBase::CChrRangeRecord* CChrBase::getRangeRecord(int32_t kind) const {
  if (kind != kRangeKindHit && kind != kRangeKindReach)
    return nullptr;
  return (rangeRecordsSet & (1u << (kind - 1))) != 0 ? &rangeRecords[kind - 1] : nullptr;
}

bool CChrBase::checkHitRange(const CChrBase* target, bool lineOfSight, const CChrRangeRecord* record,
                             bool altFacing) const {
  if (target == nullptr)
    return false;
  if (compareChrSides(this, target) == 1)
    return checkHitRangeSame(target, lineOfSight, record, altFacing);
  return checkHitRangeOther(target, lineOfSight, record, altFacing);
}

bool CChrBase::checkHitRangeOther(const CChrBase* target, bool lineOfSight, const CChrRangeRecord* record,
                                  bool altFacing) const {
  return hitRangeOther(*this, target, lineOfSight, record, altFacing, kWidenCondition, true, false);
}

bool CChrBase::checkHitRangeOther2(const CChrBase* target, bool lineOfSight, const CChrRangeRecord* record,
                                   bool altFacing) const {
  return hitRangeOther(*this, target, lineOfSight, record, altFacing, kWidenCondition2, false, true);
}

bool CChrBase::checkHitRangeSame(const CChrBase* target, bool lineOfSight, const CChrRangeRecord* record,
                                 bool altFacing) const {
  if (target == nullptr)
    return false;
  bool sight = false;
  if (lineOfSight) {
    const CHR_DATA_ENTRY* data = findChrDataEntry(static_cast<uint16_t>(getCharaId()));
    sight = data == nullptr || data->lineOfSight != 0;
  }
  // The ray's end points count only when a line of sight is cast: without
  // one the attach points are not looked up.
  if (!sight)
    return checkHitRangeCore(target->position, false, nullptr, nullptr, record, altFacing);
  float4 ownPoint{}, targetPoint{};
  const bool ownPresent = attachPoint16(*this, &ownPoint);
  const bool targetPresent = attachPoint16(*target, &targetPoint);
  return checkHitRangeCore(target->position, true, ownPresent ? &ownPoint : nullptr,
                           targetPresent ? &targetPoint : nullptr, record, altFacing);
}

bool CChrBase::checkHitRangeCore(const float4& targetPosition, bool lineOfSight, const float4* startOverride,
                                 const float4* endOverride, const CChrRangeRecord* record, bool altFacing) const {
  const CChrRangeRecord* use = record != nullptr ? record : getRangeRecord(kRangeKindHit);
  if (use == nullptr)
    return false;
  const CChrRangeRecord copy = *use;
  float4 start = position;
  float4 point{};
  if (attachPoint16(*this, &point))
    start = point;
  const float facing = altFacing ? getAlternateFacing() : yaw;
  // The ray filter matters only to a line of sight.
  const int32_t filter =
      !lineOfSight ? kOtherRayFilter : getCollisionFilter(0) == kPartySideFilter ? kPartyRayFilter : kOtherRayFilter;
  return isInRangeSector(start, targetPosition, facing, copy, lineOfSight, filter, startOverride, endOverride);
}

bool CChrBase::isInRangeSector(const float4& from, const float4& to, float facing, const CChrRangeRecord& record,
                               bool lineOfSight, int32_t rayFilter, const float4* startOverride,
                               const float4* endOverride) {
  const float dx = to.x - from.x;
  const float dz = to.z - from.z;
  const float dy = to.y - from.y;
  const float radius = static_cast<float>(record.radius);
  const float half = static_cast<float>(record.halfAngle) * kDegreesToRadians;
  // All three tests at once, so that no branch waits on the angle; the
  // exact angle only near the sector's edges (elsewhere the estimate gives
  // the same answer).
  const bool near = !(dx * dx + dz * dz > radius * radius);
  const bool band = !(dy < static_cast<float>(record.minHeight) || dy > static_cast<float>(record.maxHeight));
  const int32_t estimate = sectorByEstimate(dx, dz, facing, half);
  if (!(near && band) || estimate == 0)
    return false;
  if (estimate < 0 && !(std::fabs(wrapAnglePi(std::atan2(dx, dz) - facing)) <= half))
    return false;
  if (!lineOfSight || physicsWorld() == nullptr)
    return true;
  PhysicsHit hit;
  return !physicsRayCast(startOverride != nullptr ? *startOverride : from, endOverride != nullptr ? *endOverride : to,
                         rayFilter, &hit);
}

bool CChrBase::checkReach(const CChrBase* target, const CChrRangeRecord* record) const {
  if (target == nullptr)
    return false;
  if (compareChrSides(this, target) == 1)
    return isInReach(target, record);
  return checkReachOther(target, record);
}

bool CChrBase::checkReachOther(const CChrBase* target, const CChrRangeRecord* record) const {
  return reachOther(*this, target, record, kWidenCondition, true, false);
}

bool CChrBase::checkReachOther2(const CChrBase* target, const CChrRangeRecord* record) const {
  return reachOther(*this, target, record, kWidenCondition2, false, true);
}

bool CChrBase::isInReach(const CChrBase* target, const CChrRangeRecord* record) const {
  if (target == nullptr)
    return false;
  const CChrRangeRecord* use = record != nullptr ? record : getRangeRecord(kRangeKindReach);
  if (use == nullptr)
    return false;
  const CChrRangeRecord copy = *use;
  float4 aim{};
  target->getTargetPointPosition(&aim);
  const float dx = aim.x - position.x;
  const float dz = aim.z - position.z;
  const float radius = static_cast<float>(copy.radius);
  if (dx * dx + dz * dz > radius * radius)
    return false;
  const float dy = aim.y - position.y;
  return static_cast<float>(copy.minHeight) <= dy && dy <= static_cast<float>(copy.maxHeight);
}

CChrBase::CChrRangeRecord* CChrBase::reviseRangeByTarget(const CChrBase* target, CChrRangeRecord* out,
                                                         const CChrRangeRecord& record) const {
  return reviseRadius(target, out, record, kWidenRevision);
}

CChrBase::CChrRangeRecord* CChrBase::reviseRangeByTarget2(const CChrBase* target, CChrRangeRecord* out,
                                                          const CChrRangeRecord& record) const {
  return reviseRadius(target, out, record, kWidenRevision2);
}

float CChrBase::getAlternateFacing() const { return turnRequested != 0 ? turnTargetAngle : yaw; }
