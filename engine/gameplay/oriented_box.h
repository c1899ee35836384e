// Radad::PGameplay::POrientedBox: a box in world space and the separating-axis
// overlap test the trigger pass rests on; PQuarryVolumes: a quarry's box at the
// last pass and now. Plain values, no ownership, any thread.
#pragma once

#include <cstdint>

namespace Radad {
class PWorldMatrix;
}

namespace Radad::PGameplay {

class PQuarryComponent;

struct alignas(16) POrientedBox {
  // Row k holds the k-th coordinate of each axis (the axes are the columns).
  float m_rows[3][4];
  float m_halfExtents[4];
  float m_centre[4];

  // Builds the box of the local corners min and max placed by matrix (its
  // axes and translation), then normalises it.
  static void fromMatrix(POrientedBox& box, const PWorldMatrix& matrix, const float* min, const float* max);
  // Makes the axes unit length and moves their lengths into the half extents.
  // An axis of length zero gets half extent 0 and is replaced by a unit axis
  // perpendicular to the others, so the box is flat along it and no NaN
  // reaches the overlap test.
  static void normalize(POrientedBox& box);
  // Separating-axis test on fifteen axes with a margin of 0.00001; touching
  // boxes overlap.
  static bool overlaps(const POrientedBox& a, const POrientedBox& b);
};
static_assert(sizeof(POrientedBox) == 80);

// The boxes of one quarry for one trigger pass.
struct PQuarryVolumes {
  // The quarry's local box (m_min to m_min + m_size) placed by its previous
  // matrix and by its entity's world matrix (the identity when it has no
  // entity or the entity no matrix).
  explicit PQuarryVolumes(PQuarryComponent& quarry);

  PQuarryComponent* m_quarry;
  POrientedBox m_previous;
  POrientedBox m_current;
};

} // namespace Radad::PGameplay
