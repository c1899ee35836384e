// Body reach, distances and placement beside a character. Distances between
// characters are measured to the edge of a body (its cylinders cut by a ray
// in the ground plane) rather than to its centre, and a character can be put
// beside another one: the placement looks for a free, grounded point at an
// angle around the other character and ends in a grounded warp request that
// the next frame applies.
//
// The queries only read the characters; every cast goes through the physics
// services, which take the world's mutex inside each call.
#include <algorithm>
#include <cmath>

#include "game/battle/mvr_geometry.h"
#include "game/battle/skill_data.h"
#include "game/character/chr_base.h"
#include "game/character/chr_controller.h"
#include "game/map/physics_objects.h"
#include "system/math/math_helpers.h"
#include "system/math/vec_math.h"

namespace {
constexpr float kHugeBodyReach = 6.5f;
constexpr float kLargeBodyCentreShift = 10.0f, kHugeBodyCentreShift = 15.5f;
constexpr float kHugeBodyReferenceShift = 3.0f;
constexpr float kReferenceLift = 0.2f;
constexpr float kGroundSnapRadius = 0.5f, kGroundSnapRange = 20.0f;
constexpr float kHoverHeightWeight = 0.33f;
constexpr int32_t kHoverStateLanded = 2;
constexpr uint8_t kFlyingCategoryFirst = 6, kFlyingCategoryLast = 11;
constexpr float kProbeRadius = 0.05f, kWideProbeRadius = 0.1f, kGroundProbeRadius = 0.01f;
constexpr float kCastLift = 0.1f, kRetreatLift = 0.5f, kRetreatEndSq = 0.5f;
constexpr int32_t kRetreats = 3;
constexpr float kSurfaceNormalEpsilon = 0.0001f;
constexpr float kSurfaceNudgeY = 0.015f, kSurfaceNudgeZ = 0.01f;
constexpr float kGroundDrop = 100.0f, kGroundGap = 0.05f;
constexpr uint8_t kWarpFlags = 6;
constexpr float kWarpStepLimit = 3.0f;
constexpr uint16_t kStandUpSkillKind = 11;
constexpr int16_t kStandUpSkillRange = 79;
constexpr size_t kSkillKindOffset = 276, kSkillRangeOffset = 278;
constexpr float kPi = 3.1415927f;

float4 add(const float4& a, const float4& b) { return float4{a.x + b.x, a.y + b.y, a.z + b.z, a.w}; }
float4 up(const float4& p, float by) { return float4{p.x, p.y + by, p.z, p.w}; }
float4 along(const float4& p, const float4& d, float t) { return float4{p.x + d.x * t, p.y + d.y * t, p.z + d.z * t, p.w}; }
float horizontalDistance(const float4& a, const float4& b) { return std::sqrt((b.x - a.x) * (b.x - a.x) + (b.z - a.z) * (b.z - a.z)); }
float4 groundDirectionOf(float yaw) { return float4{std::sin(yaw), 0.0f, std::cos(yaw), 0.0f}; }

// The unit ground-plane direction from a to b; false (and zero) when b lies
// straight above or below a.
bool horizontalDirection(const float4& a, const float4& b, float4* out) {
  const float dx = b.x - a.x, dz = b.z - a.z;
  const float length = std::sqrt(dx * dx + dz * dz);
  if (!(length > 0.0f)) {
    *out = float4{0.0f, 0.0f, 0.0f, 0.0f};
    return false;
  }
  *out = float4{dx / length, 0.0f, dz / length, 0.0f};
  return true;
}

// offset turned by yaw about the vertical (a local +z goes along the yaw).
float4 rotateY(const float4& offset, float yaw) {
  const float s = std::sin(yaw), c = std::cos(yaw);
  return float4{offset.x * c + offset.z * s, offset.y, offset.z * c - offset.x * s, 0.0f};
}

uint8_t bodyKind(const CChrBase& chr) { return chr.setting != nullptr ? chr.setting->kind() : 0; }

float centreShift(const CChrBase& chr) {
  switch (bodyKind(chr)) {
  case CChrBase::kBodyKindLarge: return kLargeBodyCentreShift;
  case CChrBase::kBodyKindHuge: return kHugeBodyCentreShift;
  default: return 0.0f;
  }
}

// The carrier of a carried character, the character itself otherwise; null
// when it is carried by a carrier that no longer resolves.
const CChrBase* throughCarrier(const CChrBase* chr) {
  if (chr == nullptr || chr->attachTargetBone.attached == 0)
    return chr;
  return chr->attachTargetBone.linked.get();
}

enum class Surface { None, Floor, Ceiling };

void takeSurface(const float4& normal, const float4& at, float4* candidate, Surface* side) {
  if (normal.y < -kSurfaceNormalEpsilon) {
    *side = Surface::Ceiling;
    candidate->y = std::min(at.y, candidate->y);
  } else if (normal.y > kSurfaceNormalEpsilon) {
    *side = Surface::Floor;
    candidate->y = std::max(at.y, candidate->y);
  }
}
} // namespace

