// The system layer's wrapper of an engine cluster: its object and instance
// list bookkeeping and the loads that fill it. Files are read through the
// archive layer's stream; both loads hand the bytes to the cluster loader.
#pragma once

#include <cstdint>

namespace Radad {

class PCluster;

class sysPCluster {
public:
  // An empty wrapper: no objects, no instance lists, nothing chained.
  sysPCluster() = default;
  // Clears the bookkeeping of this wrapper and of its chained wrappers.
  ~sysPCluster();
  sysPCluster(const sysPCluster&) = delete;
  sysPCluster& operator=(const sysPCluster&) = delete;

  // Creates a system cluster and loads every cluster of the file at path (read
  // through the archive layer) into it. Returns the cluster, or null with
  // *result set: 1 null path, 10 a file the archive layer cannot open (so that a
  // missing file is told apart from a load's 19), else the load's failure.
  // result may be null.
  static sysPCluster* loadFile(const char* path, uint32_t* result);
  // Loads the engine clusters of a memory image into cluster: 0 on success, 1
  // on a null cluster, image or name, 5 a negative size, else the load's result.
  static uint32_t loadFromMemory(sysPCluster* cluster, const void* image, int64_t size, const char* name,
                                 uint32_t flags);
  // Clears the bookkeeping and destroys the instance lists of cluster and of
  // every wrapper chained behind it. A null cluster is ignored.
  static void clearObjects(sysPCluster* cluster);
  // The key stored as a texture cluster's name pointer for a name text: the
  // text itself, so that equal keys mean the same stored name.
  static const char* nameKey(const char* name) { return name; }

  // Bookkeeping: loaded objects, instance lists and the next chained wrapper
  // (loaded alongside, cleared with this one; not owned).
  int32_t objectCount = 0;
  int32_t instanceListCount = 0;
  sysPCluster* chained = nullptr;
  // The engine cluster the loads fill (owned; made by the first load).
  PCluster* engineCluster = nullptr;
};

} // namespace Radad
