#include "engine/script/reflected_records.h"

#include <cstddef>

#include "engine/reflection/class_templates.h"
#include "engine/reflection/container_classes.h"
#include "engine/reflection/data_member.h"

namespace Radad {

namespace {

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
void registerFaceTopology(PClassDescriptor& d) {
  PClassDescriptor& words = wordArrayDescriptor();
  const PType& word = PTypeDefault<PUInt32>::getType();
  using PGeometry::PFaceTopology;
  static PClassDataMemberRadadArray starts(d, words, word, "m_faceVertexStart",
                                           offsetof(PFaceTopology, m_faceVertexStart), kMemberHidden, 4);
  static PClassDataMemberRadadArray vertices(d, words, word, "m_faceVertices", offsetof(PFaceTopology, m_faceVertices),
                                             kMemberHidden, 4);
  // The segment's class belongs to the geometry module; the member is typed by
  // the root class until it is reflected.
  static PClassDataMember segment(d, PBase::staticClassDescriptor(), "m_meshSegment",
                                  offsetof(PFaceTopology, m_meshSegment), kMemberPointer | kMemberHidden);
}
#pragma GCC diagnostic pop

void registerNothing(PClassDescriptor&) {}

} // namespace

PClassDescriptor& PGeometry::PFaceTopology::staticClassDescriptor() {
  static PClassDescriptorConcrete<PFaceTopology> d("PFaceTopology", registerFaceTopology);
  return d;
}

PClassDescriptor& PBindableVariable::staticClassDescriptor() {
  static PClassDescriptorConcrete<PBindableVariable> d("PBindableVariable", registerNothing);
  return d;
}

} // namespace Radad
