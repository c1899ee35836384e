// Shape queries: keep, in place, the characters (or shape records) inside a
// fan, a ring or a stadium in the horizontal plane, bounded in height.
//
// Every query turns its facing angle by up to two angle offsets and wraps
// the sum into (-pi, pi] to get the shape angle t (angles are measured from
// +Z towards +X). The shape's centre moves forward along t (fan, ring), or
// sideways and forward in the frame turned to t (stadium). A height bound of
// kShapeNoBound (the largest float) disables that bound; so does a fan radius
// or half-angle of kShapeNoBound for its own test.
//
// Point form: each character is its position, of zero radius and height.
// Cylinder forms: each of its hit cylinders (at most 32; the body cylinder,
// group 0, for a character without a posture), filtered by its mask entry
// (ChrShapeMode); a kept character's mask entry becomes the bit set of its
// passing cylinder indices. An attacker whose per-target test accepts a
// target adds its extra reach to that target's cylinder radii.
//
// Bounds: the fan's radius inclusive and its angle strict; the ring's both
// radii inclusive (a candidate wider than the hole passes the inner bound);
// the stadium's straight edges inclusive and its round ends strict.
//
// Removed characters shift the later entries (and mask entries) down; freed
// entries at the end become null (mask 0). The answer is the new count.
// Queries read characters without locks, from the character phases.
#pragma once

#include <cstdint>

#include "system/math/vec_math.h"

class CAtkObjBase;
class CChrBase;

constexpr float kShapeNoBound = 3.4028235e38f;

// What the array queries test of each character. Group masks: an entry's
// bit g lets cylinders of group g be tested and only the first passing
// cylinder of each group counts. Part masks (the hit path's): bit n lets
// cylinder n be tested and every passing cylinder counts; the hit path
// itself hits a group once, at its nearer part. Without a mask array every
// group or part is tested.
enum class ChrShapeMode : uint8_t { kPoints = 0, kCylinderGroups = 1, kCylinderParts = 2 };

int32_t queryChrsInFan(CAtkObjBase** chrs, int32_t count, const float4& centre, float angle, float radius,
                       float halfAngle, float angleOffset0, float heightAbove, float heightBelow, float forwardOffset,
                       float angleOffset1, float axisOffset, ChrShapeMode mode, uint32_t* masks,
                       const CAtkObjBase* attacker);
int32_t queryChrsInRing(CAtkObjBase** chrs, int32_t count, const float4& centre, float angle, float outerRadius,
                        float innerRadius, float forwardOffset, float angleOffset0, float angleOffset1,
                        float heightAbove, float heightBelow, ChrShapeMode mode, uint32_t* masks,
                        const CAtkObjBase* attacker);
// The stadium runs `length` forward from its moved centre along t, with
// round ends of radius halfWidth.
int32_t queryChrsInStadium(CAtkObjBase** chrs, int32_t count, const float4& centre, float angle, float length,
                           float halfWidth, float angleOffset0, float sideOffset, float forwardOffset,
                           float angleOffset1, float heightAbove, float heightBelow, ChrShapeMode mode, uint32_t* masks,
                           const CAtkObjBase* attacker);
// A point-form fan around a viewer: its position and facing.
int32_t queryChrsInSight(const CChrBase& viewer, CAtkObjBase** chrs, int32_t count, float radius, float halfAngle,
                         float heightAbove, float heightBelow);

// A shape record: kind 0 a point, 1 a cylinder (radius and height used), any
// other kind a point at the origin.
struct ChrShapeRecord {
  uint8_t kind = 0;
  float4 position{};
  float radius = 0.0f;
  float height = 0.0f;
};

// The shape of a record query: the same parameters the array queries take.
struct ChrShapeParams {
  float4 centre{};
  float angle = 0.0f;
  float angleOffset0 = 0.0f;
  float angleOffset1 = 0.0f;
  float heightAbove = kShapeNoBound;
  float heightBelow = kShapeNoBound;
  float forwardOffset = 0.0f;
  float sideOffset = 0.0f;         // stadium
  float axisOffset = 0.0f;         // fan, cylinder mode only (records never use it)
  float radius = kShapeNoBound;    // fan radius, ring outer radius
  float halfAngle = kShapeNoBound; // fan
  float innerRadius = 0.0f;        // ring
  float length = 0.0f;             // stadium
  float halfWidth = 0.0f;          // stadium
};

// Walk the records in order, skipping those whose bit (bit i % 8 of byte
// i / 8, when that byte lies in the buffer) is already set; each record
// inside sets its bit. Answers the number of records found inside.
int32_t queryRecordsInFan(const ChrShapeRecord* records, int32_t count, const ChrShapeParams& shape, uint8_t* bits,
                          int32_t byteLength);
int32_t queryRecordsInRing(const ChrShapeRecord* records, int32_t count, const ChrShapeParams& shape, uint8_t* bits,
                           int32_t byteLength);
int32_t queryRecordsInStadium(const ChrShapeRecord* records, int32_t count, const ChrShapeParams& shape, uint8_t* bits,
                              int32_t byteLength);
