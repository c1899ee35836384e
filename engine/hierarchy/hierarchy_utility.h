// The hierarchy module's utility: at engine start it registers the octree
// classes, builds the unit-sphere mesh and creates the octree child pool; at
// exit it takes them down again and releases the spawner's state.
#pragma once

#include <cstdint>

#include "engine/framework/utility.h"

namespace Radad {
class PFreelist;
}

namespace Radad::PHierarchy {

// The unit-sphere mesh: an octahedron subdivided twice, each triangle getting
// its own three midpoints (they are not shared with neighbours).
constexpr uint32_t kSphereVertexCount = 126;
constexpr uint32_t kSphereIndexCount = 384;

struct PSphereMesh {
  float (*m_vertices)[4] = nullptr;  // kSphereVertexCount x (x, y, z, w = 1)
  uint32_t* m_indices = nullptr;     // kSphereIndexCount, three per triangle
};

// Allocates and fills both arrays; false (nothing kept) when one of them
// cannot be allocated.
bool buildSphereMesh(PSphereMesh& mesh);
// Frees both arrays.
void freeSphereMesh(PSphereMesh& mesh);

class PUtilityHierarchy final : public PUtility {
public:
  PUtilityHierarchy() : PUtility("Hierarchy", kDefaultPriority) {}
  // Registers the octree classes, builds the sphere mesh (skipped when its
  // arrays cannot be allocated), creates the "POctreeChildren" pool; 0.
  PResult initialize() override;
  // Destroys the pool, frees the mesh, releases the spawner's state (range
  // cache, maps, records; PSpawner::releaseAll), empties the octree pools; 0.
  PResult terminate() override;

  const PSphereMesh& sphereMesh() const { return m_sphere; }
  PFreelist* octreeChildPool() const { return m_octreeChildren; }

  // The module's one object.
  static PUtilityHierarchy& instance();

private:
  PSphereMesh m_sphere;
  PFreelist* m_octreeChildren = nullptr;
};

} // namespace Radad::PHierarchy
