#include "engine/gameplay/spline.h"

#include "engine/reflection/class_templates.h"
#include "engine/scene/world_matrix.h"

namespace Radad::PGameplay {

uint32_t PSpline::getSegmentCount() const { return 0; }
float PSpline::lengthOfSegment(uint32_t) const { return 0.0f; }
float PSpline::approxLength() const { return 0.0f; }
Vector3 PSpline::getControlPoint(int32_t) const { return {}; }
Vector3 PSpline::evaluateSegment(int32_t, float) const { return {}; }
Vector3 PSpline::getSegmentDirection(int32_t, float) const { return {}; }
Quat PSpline::getSegmentRotation(int32_t, float) const { return {}; }
void PSpline::rebuildDistanceTable() {}
Vector3 PSpline::getPointAtDistance(float) const { return {}; }
Vector3 PSpline::getTangentAtDistance(float) const { return {}; }
Matrix3 PSpline::getRotationAtDistance(float) const { return {}; }
Matrix3 PSpline::getWorldRotationAtDistance(float) const { return {}; }
void PSpline::getSplinePoint(float, Matrix4&) const {}
void PSpline::getSplinePointAndRotation(float, Matrix4&, bool) const {}
PResult PSpline::copyControlPoints(const PArray<Vector3>& source) {
  m_controlPoints = source;
  return kResultOk;
}
PResult PSpline::copyForClone(const PSpline&) { return kResultOk; }
void PSpline::afterLoad(PCluster&) {}

namespace {
void registerSpline(PClassDescriptor&) {}
} // namespace

PClassDescriptor& PSpline::staticClassDescriptor() {
  static PClassDescriptorConcrete<PSpline> descriptor("PSpline", registerSpline);
  return descriptor;
}

} // namespace Radad::PGameplay
