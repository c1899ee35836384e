#include "game/character/chr_shape_query.h"

#include <cmath>

#include "game/battle/atk_obj_base.h"
#include "game/battle/attach_table.h"
#include "game/battle/col_shapes.h"
#include "game/character/chr_base.h"
#include "game/character/chr_list.h"

namespace {

constexpr float kPi = 3.1415927f;
constexpr float kTwoPi = 6.2831855f;

// Into (-pi, pi].
float wrapAngle(float a) {
  float w = std::remainder(a, kTwoPi);
  if (w <= -kPi)
    w += kTwoPi;
  return w;
}

enum class Kind : uint8_t { kFan, kRing, kStadium };

// One shape placed in the horizontal plane with its height bounds.
struct PlacedShape {
  float cx = 0.0f, cy = 0.0f, cz = 0.0f;
  float heightAbove = kShapeNoBound, heightBelow = kShapeNoBound;
  // Fan: axis angle; stadium: forward (fx, fz) and right (rx, rz) directions.
  float axis = 0.0f;
  float fx = 0.0f, fz = 1.0f, rx = 1.0f, rz = 0.0f;
  float a = 0.0f; // fan radius, ring outer radius, stadium length
  float b = 0.0f; // fan half-angle, ring inner radius, stadium half-width

  bool heightPasses(float bottom, float height) const {
    if (heightAbove != kShapeNoBound && bottom > cy + heightAbove)
      return false;
    return !(heightBelow != kShapeNoBound && cy + heightBelow > bottom + height);
  }

