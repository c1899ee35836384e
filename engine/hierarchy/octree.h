// The octree module's services used by the hierarchy module's utility and the
// world update. The octree itself (its classes, the dynamic octree and their
// object pools) is not built yet: the operations only count their calls, so
// the utility's start-up and shutdown and the world update's passes can be
// checked.
#pragma once

#include <cstdint>

namespace Radad::PHierarchy {

// Registers the classes of the octree, the octree object, the dynamic octree
// and their fixed-size arrays (hierarchy utility, initialize).
void registerOctreeClasses();
// Empties the octree module's two object pools (hierarchy utility, terminate).
void clearOctreePools();

// How often each operation has run in this process.
uint32_t octreeClassRegistrationCount();
uint32_t octreePoolClearCount();

} // namespace Radad::PHierarchy

namespace Radad {

// One octree of a spatial partition: refreshing traverses it
// ("POctreeTraversalJob"), merging joins its sparse nodes ("PMergeOctreeNodesJob").
struct POctree {
  uint32_t m_refreshCount = 0;
  uint32_t m_mergeCount = 0;
  // Refreshes the octree from the objects' current places.
  void refresh() { ++m_refreshCount; }
  void merge() { ++m_mergeCount; }
};

// The world's spatial partition: the octree of moving objects (refreshed
// every frame) and the one of still objects (refreshed in frames without time).
class PSpatialPartition {
public:
  POctree m_octrees[2];
};

} // namespace Radad