bool CChrBase::intersectRayWithBody(const float4& start, const float4& d, float4* nearPoint, float4* farPoint,
                                    const float4& heightRange) const {
  if (d.x == 0.0f && d.y == 0.0f && d.z == 0.0f)
    return false;
  const int32_t shapes = getPushShapeCount();
  bool counted = false;
  float largest = 0.0f, smallest = 0.0f;
  const auto take = [&](float t) {
    if (!(t > 0.0f))
      return;
    const float px = t * d.x, pz = t * d.z;
    const float distanceSq = px * px + pz * pz;
    if (!counted) {
      largest = smallest = distanceSq;
      counted = true;
      return;
    }
    largest = std::max(largest, distanceSq);
    smallest = std::min(smallest, distanceSq);
  };
  for (int32_t shape = 0; shape < shapes; ++shape) {
    CColCylinder cylinder;
    getPositionCylinder(shape, &cylinder);
    const float h = cylinder.height, r = cylinder.radius;
    const float cy = cylinder.base.y + h * 0.5f;
    if (heightRange.x != -1.0f && std::fabs(cy - start.y) > h * 0.5f + heightRange.x * 0.5f)
      continue;
    const float sx = start.x - cylinder.base.x, sz = start.z - cylinder.base.z;
    const float b = sx * d.x + sz * d.z;
    const float disc = r * r + b * b - (sx * sx + sz * sz);
    if (disc < 0.0f)
      continue;
    if (disc == 0.0f) {
      take(-b);
      continue;
    }
    const float root = std::sqrt(disc);
    take(-b + root);
    take(-b - root);
  }
  if (!counted)
    return false;
  if (farPoint != nullptr)
    *farPoint = along(start, d, std::sqrt(largest));
  if (nearPoint != nullptr)
    *nearPoint = along(start, d, std::sqrt(smallest));
  return true;
}

float CChrBase::getBodyReach(const CChrBase* target) const {
  const CChrBase* self = this;
  if (attachTargetBone.attached != 0)
    if (const CChrBase* carrier = attachTargetBone.linked.get())
      self = carrier;
  if (bodyKind(*self) == kBodyKindHuge)
    return kHugeBodyReach;
  if (target == nullptr)
    return self->getBodyReachAlong(groundDirectionOf(self->yaw));
  float4 d{};
  if (!horizontalDirection(self->position, target->position, &d))
    return 0.0f;
  CColCylinder targetBody;
  target->getPositionCylinder(0, &targetBody);
  float4 edge{};
  if (!self->intersectRayWithBody(self->position, d, nullptr, &edge, float4{targetBody.height, 0.0f, 0.0f, 0.0f}))
    edge = along(self->position, d, self->getFrontOffset());
  return horizontalDistance(self->position, edge);
}

float CChrBase::getBodyReachAlong(const float4& direction) const {
  float4 edge{};
  if (!intersectRayWithBody(position, direction, nullptr, &edge, float4{-1.0f, 0.0f, 0.0f, 0.0f}))
    edge = along(position, direction, getFrontOffset());
  return horizontalDistance(position, edge);
}

bool CChrBase::segmentReachesBody(const float4& from, const float4& to) const {
  float4 d{};
  if (!horizontalDirection(from, to, &d))
    return false;
  float4 nearPoint{};
  if (!intersectRayWithBody(from, d, &nearPoint, nullptr, float4{-1.0f, 0.0f, 0.0f, 0.0f}))
    return false;
  return !(horizontalDistance(from, to) < horizontalDistance(from, nearPoint));
}

