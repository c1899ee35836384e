#include "engine/cluster/cluster_dependency_list.h"

#include "engine/reflection/class_templates.h"
#include "engine/reflection/container_classes.h"
#include "engine/reflection/data_member.h"

namespace Radad {

namespace {

void registerDependencyList(PClassDescriptor& d) {
  static PClassDataMember list(d, stringSharrayDescriptor(), "m_dependencyList",
                               compiledMemberOffset(&PClusterDependencyList::m_dependencyList), kMemberHidden);
}

} // namespace

PClassDescriptor& PClusterDependencyList::staticClassDescriptor() {
  static PClassDescriptorConcrete<PClusterDependencyList> d("PClusterDependencyList", registerDependencyList);
  return d;
}

} // namespace Radad
