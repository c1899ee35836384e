// The system layer's wrapper of an engine cluster. Loading goes through the
// cluster loader, which does not exist yet: every load reports "not found".
#pragma once

#include <cstdint>

namespace Radad {

class sysPCluster {
public:
  sysPCluster() = default;
  ~sysPCluster() = default;
  sysPCluster(const sysPCluster&) = delete;
  sysPCluster& operator=(const sysPCluster&) = delete;

  // Creates a system cluster and loads it from a path. Returns the cluster, or
  // null with *result set (19: not found; 1: null path). result may be null.
  static sysPCluster* loadFile(const char* path, uint32_t* result);
};

} // namespace Radad
