#include "engine/render/scene/occluder.h"

#include "engine/reflection/class_templates.h"
#include "engine/reflection/data_member.h"
#include "engine/scene/world_matrix.h"

namespace Radad::POccluderGeometry {

namespace {

void registerInstance(PClassDescriptor& d) {
  using T = POccluderGeometryInstance;
  static PClassDataMember matrix(d, PWorldMatrix::staticClassDescriptor(), "m_localToWorldMatrix",
                                 compiledMemberOffset(&T::m_localToWorldMatrix), kMemberPointer);
}

} // namespace

PClassDescriptor& POccluderGeometryInstance::staticClassDescriptor() {
  static PClassDescriptorConcrete<POccluderGeometryInstance> d("POccluderGeometryInstance", registerInstance);
  return d;
}

void registerOccluderClasses() { POccluderGeometryInstance::staticClassDescriptor().registerClass(); }

} // namespace Radad::POccluderGeometry
