// Radad::PClusterDependencyList: the names of the clusters a cluster depends
// on, kept as a reflected list of strings so it loads with the cluster.
#pragma once

#include "engine/container/sharray.h"
#include "engine/container/tagged_pointer.h"
#include "engine/reflection/type.h"

namespace Radad {

class PClassDescriptor;

class PClusterDependencyList : public PBase {
public:
  // An empty list (count and storage zero).
  PClusterDependencyList() { m_dependencyList.releaseStorage(); }
  static PClassDescriptor& staticClassDescriptor();

  PSharray<PString> m_dependencyList;
};

} // namespace Radad
