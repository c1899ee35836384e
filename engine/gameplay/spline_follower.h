// Radad::PGameplay::PSplineFollowerComponent: moves its entity along a spline
// at a constant speed. Its only behaviour is the per-frame step the world
// update runs for every follower, which places the entity's first scene node
// on the spline. Main thread only.
#pragma once

#include <cstdint>

#include "engine/scene/entity.h"

namespace Radad::PGameplay {

class PSpline;

class PSplineFollowerComponent : public PComponent {
public:
  PSplineFollowerComponent() { m_componentType = &staticClassDescriptor(); }

  // Adds timeStep x m_speed to the distance travelled (never wrapped here:
  // every spline lookup takes it modulo the spline's length), then writes
  // the spline's frame at that distance into the local matrix of the first
  // scene node of the entity's PInstancesComponent, when there is one.
  // Nothing without a spline or with m_autoUpdate false.
  void update(float timeStep);

  static PClassDescriptor& staticClassDescriptor();

  PSpline* m_spline = nullptr;
  float m_speed = 1.0f;
  float m_distanceTravelled = 0.0f;
  float m_offset = 0.0f;  // stored for data and scripts; the step does not read it
  bool m_autoUpdate = true;
};

} // namespace Radad::PGameplay
