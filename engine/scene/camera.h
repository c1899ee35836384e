// The engine's cameras: Radad::PCamera (view, projection and their product,
// clip planes, an optional world matrix placing it), Radad::PCameraProjection
// (adds the aspect ratio and virtual operations) and its perspective and
// orthographic kinds, as reflected classes. Each projection camera keeps its
// projection matrix up to date through updateProjection; the view-projection
// matrix is the renderer's to combine. Main thread only.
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
  // Rebuilds the projection matrix from the camera's fields.
  virtual void updateProjection() = 0;
  static PClassDescriptor& staticClassDescriptor();

  float m_aspect = 1.0f;  // width over height
};

class alignas(16) PCameraPerspective : public PCameraProjection {
public:
  // Aspect 1 and the projection built.
  PCameraPerspective();
  // The perspective of m_FOV (vertical) and m_aspect between the near and far
  // planes, looking along -z: a point at z = -near maps to depth -1, one at
  // z = -far to depth 1.
  void updateProjection() override;
  static PClassDescriptor& staticClassDescriptor();

  float m_FOV = 0.7853982f;  // vertical field of view, radians
};
// Table pointer, the 288-byte camera part at 16, the aspect and the class's field.
static_assert(sizeof(PCameraPerspective) == 320 && alignof(PCameraPerspective) == 16);

class alignas(16) PCameraOrthographic : public PCameraProjection {
public:
  // Aspect 1, height 1 and the projection built (the box -1..1 across).
  PCameraOrthographic();
  // The orthographic projection of the box -h a..h a across, -h..h high and
  // -near..-far deep (h = m_height, a = m_aspect), looking along -z.
  void updateProjection() override;
  // Script method "setOrthoAttributesFromAnimation": nothing for null;
  // otherwise m_height = x and m_aspect = x / x (1) when that is finite -- an
  // x of 0 or not finite keeps the aspect, so no NaN reaches the projection --
  // then the projection is rebuilt.
  void setOrthoAttributesFromAnimation(const Vector4* attributes);
  static PClassDescriptor& staticClassDescriptor();

  float m_height = 1.0f;  // half the height of the view volume
};
static_assert(sizeof(PCameraOrthographic) == 320 && alignof(PCameraOrthographic) == 16);

} // namespace Radad