float CChrBase::getWeightedDistanceSq(const CChrBase* other) const {
  if (other == nullptr)
    return 0.0f;
  float4 aim = other->position;
  other->getTargetPointPosition(&aim);
  const uint8_t category = other->setting != nullptr ? other->setting->moveCategory() : 0;
  const bool hovering = category >= kFlyingCategoryFirst && category <= kFlyingCategoryLast &&
                        other->hoverStatus.isActive() && other->hoverStatus.current.state != kHoverStateLanded;
  const float dx = aim.x - position.x, dz = aim.z - position.z;
  const float dy = (aim.y - position.y) * (hovering ? kHoverHeightWeight : 1.0f);
  return dx * dx + dy * dy + dz * dz;
}

float4* CChrBase::getGroundedReferencePoint(float4* out, bool snapToGround) const {
  float4 p = position;
  if (snapToGround) {
    float ground = 0.0f;
    if (physicsCastSphereDown(p, kGroundSnapRadius, getCollisionFilter(0), &ground) && ground < p.y &&
        p.y - ground < kGroundSnapRange)
      p.y = ground;
  }
  if (bodyKind(*this) == kBodyKindHuge)
    p = along(p, groundDirectionOf(yaw), kHugeBodyReferenceShift);
  *out = up(p, kReferenceLift);
  return out;
}

