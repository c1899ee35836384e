#include "engine/physics/character_camera.h"

#include <algorithm>
#include <cmath>

#include "engine/physics/physics_objects.h"
#include "platform/physics/physics.h"

namespace Radad::PPhysics {

PResult PPhysicsCharacterCamera::update(const float* targetPosition, float timeStep) {
  if (m_world == nullptr || m_world->m_simulationWorld == 0) {
    return kResultMissing;
  }
  const float* d = m_referenceDirection;
  const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  const float scale = length > 0.0f ? m_distance / length : 0.0f;
  const float wanted[3] = {targetPosition[0] + d[0] * scale, targetPosition[1] + d[1] * scale + m_height,
                           targetPosition[2] + d[2] * scale};
  // Rays from the target to points spread a little around the wanted eye;
  // the nearest hit pulls the eye in.
  float fraction = 1.0f;
  for (uint32_t i = 0; i < kRayCount; ++i) {
    const float angle = 6.2831855f * static_cast<float>(i) / static_cast<float>(kRayCount);
    const float to[3] = {wanted[0] + 0.1f * std::cos(angle), wanted[1] + 0.1f * std::sin(angle), wanted[2]};
    float hit = 1.0f;
    if (Platform::Physics::backend().castRay(m_world->m_simulationWorld, targetPosition, to, &hit)) {
      fraction = std::min(fraction, std::clamp(hit, 0.0f, 1.0f));
    }
  }
  float eye[3];
  for (int i = 0; i < 3; ++i) {
    eye[i] = targetPosition[i] + (wanted[i] - targetPosition[i]) * fraction;
  }
  const float blend = m_placed ? std::clamp(timeStep * m_smoothing, 0.0f, 1.0f) : 1.0f;
  for (int i = 0; i < 3; ++i) {
    m_eyePosition[i] += (eye[i] - m_eyePosition[i]) * blend;
    m_lookAtPoint[i] = targetPosition[i];
  }
  m_placed = true;
  return kResultOk;
}

} // namespace Radad::PPhysics
