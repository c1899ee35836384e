#include "game/character/chr_list.h"

#include <algorithm>
#include <cmath>

#include "game/battle/atk_obj_base.h"
#include "game/battle/col_shapes.h"
#include "game/character/chr_base.h"

int32_t filterChrList(CChrBase* const* range, int32_t count, int32_t flagValue, const CChrBase* attacker,
                      CAtkObjBase** out, int32_t maximum, const int32_t* conditionIds, int32_t conditionCount,
                      bool sideFilter) {
  if (range == nullptr || out == nullptr)
    return 0;
  int32_t n = 0;
  for (int32_t i = 0; i < count && n < maximum; ++i) {
    CChrBase* chr = range[i];
    if (chr == nullptr)
      continue;
    if (flagValue >= 0 && chr->isKeyFlagSet() != (flagValue != 0))
      continue;
    bool all = true;
    for (int32_t c = 0; c < conditionCount && all; ++c)
      all = chr->hasCondition(conditionIds[c]);
    if (!all)
      continue;
    if (sideFilter && attacker != nullptr && compareChrSides(chr, attacker) == 1)
      continue;
    out[n++] = chr;
  }
  return n;
}

std::pair<int32_t, int32_t> equalRangeChrsByFlag(CChrBase* const* sorted, int32_t count, bool flag) {
  if (sorted == nullptr || count <= 0)
    return {0, 0};
  const auto key = [](const CChrBase* c) { return c != nullptr && c->isKeyFlagSet() ? 1 : 0; };
  const int32_t want = flag ? 1 : 0;
  const auto lower = std::partition_point(sorted, sorted + count, [&](const CChrBase* c) { return key(c) < want; });
  const auto upper = std::partition_point(lower, sorted + count, [&](const CChrBase* c) { return key(c) <= want; });
  return {static_cast<int32_t>(lower - sorted), static_cast<int32_t>(upper - sorted)};
}

int32_t compareChrSides(const CChrBase* a, const CChrBase* b) {
  return a != nullptr && b != nullptr && a->getSide() == b->getSide() ? 1 : 2;
}

bool getBodyCylinder(const CAtkObjBase* object, CColCylinder* out, int32_t part) {
  if (object == nullptr || out == nullptr || part < 0)
    return false;
  if (object->isCharacter()) {
    const auto* chr = static_cast<const CChrBase*>(object);
    if (chr->posture.recordCount() > 0)
      return chr->posture.getCylinder(out, static_cast<uint32_t>(part));
    if (part != 0 || !chr->collisionCylinder.valid)
      return false;
    *out = chr->collisionCylinder;
    out->base = chr->position;
    return true;
  }
  const CColCylinder* c = object->getCollisionCylinder();
  if (part != 0 || c == nullptr || !c->valid)
    return false;
  *out = *c;
  return true;
}

namespace {
// The part cylinders of one object as getBodyCylinder gives them, with the
// object's kind looked at once: a character's posture when it has records,
// else the single body or collision cylinder.
struct PartCylinders {
  const CAtkObjBase* object;
  const CChrAttachPosture* posture = nullptr;
  int32_t count = 1;

  explicit PartCylinders(const CAtkObjBase* o) : object(o) {
    if (o != nullptr && o->isCharacter()) {
      const auto* chr = static_cast<const CChrBase*>(o);
      const uint32_t n = chr->posture.recordCount();
      if (n > 0) {
        posture = &chr->posture;
        count = n < 32 ? static_cast<int32_t>(n) : 32;
      }
    }
  }
  bool get(CColCylinder* out, int32_t part) const {
    return posture != nullptr ? posture->getCylinder(out, static_cast<uint32_t>(part))
                              : getBodyCylinder(object, out, part);
  }
};

// Local frame of a shape: origin and facing (yaw measured from +Z toward +X).
struct Frame {
  float ox, oz;
  float fx, fz; // forward
  float rx, rz; // right
};

Frame frameAt(float ox, float oz, float angle) {
  const float s = std::sin(angle), c = std::cos(angle);
  return Frame{ox, oz, s, c, c, -s};
}

bool inBand(const CColCylinder& c, float originY, float top, float bottom) {
  const float lo = originY + std::min(top, bottom), hi = originY + std::max(top, bottom);
  return c.base.y <= hi && c.base.y + c.height >= lo;
}

// Narrows each candidate's mask to the parts the test accepts; keeps order.
template <class Test>
int32_t narrow(CAtkObjBase** candidates, int32_t count, uint32_t* partMasks, const float4& position, float top,
               float bottom, const Test& test) {
  if (candidates == nullptr || partMasks == nullptr)
    return 0;
  int32_t kept = 0;
  for (int32_t i = 0; i < count; ++i) {
    CAtkObjBase* obj = candidates[i];
    const uint32_t mask = partMasks[i];
    uint32_t inside = 0;
    const PartCylinders parts(obj);
    for (int32_t p = 0; p < parts.count; ++p) {
      if ((mask >> p & 1u) == 0)
        continue;
      CColCylinder c;
      if (!parts.get(&c, p) || !inBand(c, position.y, top, bottom))
        continue;
      if (test(c.base.x, c.base.z, c.radius))
        inside |= 1u << p;
    }
    if (inside != 0) {
      candidates[kept] = obj;
      partMasks[kept] = inside;
      ++kept;
    }
  }
  return kept;
}

} // namespace

bool fanOpeningContainsPlain(float dx, float dz, float r, float facing, float openingAngle) {
  const float d = std::sqrt(dx * dx + dz * dz);
  if (d <= r)
    return true;
  const float dir = std::atan2(dx, dz);
  float diff = std::fabs(std::remainder(dir - facing, 6.2831855f));
  const float widen = std::asin(std::min(1.0f, r / d));
  return diff <= openingAngle * 0.5f + widen;
}

