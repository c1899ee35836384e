#include "engine/scene/node.h"

#include <cstddef>

#include "engine/reflection/builtin_types.h"
#include "engine/reflection/class_templates.h"
#include "engine/reflection/data_member.h"
#include "engine/scene/world_matrix.h"
#include "engine/script/callers.h"

#pragma GCC diagnostic ignored "-Winvalid-offsetof"

namespace Radad {

namespace {

// node:getLocalToWorldMatrix() -> the world-matrix object or nil
PWorldMatrix* localToWorldMatrixOf(PNode& node) { return node.m_worldMatrix; }

void registerNode(PClassDescriptor& d) {
  static PClassDataMemberArrayFixedSize transform(d, PTypeDefault<float>::getType(), "m_localTransform",
                                                  static_cast<int32_t>(offsetof(PNode, m_localTransform)), 0,
                                                  sizeof(float), 16);
  static PClassDataMember matrix(d, PWorldMatrix::staticClassDescriptor(), "m_worldMatrix",
                                 static_cast<int32_t>(offsetof(PNode, m_worldMatrix)), kMemberPointer);
  static PMethodCallerConcrete<decltype(&localToWorldMatrixOf)> caller(&localToWorldMatrixOf);
  static PClassCallable record;
  if (d.findOwnMethod("getLocalToWorldMatrix") == nullptr) {
    d.addMethod(record, "getLocalToWorldMatrix", &caller);
  }
}

} // namespace

PClassDescriptor& PNode::staticClassDescriptor() {
  static PClassDescriptorConcrete<PNode> descriptor("PNode", registerNode);
  return descriptor;
}

} // namespace Radad
