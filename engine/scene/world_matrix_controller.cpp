#include "engine/scene/world_matrix_controller.h"

#include "engine/reflection/class_templates.h"

namespace Radad {

PWorldMatrixController::PWorldMatrixController() {
  for (uint32_t i = 0; i < 16; ++i) {
    m_workMatrix.m_elements[i] = (i % 5 == 0) ? 1.0f : 0.0f;
  }
}

PClassDescriptor& PWorldMatrixController::staticClassDescriptor() {
  // Only the class lookup and the namespace know it: no members.
  static PClassDescriptorAbstract<PWorldMatrixController> d("PWorldMatrixController", nullptr);
  return d;
}

PWorldMatrixOrbitController::~PWorldMatrixOrbitController() = default;

} // namespace Radad
