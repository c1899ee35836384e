// Radad::PPhysics::PPhysicsCharacterCamera: the collision-aware follow camera.
// Each update places the eye behind the target along the reference direction,
// probes the physics world with rays from the target towards that place so
// the eye stays in front of what they hit, and smooths the eye's movement
// over time. Camera controllers embed one. Main thread only.
#pragma once

#include <cstdint>

#include "engine/core/result.h"

namespace Radad::PPhysics {

class PPhysicsWorld;

class alignas(16) PPhysicsCharacterCamera {
public:
  // 21 without a physics world with a simulation world (the outputs stay);
  // otherwise writes m_eyePosition and m_lookAtPoint for the target position
  // (x, y, z) and the time step: 0.
  PResult update(const float* targetPosition, float timeStep);

  static constexpr uint32_t kRayCount = 20;

  alignas(16) float m_referenceDirection[4] = {0.0f, 0.0f, 1.0f, 0.0f};  // the eye sits behind the target along it
  alignas(16) float m_eyePosition[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  alignas(16) float m_lookAtPoint[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  PPhysicsWorld* m_world = nullptr;  // not owned
  float m_distance = 4.0f;           // from the target to the eye
  float m_height = 1.5f;             // the eye above the target
  float m_smoothing = 8.0f;          // per second; the eye snaps on the first update
  bool m_placed = false;             // an eye position has been written
};

} // namespace Radad::PPhysics
