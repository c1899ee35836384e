// The engine's cameras: Radad::PCamera (view, projection and their product,
// clip planes, an optional world matrix placing it), Radad::PCameraProjection
// (adds the aspect ratio and virtual operations) and its perspective and
// orthographic kinds, as reflected classes with their stored fields.
#pragma once

#include <cstdint>

#include "engine/math/vector_types.h"
#include "engine/reflection/type.h"

namespace Radad {

class PClassDescriptor;
class PWorldMatrix;

namespace PRendering {
class PSkyBox;
}

class alignas(16) PCamera : public PBase {
public:
  PCamera();
  static PClassDescriptor& staticClassDescriptor();

  // World to view, packed like PWorldMatrix (the identity by default).
  alignas(16) float m_viewMatrix[3][4] = {{0.0f, 1.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 0.0f}};
  Matrix4 m_projectionMatrix;
  Matrix4 m_viewProjectionMatrix;
  PWorldMatrix* m_localToWorldMatrix = nullptr;  // not owned
  float m_nearPlane = 0.1f;
  float m_farPlane = 10000.0f;
  PRendering::PSkyBox* m_skyBox = nullptr;  // not owned
  float m_projectionJitter[2] = {0.0f, 0.0f};
  float m_previousProjectionJitter[2] = {0.0f, 0.0f};
  Matrix4 m_previousViewProjectionMatrix;
};

// A camera with an aspect ratio whose kinds build its projection. Never made
// alone: its descriptor is abstract.
class alignas(16) PCameraProjection : public PCamera {
public:
  virtual ~PCameraProjection() = default;
  static PClassDescriptor& staticClassDescriptor();

  float m_aspect = 1.0f;  // width over height
};

class alignas(16) PCameraPerspective : public PCameraProjection {
public:
  static PClassDescriptor& staticClassDescriptor();

  float m_FOV = 0.7853982f;  // vertical field of view, radians
};

class alignas(16) PCameraOrthographic : public PCameraProjection {
public:
  static PClassDescriptor& staticClassDescriptor();

  float m_height = 1.0f;  // half the height of the view volume
};

} // namespace Radad
