// Character lists of the hit path: filtering a range of characters, the range
// of a sorted array with one side flag, side comparisons, and the shape tests
// that narrow candidates to those with parts inside a box, a fan or a ring.
//
// The shape tests are XZ tests against each part's vertical cylinder (the
// attach posture's cylinder of the part, or the body cylinder for a character
// without posture, or the collision cylinder of another object) with a height
// band: a part counts when its circle touches the shape and its height range
// overlaps [y + bottom, y + top] of the shape's origin. They keep the
// candidates' order and narrow each candidate's part mask in place.
//
// Everything here reads characters without locks, from the phase jobs.
#pragma once

#include <cmath>
#include <cstdint>
#include <utility>

#include "system/math/vec_math.h"

class CAtkObjBase;
class CChrBase;

// The characters of range[0..count) that pass the flag test (flagValue -1:
// any; 0 or 1: key flag bit 6 equals it) and hold every condition of the
// list; with sideFilter, only those on the other side than the attacker. At
// most maximum, in range order, written to out. Answers the count.
int32_t filterChrList(CChrBase* const* range, int32_t count, int32_t flagValue, const CChrBase* attacker,
                      CAtkObjBase** out, int32_t maximum, const int32_t* conditionIds, int32_t conditionCount,
                      bool sideFilter);
// In an array sorted by key flag bit 6 (clear first), the index range
// [first, second) of the characters whose bit equals flag.
std::pair<int32_t, int32_t> equalRangeChrsByFlag(CChrBase* const* sorted, int32_t count, bool flag);
// 1 when the two report the same side, else 2 (also when either is null).
int32_t compareChrSides(const CChrBase* a, const CChrBase* b);

// The cylinder of part `part` of an object: posture cylinder, else body
// cylinder at its position; false when it has none.
struct CColCylinder;
bool getBodyCylinder(const CAtkObjBase* object, CColCylinder* out, int32_t part);

// Box: length along the facing (yaw + yawOffset), width across it, its near
// edge forwardOffset ahead of the origin and sideOffset to the right.
int32_t hitTestBox(CAtkObjBase** candidates, int32_t count, const float4& position, float yaw, float length,
                   float width, float yawOffset, float sideOffset, float forwardOffset, int32_t reserved, float top,
                   float bottom, uint32_t* partMasks, const CAtkObjBase* attacker);
// The opening of a fan: whether a circle of radius r centred (dx, dz) from
// the fan's centre reaches into the opening (full angle openingAngle about
// the facing yaw). A circle over the centre always does; otherwise the
// direction's angle from the facing is compared with half the opening plus
// the angle the circle spans, asin(r / d).
bool fanOpeningContainsPlain(float dx, float dz, float r, float facing, float openingAngle);

// The same test for one facing and opening with no angle per circle: the
// cosine of the direction's angle (a dot product with the facing) is compared
// with the cosine of the limit, built from the cosine and sine of half the
// opening taken once. Where the two cosines lie within a margin that covers
// the rounding of both forms, and for inputs outside the usual ranges
// (non-finite, a facing beyond +-10^4, a negative opening or radius, tiny or
// huge distances), it answers with the plain form, so the answers are the
// plain form's.
class CFanOpening {
public:
  CFanOpening(float facing, float openingAngle);
  bool contains(float dx, float dz, float r) const {
    // A whole opening takes every finite direction: the plain form's angle
    // from the facing is at most float pi, its limit at least that.
    if (m_mode == kWhole && r >= 0.0f && std::isfinite(dx) && std::isfinite(dz))
      return true;
    return containsByCosine(dx, dz, r);
  }

private:
  bool containsByCosine(float dx, float dz, float r) const;

  enum Mode : uint8_t { kCosine, kWhole, kPlain };
  float m_facing, m_opening;
  float m_fx = 0.0f, m_fz = 1.0f;      // facing direction (sin, cos)
  float m_cosHalf = 1.0f, m_sinHalf = 0.0f;
  float m_margin = 0.0f;
  Mode m_mode = kPlain;
};

// Fan: radius and full opening angle (radians) about a centre placed
// centreDistance away in direction yaw + centreYaw, facing yaw + yawOffset.
int32_t hitTestFan(CAtkObjBase** candidates, int32_t count, const float4& position, float yaw, float radius,
                   float openingAngle, int32_t reserved, float top, float bottom, float centreDistance,
                   float centreYaw, float yawOffset, bool flag, uint32_t* partMasks, const CAtkObjBase* attacker);
// Ring: between innerRadius and outerRadius of the same kind of centre.
int32_t hitTestRing(CAtkObjBase** candidates, int32_t count, const float4& position, float yaw, float outerRadius,
                    float innerRadius, float centreDistance, float centreYaw, int32_t reserved, float top,
                    float bottom, uint32_t* partMasks, const CAtkObjBase* attacker);
