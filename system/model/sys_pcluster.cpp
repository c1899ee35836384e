#include "system/model/sys_pcluster.h"

namespace Radad {

sysPCluster* sysPCluster::loadFile(const char* path, uint32_t* result) {
  // No cluster loader yet: every path is reported as not found.
  if (result != nullptr) {
    *result = path == nullptr ? 1u : 19u;
  }
  return nullptr;
}

} // namespace Radad