  template <Kind K>
  bool contains(float x, float z, float r) const {
    const float dx = x - cx, dz = z - cz;
    if constexpr (K == Kind::kFan) {
      if (a != kShapeNoBound) {
        const float reach = r + a;
        if (!(reach * reach >= dx * dx + dz * dz))
          return false;
      }
      if (b == kShapeNoBound)
        return true;
      // The wrapped angle is at most pi: a wider half-angle takes every
      // direction that has one (not a NaN offset).
      if (b > kPi && dx == dx && dz == dz)
        return true;
      return std::fabs(wrapAngle(std::atan2(dx, dz) - axis)) < b;
    } else if constexpr (K == Kind::kRing) {
      const float d2 = dx * dx + dz * dz;
      // A candidate wider than the hole reaches the ring wherever it stands:
      // squaring a negative inner bound would push it out of the middle.
      const float outer = a + r, inner = b - r;
      return outer * outer >= d2 && (inner <= 0.0f || d2 >= inner * inner);
    } else {
      float forward = dx * fx + dz * fz;
      const float lateral = dx * rx + dz * rz;
      const float w = b + r;
      if (forward >= 0.0f && forward <= a)
        return std::fabs(lateral) <= w;
      if (forward > a)
        forward -= a;
      return w * w > lateral * lateral + forward * forward;
    }
  }
};

// t and the moved centre.
PlacedShape place(Kind kind, const float4& centre, float angle, float offset0, float offset1, float forward, float side,
                  float heightAbove, float heightBelow) {
  PlacedShape s;
  const float t = wrapAngle(angle + offset0 + offset1);
  const float sn = std::sin(t), cs = std::cos(t);
  s.fx = sn;
  s.fz = cs;
  s.rx = cs;
  s.rz = -sn;
  s.axis = t;
  s.cx = centre.x + forward * sn + (kind == Kind::kStadium ? side * cs : 0.0f);
  s.cz = centre.z + forward * cs - (kind == Kind::kStadium ? side * sn : 0.0f);
  s.cy = centre.y;
  s.heightAbove = heightAbove;
  s.heightBelow = heightBelow;
  return s;
}

// Closes the gaps of removed (nulled) entries: the kept ones keep their
// order, the freed tail becomes null with mask 0. The same as removing each
// entry as it is found, shifting the later ones down, in one pass.
int32_t compact(CAtkObjBase** chrs, int32_t count, uint32_t* masks) {
  int32_t kept = 0;
  for (int32_t i = 0; i < count; ++i) {
    if (chrs[i] == nullptr)
      continue;
    chrs[kept] = chrs[i];
    if (masks != nullptr)
      masks[kept] = masks[i];
    ++kept;
  }
  for (int32_t i = kept; i < count; ++i) {
    chrs[i] = nullptr;
    if (masks != nullptr)
      masks[i] = 0;
  }
  return kept;
}

template <Kind K>
int32_t queryPoints(const PlacedShape& s, CAtkObjBase** chrs, int32_t count, uint32_t* masks) {
  for (int32_t i = count - 1; i >= 0; --i) {
    const CAtkObjBase* obj = chrs[i];
    const bool inside = obj != nullptr && s.heightPasses(obj->getPosition().y, 0.0f) &&
                        s.template contains<K>(obj->getPosition().x, obj->getPosition().z, 0.0f);
    if (!inside)
      chrs[i] = nullptr;
  }
  return compact(chrs, count, masks);
}

template <Kind K, bool kByGroup>
int32_t queryCylinders(const PlacedShape& s, CAtkObjBase** chrs, int32_t count, uint32_t* masks,
                       const CAtkObjBase* attacker) {
  for (int32_t i = count - 1; i >= 0; --i) {
    const CAtkObjBase* obj = chrs[i];
    uint32_t passed = 0;
    if (obj != nullptr) {
      const uint32_t want = masks != nullptr ? masks[i] : 0xFFFFFFFFu;
      float extra = 0.0f;
      if (attacker != nullptr && attacker->hasExtraReach(obj, i, want))
        extra = attacker->getExtraReach();
      const CChrAttachPosture* posture = nullptr;
      int32_t n = 1;
      if (obj->isCharacter()) {
        const auto* chr = static_cast<const CChrBase*>(obj);
        const uint32_t records = chr->posture.recordCount();
        if (records > 0) {
          posture = &chr->posture;
          n = records < 32 ? static_cast<int32_t>(records) : 32;
        }
      }
      uint32_t groupsPassed = 0;
      for (int32_t p = 0; p < n; ++p) {
        uint32_t group = 1u << p;
        if constexpr (kByGroup) {
          group = posture != nullptr ? 1u << (posture->records()[p].hitGroup() & 31u) : 1u;
          if ((groupsPassed & group) != 0)
            continue;
        }
        if ((want & group) == 0)
          continue;
        CChrAttachPosture::CylinderShape c{};
        bool got = false;
        if (posture != nullptr) {
          got = posture->getCylinderShape(&c, static_cast<uint32_t>(p));
        } else {
          CColCylinder body;
          got = getBodyCylinder(obj, &body, 0);
          c = {body.base.x, body.base.y, body.base.z, body.radius, body.height};
        }
        if (!got || !s.heightPasses(c.y, c.height) || !s.template contains<K>(c.x, c.z, c.radius + extra))
          continue;
        passed |= 1u << p;
        groupsPassed |= group;
      }
    }
    if (passed == 0)
      chrs[i] = nullptr;
    else if (masks != nullptr)
      masks[i] = passed;
  }
  return compact(chrs, count, masks);
}

template <Kind K>
int32_t queryArray(const PlacedShape& s, CAtkObjBase** chrs, int32_t count, ChrShapeMode mode, uint32_t* masks,
                   const CAtkObjBase* attacker) {
  if (chrs == nullptr || count <= 0)
    return 0;
  switch (mode) {
  case ChrShapeMode::kCylinderGroups:
    return queryCylinders<K, true>(s, chrs, count, masks, attacker);
  case ChrShapeMode::kCylinderParts:
    return queryCylinders<K, false>(s, chrs, count, masks, attacker);
  default:
    return queryPoints<K>(s, chrs, count, masks);
  }
}

template <Kind K>
int32_t queryRecords(const PlacedShape& s, const ChrShapeRecord* records, int32_t count, uint8_t* bits,
                     int32_t byteLength) {
  if (records == nullptr)
    return 0;
  int32_t found = 0;
  for (int32_t i = 0; i < count; ++i) {
    uint8_t* byte = bits != nullptr && i / 8 < byteLength ? &bits[i / 8] : nullptr;
    const uint8_t bit = static_cast<uint8_t>(1u << (i % 8));
    if (byte != nullptr && (*byte & bit) != 0)
      continue;
    const ChrShapeRecord& r = records[i];
    const bool known = r.kind == 0 || r.kind == 1;
    const float4 p = known ? r.position : float4{};
    const float radius = r.kind == 1 ? r.radius : 0.0f;
    const float height = r.kind == 1 ? r.height : 0.0f;
    if (!s.heightPasses(p.y, height) || !s.template contains<K>(p.x, p.z, radius))
      continue;
    ++found;
    if (byte != nullptr)
      *byte = static_cast<uint8_t>(*byte | bit);
  }
  return found;
}

// Builders of the three shapes from their parameters; the fan's axis turns
// by the axis offset only in cylinder mode.
PlacedShape fanShape(const ChrShapeParams& p, bool turnAxis) {
  PlacedShape s = place(Kind::kFan, p.centre, p.angle, p.angleOffset0, p.angleOffset1, p.forwardOffset, 0.0f,
                        p.heightAbove, p.heightBelow);
  if (turnAxis)
    s.axis = wrapAngle(s.axis + p.axisOffset);
  s.a = p.radius;
  s.b = p.halfAngle;
  return s;
}

PlacedShape ringShape(const ChrShapeParams& p) {
  PlacedShape s = place(Kind::kRing, p.centre, p.angle, p.angleOffset0, p.angleOffset1, p.forwardOffset, 0.0f,
                        p.heightAbove, p.heightBelow);
  s.a = p.radius;
  s.b = p.innerRadius;
  return s;
}

PlacedShape stadiumShape(const ChrShapeParams& p) {
  PlacedShape s = place(Kind::kStadium, p.centre, p.angle, p.angleOffset0, p.angleOffset1, p.forwardOffset,
                        p.sideOffset, p.heightAbove, p.heightBelow);
  s.a = p.length;
  s.b = p.halfWidth;
  return s;
}

// The placement every shape shares: centre, facing with its two offsets,
// height bounds and the forward offset.
ChrShapeParams shapeParams(const float4& centre, float angle, float angleOffset0, float angleOffset1,
                           float heightAbove, float heightBelow, float forwardOffset) {
  ChrShapeParams p;
  p.centre = centre;
  p.angle = angle;
  p.angleOffset0 = angleOffset0;
  p.angleOffset1 = angleOffset1;
  p.heightAbove = heightAbove;
  p.heightBelow = heightBelow;
  p.forwardOffset = forwardOffset;
  return p;
}
} // namespace

