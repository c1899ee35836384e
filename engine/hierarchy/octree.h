// The octree module's services used by the hierarchy module's utility. The
// octree itself (its classes, the dynamic octree and their object pools) is
// not built yet: both operations only count their calls, so the utility's
// start-up and shutdown can be checked.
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
