// Radad::PGameplay::PSpline: a path through control points, each with an
// orientation (Euler angles in degrees), queried by distance from its start.
// Segments are cubic Hermite curves whose tangents come from the neighbouring
// points; the path's ends mirror their neighbours, a looped path wraps.
//
// After loading (and after any edit of the points) rebuildDistanceTable
// measures the path once and keeps samples spaced evenly by distance; every
// distance lookup reads two samples and evaluates two segments. Lookups take
// the distance modulo the measured length and transform their results by
// m_localToWorldMatrix (a null matrix is the identity).
//
// Splines live in clusters; loader, clone sets and gameplay fill them on the
// main thread. No locks.
#pragma once

#include <cstdint>

#include "engine/container/array.h"
#include "engine/core/result.h"
#include "engine/math/vector_types.h"
#include "engine/reflection/type.h"

namespace Radad {
class PClassDescriptor;
class PCluster;
class PWorldMatrix;
} // namespace Radad

namespace Radad::PGameplay {

// One entry of the distance table.
struct PSplineDistanceSample {
  uint32_t segment = 0;
  float t = 0.0f;
  float chordLength = 0.0f;     // straight-line distance from the previous sample
  float rotation[4] = {1.0f, 1.0f, 1.0f, 1.0f}; // quaternion x, y, z, w
};
static_assert(sizeof(PSplineDistanceSample) == 28);

class PSpline : public PBase {
public:
  PSpline() = default;
  virtual ~PSpline() = default;

  static PClassDescriptor& staticClassDescriptor();

  uint32_t getControlPointCount() const { return m_controlPoints.count(); }
  // 0 below two points, the point count for a loop, else one less.
  uint32_t getSegmentCount() const;
  bool getIsLooped() const { return m_isLoop; }
  // Polyline length through the segment at t = 0, 1/3, 2/3, 1; 0 below two points.
  float lengthOfSegment(uint32_t segment) const;
  // Sum of lengthOfSegment over all segments.
  float approxLength() const;
  // The length measured by the last table rebuild.
  float getLength() const { return m_length; }
  PWorldMatrix* getLocalToWorldMatrix() const { return m_localToWorldMatrix; }

  // Control point i with the neighbour rules (wrap for a loop, mirrored ends otherwise).
  Vector3 getControlPoint(int32_t index) const;
  // Local-space point on segment i at parameter t.
  Vector3 evaluateSegment(int32_t segment, float t) const;
  // Unit direction of the segment at t (the zero vector where the curve stands still).
  Vector3 getSegmentDirection(int32_t segment, float t) const;
  // Orientation quaternion (x, y, z, w) of the segment at t.
  Quat getSegmentRotation(int32_t segment, float t) const;

  // Measures the path and refills the distance table.
  void rebuildDistanceTable();
  // World-space point, direction and rotation at a distance.
  Vector3 getPointAtDistance(float distance) const;
  Vector3 getTangentAtDistance(float distance) const;
  // Local rotation as three columns (X, Y, Z axes).
  Matrix3 getRotationAtDistance(float distance) const;
  // The same with each axis transformed by m_localToWorldMatrix.
  Matrix3 getWorldRotationAtDistance(float distance) const;
  // Writes the point at the distance into the translation of a 4x4 matrix
  // given as four rows X, Y, Z, T (the rest unchanged).
  void getSplinePoint(float distance, Matrix4& matrix) const;
  // Writes a whole frame at the distance (axes with w 0, point with w 1).
  void getSplinePointAndRotation(float distance, Matrix4& matrix, bool keepUpright) const;

  // Resizes m_controlPoints to the source's count and copies the points
  // (13 when storage cannot be allocated; the spline is unchanged then).
  PResult copyControlPoints(const PArray<Vector3>& source);
  // Copies every member of the source but m_localToWorldMatrix, then rebuilds
  // the distance table for the copied points: what a cloned spline needs to
  // answer its queries. 13 when storage cannot be allocated.
  PResult copyForClone(const PSpline& source);

  // Rebuilds the table of every spline of a loaded cluster.
  static void afterLoad(PCluster& cluster);

  PArray<Vector3> m_controlPoints;
  PArray<Vector3> m_eulers;
  PWorldMatrix* m_localToWorldMatrix = nullptr;
  bool m_isLoop = false;
  float m_tension = 0.0f;
  float m_length = 0.0f;
  float m_sampleSpacing = 0.1f;
  PArray<PSplineDistanceSample> m_distanceTable;
};

} // namespace Radad::PGameplay
