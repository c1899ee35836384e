// Radad::PWorldMatrix: the world transform of scene nodes and entities, kept
// packed as three 16-byte rows: row 0 = (Y axis, X.x), row 1 = (Z axis, X.y),
// row 2 = (translation, X.z).
#pragma once

#include <cstdint>

#include "engine/reflection/type.h"

namespace Radad {

class PClassDescriptor;

class alignas(16) PWorldMatrix : public PBase {
public:
  // The identity.
  PWorldMatrix() = default;

  // Packs a 4x4 matrix given as four 16-byte rows X, Y, Z, T.
  void setMatrix(const float (&rows)[4][4]);
  // Expands into four rows X, Y, Z, T (w = 0, 0, 0, 1).
  void getMatrix(float (&rows)[4][4]) const;
  // Turns the axes to face the target's position; the translation stays.
  void lookAtWorldMatrix(const PWorldMatrix& target);
  // The translation (x, y, z).
  const float* position() const { return m_matrix[2]; }

  static PClassDescriptor& staticClassDescriptor();

  alignas(16) float m_matrix[3][4] = {{0.0f, 1.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 0.0f}};
};
static_assert(sizeof(PWorldMatrix) == 48);

// Registers the world-matrix member and the script methods "getMatrix",
// "setMatrix", "setMatrix4x3" and "lookAtWorldMatrix".
void registerPWorldMatrix(PClassDescriptor& descriptor);

} // namespace Radad