int32_t queryChrsInFan(CAtkObjBase** chrs, int32_t count, const float4& centre, float angle, float radius,
                       float halfAngle, float angleOffset0, float heightAbove, float heightBelow, float forwardOffset,
                       float angleOffset1, float axisOffset, ChrShapeMode mode, uint32_t* masks,
                       const CAtkObjBase* attacker) {
  ChrShapeParams p = shapeParams(centre, angle, angleOffset0, angleOffset1, heightAbove, heightBelow, forwardOffset);
  p.axisOffset = axisOffset;
  p.radius = radius;
  p.halfAngle = halfAngle;
  return queryArray<Kind::kFan>(fanShape(p, mode != ChrShapeMode::kPoints), chrs, count, mode, masks, attacker);
}

int32_t queryChrsInRing(CAtkObjBase** chrs, int32_t count, const float4& centre, float angle, float outerRadius,
                        float innerRadius, float forwardOffset, float angleOffset0, float angleOffset1,
                        float heightAbove, float heightBelow, ChrShapeMode mode, uint32_t* masks,
                        const CAtkObjBase* attacker) {
  ChrShapeParams p = shapeParams(centre, angle, angleOffset0, angleOffset1, heightAbove, heightBelow, forwardOffset);
  p.radius = outerRadius;
  p.innerRadius = innerRadius;
  return queryArray<Kind::kRing>(ringShape(p), chrs, count, mode, masks, attacker);
}

int32_t queryChrsInStadium(CAtkObjBase** chrs, int32_t count, const float4& centre, float angle, float length,
                           float halfWidth, float angleOffset0, float sideOffset, float forwardOffset,
                           float angleOffset1, float heightAbove, float heightBelow, ChrShapeMode mode, uint32_t* masks,
                           const CAtkObjBase* attacker) {
  ChrShapeParams p = shapeParams(centre, angle, angleOffset0, angleOffset1, heightAbove, heightBelow, forwardOffset);
  p.sideOffset = sideOffset;
  p.length = length;
  p.halfWidth = halfWidth;
  return queryArray<Kind::kStadium>(stadiumShape(p), chrs, count, mode, masks, attacker);
}

int32_t queryChrsInSight(const CChrBase& viewer, CAtkObjBase** chrs, int32_t count, float radius, float halfAngle,
                         float heightAbove, float heightBelow) {
  return queryChrsInFan(chrs, count, viewer.position, viewer.yaw, radius, halfAngle, 0.0f, heightAbove, heightBelow,
                        0.0f, 0.0f, 0.0f, ChrShapeMode::kPoints, nullptr, nullptr);
}

int32_t queryRecordsInFan(const ChrShapeRecord* records, int32_t count, const ChrShapeParams& shape, uint8_t* bits,
                          int32_t byteLength) {
  return queryRecords<Kind::kFan>(fanShape(shape, false), records, count, bits, byteLength);
}

int32_t queryRecordsInRing(const ChrShapeRecord* records, int32_t count, const ChrShapeParams& shape, uint8_t* bits,
                           int32_t byteLength) {
  return queryRecords<Kind::kRing>(ringShape(shape), records, count, bits, byteLength);
}

int32_t queryRecordsInStadium(const ChrShapeRecord* records, int32_t count, const ChrShapeParams& shape, uint8_t* bits,
                              int32_t byteLength) {
  return queryRecords<Kind::kStadium>(stadiumShape(shape), records, count, bits, byteLength);
}