void CChrBase::placeBesideCharacter(const CChrBase* other, float angleOffset, const float4& offset, bool turnToOther,
                                    int32_t /*mode*/, uint8_t keepHigh, int32_t warpOptions) {
  other = throughCarrier(other);
  if (other == nullptr)
    return;
  const int32_t filter = getCollisionFilter(0);
  PhysicsHit hit;

  // 1. The reference point and yaw: the lock-on point while locked, else other's aim point.
  float4 reference = other->position;
  float referenceYaw = other->yaw;
  if (const CChrLockOnRecord* lockOn = lockedOnRecord()) {
    reference = lockOn->point;
    referenceYaw = lockOn->rotation.y;
  } else {
    other->getTargetPointPosition(&reference);
  }

  // 2. The candidate: beyond other's body edge at the angle, plus the turned offset.
  const float angle = wrapAnglePi(referenceYaw + angleOffset);
  const float4 d = groundDirectionOf(angle);
  float4 edge{};
  if (!other->intersectRayWithBody(reference, d, nullptr, &edge, float4{-1.0f, 0.0f, 0.0f, 0.0f}))
    edge = along(reference, d, other->getFrontOffset());
  const float4 firstCandidate = add(edge, rotateY(offset, angle));
  float4 candidate = firstCandidate;

  // 3. Other's centre (ahead of the position for large bodies) and the headroom above it.
  const float shift = centreShift(*other);
  float4 shiftOffset{0.0f, 0.0f, shift, 0.0f};
  const float4 centre = along(other->position, groundDirectionOf(other->yaw), shift);
  const float height = getCollisionHeight();
  const float radius = getCollisionRadius();
  const float4 base{centre.x, std::min(centre.y, other->groundHeight), centre.z, centre.w};
  PhysicsHit headroomHit;
  const bool headroom = !physicsCastSphere(kProbeRadius, up(base, height * 0.5f + 0.25f),
                                           up(base, height * 1.5f - 0.25f), filter, &headroomHit);

  // 4. The search.
  Surface side = Surface::None;
  float lift = height * 0.5f + 0.25f;
  bool needRoomCheck = true;
  for (int32_t pass = 0; pass < 2; ++pass) {
    candidate = firstCandidate;
    if (!headroom) {
      const float4 from{base.x, (base.y + headroomHit.point.y) * 0.5f, base.z, base.w};
      const float4 toward{candidate.x, from.y, candidate.z, candidate.w};
      PhysicsHit wall;
      if (physicsCastSphere(kWideProbeRadius, from, toward, filter, &wall)) {
        float4 castDirection{};
        horizontalDirection(from, toward, &castDirection);
        float4 spot = along(wall.point, castDirection, -kWideProbeRadius);
        float ground = 0.0f;
        if (physicsCastSphereDown(spot, kProbeRadius, filter, &ground))
          spot.y = ground;
        spot.y += lift;
        if (!physicsCastSphere(kProbeRadius, spot, up(spot, 2.0f * height - lift), filter, &hit)) {
          candidate = along(wall.point, castDirection, radius);
          needRoomCheck = false;
        }
      }
      break;
    }
    float4 stop{}, normal{};
    float4 sweepOffset = shiftOffset;
    if (other->castSphereFromOffset(&stop, candidate, &sweepOffset, radius, height, lift, 0.0f, &normal)) {
      float4 back{};
      horizontalDirection(stop, centre, &back);
      candidate = along(stop, back, radius * 0.5f);
      takeSurface(normal, stop, &candidate, &side);
      break;
    }
    float4 start = up(centre, kCastLift);
    const float4 end = up(candidate, kCastLift);
    if (!physicsCastSphere(kProbeRadius, start, end, filter, &hit))
      break;
    bool placed = false;
    for (int32_t retreat = 0; retreat < kRetreats && !placed; ++retreat) {
      const float4 toHit = vecSub(hit.point, start);
      const float distance = std::sqrt(toHit.x * toHit.x + toHit.y * toHit.y + toHit.z * toHit.z);
      if (distance >= kCastLift)
        start = along(start, float4{toHit.x / distance, toHit.y / distance, toHit.z / distance, 0.0f},
                      distance - kCastLift);
      PhysicsHit above;
      if (physicsCastSphere(kProbeRadius, start, up(start, kRetreatLift), filter, &above))
        start = along(above.point, above.normal, kCastLift);
      else
        start = up(start, kRetreatLift);
      if (!physicsCastSphere(kProbeRadius, start, end, filter, &hit)) {
        placed = true;
      } else {
        const float4 gap = vecSub(end, hit.point);
        if (gap.x * gap.x + gap.y * gap.y + gap.z * gap.z <= kRetreatEndSq) {
          candidate = hit.point;
          takeSurface(hit.normal, hit.point, &candidate, &side);
          placed = true;
        }
      }
    }
    if (placed || pass == 1)
      break;
    lift = height * 0.5f;
  }

  // Final room check: no room above the candidate pulls it back toward this character.
  if (needRoomCheck) {
    const float4 upper = up(candidate, 2.0f * height - lift);
    if (physicsCastSphere(kProbeRadius, up(candidate, lift), upper, filter, &hit)) {
      float4 stop{};
      if (castSphereTo(&stop, upper, radius, height, lift, 0.0f)) {
        float4 toSelf{};
        horizontalDirection(stop, position, &toSelf);
        const float4 pulled = along(stop, toSelf, radius);
        float4 toPulled{};
        const bool beyond = horizontalDirection(position, pulled, &toPulled) &&
                            toPulled.x * toSelf.x + toPulled.z * toSelf.z > 0.0f;
        if (!beyond)
          candidate = pulled;
      }
    }
  }

  // 5. Off the surface the search ended on.
  if (side == Surface::Floor)
    candidate = add(candidate, float4{0.0f, kSurfaceNudgeY, kSurfaceNudgeZ, 0.0f});
  else if (side == Surface::Ceiling)
    candidate = add(candidate, float4{0.0f, -kSurfaceNudgeY, kSurfaceNudgeZ, 0.0f});

  // 6. Onto the ground under anything within a step above the candidate.
  const float step = getStepHeight();
  if (physicsCastSphere(kGroundProbeRadius, candidate, up(candidate, step), filter, &hit)) {
    const float4 roof = hit.point;
    PhysicsHit ground;
    if (physicsCastSphere(kGroundProbeRadius, up(roof, -kGroundGap), up(roof, -kGroundGap - kGroundDrop), filter,
                          &ground)) {
      if (keepHigh != 0 || step > roof.y - kGroundGap - ground.point.y)
        candidate = ground.point;
      else
        candidate = up(roof, -(kGroundGap + step));
    } else {
      candidate = up(roof, -(step + kGroundGap));
    }
  }

  // 7. A stand-up skill action needs room to stand at the point.
  uint16_t skillNo = 0;
  if (getSkillNo(*this, &skillNo) != 0) {
    const SKILL_DATA* skill = findSkillData(skillNo);
    if (skill != nullptr && skill->u16(kSkillKindOffset) == kStandUpSkillKind &&
        skill->s16(kSkillRangeOffset) > kStandUpSkillRange && !hasStandUpSpace(candidate))
      return;
  }

  // 8. The warp, kept near other's height and pulled back where the way is blocked.
  requestWarpGrounded(candidate, kWarpFlags, centre.y, kWarpStepLimit, centre, warpOptions, keepHigh);
  if (keepHigh == 0)
    fallGraceTimer = 0.0f;

  // 9. Facing other.
  if (turnToOther) {
    uint8_t direction = kTurnDirectionNone;
    setTurnTarget(wrapAnglePi(std::atan2(centre.x - candidate.x, centre.z - candidate.z)), kPi, true, direction);
  }
}