// Why the margin holds: the plain form's angles are off the exact ones by a
// few float steps (atan2, the subtraction and the 2 pi remainder, asin, the
// sum), about 1.5e-6 plus 1e-7 per radian of facing; the cosines here are off
// by about 1e-6 plus 6e-8 / cos(asin(r / d)) (the square root near r = d).
// A cosine moves no faster than its angle, so a cosine difference beyond the
// sum of both settles the plain comparison. The margin is ten times that.
CFanOpening::CFanOpening(float facing, float openingAngle) : m_facing(facing), m_opening(openingAngle) {
  const float half = openingAngle * 0.5f;
  constexpr float kPi = 3.14159274f;  // float pi, above pi: the largest remainder's size
  if (!(std::fabs(facing) <= 1.0e4f) || !(half >= 0.0f))
    return;  // plain
  m_fx = std::sin(facing);
  m_fz = std::cos(facing);
  m_cosHalf = std::cos(half);
  m_sinHalf = std::sin(half);
  m_margin = 3.0e-5f + 1.0e-6f * std::fabs(facing);
  // Half an opening of float pi or more takes every direction.
  m_mode = half >= kPi ? kWhole : kCosine;
}

bool CFanOpening::containsByCosine(float dx, float dz, float r) const {
  // The same distance as the plain form, so the circle-over-centre answer
  // is the same.
  const float d = std::sqrt(dx * dx + dz * dz);
  if (d <= r)
    return true;
  if (m_mode == kPlain || !(d >= 1.0e-15f && d <= 1.0e15f) || !(r >= 0.0f))
    return fanOpeningContainsPlain(dx, dz, r, m_facing, m_opening);
  if (m_mode == kWhole)
    return true;
  const float sinWiden = r / d;  // below 1 up to rounding: d > r
  const float cosWiden = std::sqrt(std::max(0.0f, 1.0f - sinWiden * sinWiden));
  const float margin = m_margin + 1.0e-6f / cosWiden;  // infinite at cosWiden 0: plain
  // The limit angle, half opening + widen, in 0 .. 3 pi / 2.
  const float cosLimit = m_cosHalf * cosWiden - m_sinHalf * sinWiden;
  if (cosLimit < 0.5f) {
    // Past pi the cosine turns back: the sine tells which side of pi it is.
    const float sinLimit = m_sinHalf * cosWiden + m_cosHalf * sinWiden;
    if (sinLimit < -margin)
      return true;  // the limit passes pi: every direction lies within
    if (!(sinLimit > margin))
      return fanOpeningContainsPlain(dx, dz, r, m_facing, m_opening);
  }
  const float cosAngle = (dx * m_fx + dz * m_fz) / d;
  if (cosAngle >= cosLimit + margin)
    return true;
  if (cosAngle <= cosLimit - margin)
    return false;
  return fanOpeningContainsPlain(dx, dz, r, m_facing, m_opening);
}

int32_t hitTestBox(CAtkObjBase** candidates, int32_t count, const float4& position, float yaw, float length,
                   float width, float yawOffset, float sideOffset, float forwardOffset, int32_t, float top,
                   float bottom, uint32_t* partMasks, const CAtkObjBase*) {
  const Frame f = frameAt(position.x, position.z, yaw + yawOffset);
  const float halfWidth = std::fabs(width) * 0.5f;
  return narrow(candidates, count, partMasks, position, top, bottom, [&](float x, float z, float r) {
    const float dx = x - f.ox, dz = z - f.oz;
    const float along = dx * f.fx + dz * f.fz - forwardOffset;
    const float across = dx * f.rx + dz * f.rz - sideOffset;
    const float ca = std::clamp(along, 0.0f, std::fabs(length));
    const float cs = std::clamp(across, -halfWidth, halfWidth);
    const float ea = along - ca, es = across - cs;
    return ea * ea + es * es <= r * r;
  });
}

int32_t hitTestFan(CAtkObjBase** candidates, int32_t count, const float4& position, float yaw, float radius,
                   float openingAngle, int32_t, float top, float bottom, float centreDistance, float centreYaw,
                   float yawOffset, bool, uint32_t* partMasks, const CAtkObjBase*) {
  const float cx = position.x + centreDistance * std::sin(yaw + centreYaw);
  const float cz = position.z + centreDistance * std::cos(yaw + centreYaw);
  const CFanOpening opening(yaw + yawOffset, openingAngle);
  return narrow(candidates, count, partMasks, position, top, bottom, [&](float x, float z, float r) {
    const float dx = x - cx, dz = z - cz;
    const float reach = radius + r;
    return dx * dx + dz * dz <= reach * reach && opening.contains(dx, dz, r);
  });
}

int32_t hitTestRing(CAtkObjBase** candidates, int32_t count, const float4& position, float yaw, float outerRadius,
                    float innerRadius, float centreDistance, float centreYaw, int32_t, float top, float bottom,
                    uint32_t* partMasks, const CAtkObjBase*) {
  const float cx = position.x + centreDistance * std::sin(yaw + centreYaw);
  const float cz = position.z + centreDistance * std::cos(yaw + centreYaw);
  return narrow(candidates, count, partMasks, position, top, bottom, [&](float x, float z, float r) {
    const float d = std::sqrt((x - cx) * (x - cx) + (z - cz) * (z - cz));
    return d - r <= outerRadius && d + r >= innerRadius;
  });
}
