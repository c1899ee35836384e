// Creating one reflected object of a compiled class in a cluster.
#pragma once

#include "engine/cluster/cluster.h"
#include "engine/core/tty.h"
#include "engine/reflection/class_descriptor.h"

namespace Radad {

// One object of T in a new one-object list of the cluster, initialised from
// the class's defaults; null when the list cannot be made. A class without
// default constructor (flag 0x8) is refused with a level-1 message.
template <class T>
T* clusterCreate(PCluster& cluster) {
  PClassDescriptor& cls = T::staticClassDescriptor();
  if (cls.hasFlags(kClassNoDefaultConstructor)) {
    ttyPrintf(1, "Class '%s' has no default constructor and cannot be allocated with PCluster::create()\n",
              cls.m_name != nullptr ? cls.m_name : "Unnamed");
    return nullptr;
  }
  void* base = cluster.createObjects(1, &cls, 0);
  return base != nullptr ? static_cast<T*>(static_cast<PBase*>(base)) : nullptr;
}

} // namespace Radad
