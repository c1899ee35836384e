#include "engine/cluster/cluster_dependency_list.h"

#include "engine/reflection/class_templates.h"
#include "engine/reflection/container_classes.h"
#include "engine/reflection/data_member.h"

namespace Radad {

namespace {

int32_t listOffset() {
  alignas(PClusterDependencyList) unsigned char probe[sizeof(PClusterDependencyList)];
  auto* object = reinterpret_cast<PClusterDependencyList*>(probe);
  return static_cast<int32_t>(reinterpret_cast<unsigned char*>(&object->m_dependencyList) - probe);
}

void registerDependencyList(PClassDescriptor& d) {
  static PClassDataMember list(d, stringSharrayDescriptor(), "m_dependencyList",
                               listOffset(), kMemberHidden);
}

} // namespace

PClassDescriptor& PClusterDependencyList::staticClassDescriptor() {
  static PClassDescriptorConcrete<PClusterDependencyList> d("PClusterDependencyList", registerDependencyList);
  return d;
}

} // namespace Radad
