#include "system/model/sys_pcluster.h"

#include "engine/core/result.h"

namespace Radad {

sysPCluster::~sysPCluster() { clearObjects(this); }

sysPCluster* sysPCluster::loadFile(const char* path, uint32_t* result) {
  // No cluster loader yet: every path is reported as not found.
  if (result != nullptr) {
    *result = path == nullptr ? kResultNullArgument : kResultNotFound;
  }
  return nullptr;
}

uint32_t sysPCluster::loadFromMemory(sysPCluster* cluster, const void* image, int64_t /*size*/, const char* name,
                                     uint32_t /*flags*/) {
  if (cluster == nullptr || image == nullptr || name == nullptr) {
    return kResultNullArgument;
  }
  // No cluster loader yet: nothing in the image can be matched.
  return kResultNotFound;
}

void sysPCluster::clearObjects(sysPCluster* cluster) {
  // A chain that loops back is cut at its start rather than walked forever.
  for (sysPCluster* c = cluster; c != nullptr;) {
    sysPCluster* next = c->chained;
    c->objectCount = 0;
    c->instanceListCount = 0;
    c->chained = nullptr;
    c = next;
  }
}

} // namespace Radad
