// Radad::PWorldMatrixController: the base of the interactive transform
// controllers; it holds the controlled transform (packed like PWorldMatrix)
// and an expanded working copy. Reflected without members.
// Radad::PWorldMatrixOrbitController: the controller that turns a camera
// around a target point; the render system keeps one for its free camera.
#pragma once

#include "engine/math/vector_types.h"
#include "engine/reflection/type.h"

namespace Radad {

class PClassDescriptor;

class alignas(16) PWorldMatrixController : public PBase {
public:
  PWorldMatrixController();
  virtual ~PWorldMatrixController() = default;
  static PClassDescriptor& staticClassDescriptor();

  alignas(16) float m_transform[3][4] = {{0.0f, 1.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 0.0f}};
  PMatrix4 m_workMatrix;
  void* m_reserved[2] = {nullptr, nullptr};
};

class alignas(16) PWorldMatrixOrbitController : public PWorldMatrixController {
public:
  ~PWorldMatrixOrbitController() override;
};

} // namespace Radad
