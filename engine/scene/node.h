// Radad::PNode: a scene node with its local transform and the world-matrix
// object it refers to (not owned).
#pragma once

#include "engine/reflection/type.h"

namespace Radad {

class PClassDescriptor;
class PWorldMatrix;

class alignas(16) PNode : public PBase {
public:
  PNode() = default;
  static PClassDescriptor& staticClassDescriptor();

  // Four 16-byte rows; instantiation copies them from a template node.
  alignas(16) float m_localTransform[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
  PWorldMatrix* m_worldMatrix = nullptr;
};

} // namespace Radad
