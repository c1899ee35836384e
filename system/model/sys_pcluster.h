// The system layer's wrapper of an engine cluster: its object and instance
// list bookkeeping and the loads that fill it. Loading goes through the
// cluster loader, which does not exist yet: every load reports "not found".
#pragma once

#include <cstdint>

namespace Radad {

class sysPCluster {
public:
  // An empty wrapper: no objects, no instance lists, nothing chained.
  sysPCluster() = default;
  // Clears the bookkeeping of this wrapper and of its chained wrappers.
  ~sysPCluster();
  sysPCluster(const sysPCluster&) = delete;
  sysPCluster& operator=(const sysPCluster&) = delete;

  // Creates a system cluster and loads it from a path. Returns the cluster, or
  // null with *result set (19: not found; 1: null path). result may be null.
  static sysPCluster* loadFile(const char* path, uint32_t* result);
  // Loads engine clusters from a memory image into cluster: 0 on success, 1 on
  // a null cluster, image or name, 19 while no cluster loader exists.
  static uint32_t loadFromMemory(sysPCluster* cluster, const void* image, int64_t size, const char* name,
                                 uint32_t flags);
  // Clears the bookkeeping and drops the instance lists of cluster and of every
  // wrapper chained behind it. A null cluster is ignored.
  static void clearObjects(sysPCluster* cluster);
  // The key stored as a texture cluster's name pointer for a name text: the
  // text itself, so that equal keys mean the same stored name.
  static const char* nameKey(const char* name) { return name; }

  // Bookkeeping: loaded objects, instance lists and the next chained wrapper
  // (loaded alongside, cleared with this one; not owned).
  int32_t objectCount = 0;
  int32_t instanceListCount = 0;
  sysPCluster* chained = nullptr;
};

} // namespace Radad
