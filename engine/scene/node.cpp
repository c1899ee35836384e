#include "engine/scene/node.h"

#include <lua5.2/lua.hpp>

#include <cstddef>

#include "engine/reflection/builtin_types.h"
#include "engine/reflection/caller.h"
#include "engine/reflection/class_templates.h"
#include "engine/reflection/data_member.h"
#include "engine/scene/world_matrix.h"
#include "engine/script/scripting.h"

#pragma GCC diagnostic ignored "-Winvalid-offsetof"

namespace Radad {

namespace {

// node:getLocalToWorldMatrix() -> the world-matrix object or nil
int32_t scriptGetLocalToWorldMatrix(lua_State* state) {
  auto* base = static_cast<uint8_t*>(PScripting::getObjectPointer(state, PNode::staticClassDescriptor()));
  const PNode* node = base != nullptr ? reinterpret_cast<const PNode*>(base - compiledOffsetToBase<PNode>()) : nullptr;
  PWorldMatrix* matrix = node != nullptr ? node->m_worldMatrix : nullptr;
  PWorldMatrix::staticClassDescriptor().putPointerToScriptContext(state, reinterpret_cast<void* const*>(&matrix));
  return 1;
}

void registerNode(PClassDescriptor& d) {
  static PClassDataMemberArrayFixedSize transform(d, PTypeDefault<float>::getType(), "m_localTransform",
                                                  static_cast<int32_t>(offsetof(PNode, m_localTransform)), 0,
                                                  sizeof(float), 16);
  static PClassDataMember matrix(d, PWorldMatrix::staticClassDescriptor(), "m_worldMatrix",
                                 static_cast<int32_t>(offsetof(PNode, m_worldMatrix)), kMemberPointer);
  static PScriptFunctionCaller caller(scriptGetLocalToWorldMatrix);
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
