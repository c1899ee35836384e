#include "engine/scene/node.h"

#include <cstddef>
#include <cstring>

#include "engine/container/string_helpers.h"
#include "engine/memory/allocation.h"
#include "engine/reflection/builtin_types.h"
#include "engine/reflection/class_templates.h"
#include "engine/reflection/container_classes.h"
#include "engine/reflection/data_member.h"
#include "engine/scene/world_matrix.h"
#include "engine/script/callers.h"

#pragma GCC diagnostic ignored "-Winvalid-offsetof"

namespace Radad {

namespace {

// node:getLocalToWorldMatrix() -> the world-matrix object or nil
PWorldMatrix* localToWorldMatrixOf(PNode& node) { return node.m_worldMatrix; }

void registerNode(PClassDescriptor& d) {
  static PClassDataMemberArrayFixedSize transform(d, PTypeDefault<float>::getType(), "m_localMatrix",
                                                  static_cast<int32_t>(offsetof(PNode, m_localMatrix)), 0,
                                                  sizeof(float), 16);
  static PClassDataMember matrix(d, PWorldMatrix::staticClassDescriptor(), "m_worldMatrix",
                                 static_cast<int32_t>(offsetof(PNode, m_worldMatrix)), kMemberPointer);
  static PClassDataMember name(d, stringClassDescriptor(), "m_name", static_cast<int32_t>(offsetof(PNode, m_name)), 0);
  static PMethodCallerConcrete<decltype(&localToWorldMatrixOf)> caller(&localToWorldMatrixOf);
  static PClassCallable record;
  if (d.findOwnMethod("getLocalToWorldMatrix") == nullptr) {
    d.addMethod(record, "getLocalToWorldMatrix", &caller);
  }
}

} // namespace

PNode::~PNode() { engineFree(m_name); }

PNode::PNode(const PNode& other) : PBase(other), m_worldMatrix(other.m_worldMatrix) {
  std::memcpy(m_localMatrix, other.m_localMatrix, sizeof m_localMatrix);
  setName(other.m_name);
}

PNode& PNode::operator=(const PNode& other) {
  if (this != &other) {
    std::memcpy(m_localMatrix, other.m_localMatrix, sizeof m_localMatrix);
    m_worldMatrix = other.m_worldMatrix;
    setName(other.m_name);
  }
  return *this;
}

bool PNode::setName(const char* name) { return replaceOwnedText(&m_name, name); }

void PNode::addChild(PNode* child) {
  child->m_parent = this;
  child->m_next = nullptr;
  PNode** slot = &m_firstChild;
  while (*slot != nullptr) {
    slot = &(*slot)->m_next;
  }
  *slot = child;
}

void PNode::unlink() {
  if (m_parent != nullptr) {
    for (PNode** slot = &m_parent->m_firstChild; *slot != nullptr; slot = &(*slot)->m_next) {
      if (*slot == this) {
        *slot = m_next;
        break;
      }
    }
  }
  m_parent = nullptr;
  m_next = nullptr;
}

uint32_t PNode::childCount() const {
  uint32_t count = 0;
  for (const PNode* child = m_firstChild; child != nullptr; child = child->m_next) {
    ++count;
  }
  return count;
}

// The walks below recurse by depth only: siblings are visited in a loop.
uint32_t countSubtree(const PNode* node) {
  if (node == nullptr) {
    return 0;
  }
  uint32_t count = 1;
  for (const PNode* child = node->m_firstChild; child != nullptr; child = child->m_next) {
    count += countSubtree(child);
  }
  return count;
}

uint32_t countCommonShape(const PNode* a, const PNode* b) {
  if (a == nullptr || b == nullptr) {
    return 0;
  }
  uint32_t count = 1;
  for (const PNode *x = a->m_firstChild, *y = b->m_firstChild; x != nullptr && y != nullptr; x = x->m_next, y = y->m_next) {
    count += countCommonShape(x, y);
  }
  return count;
}

uint32_t pairNodes(PNode* a, PNode* b, PNode** outA, PNode** outB, uint32_t index) {
  if (a == nullptr || b == nullptr) {
    return index;
  }
  outA[index] = a;
  outB[index] = b;
  ++index;
  for (PNode *x = a->m_firstChild, *y = b->m_firstChild; x != nullptr && y != nullptr; x = x->m_next, y = y->m_next) {
    index = pairNodes(x, y, outA, outB, index);
  }
  return index;
}

PClassDescriptor& PNode::staticClassDescriptor() {
  static PClassDescriptorConcrete<PNode> descriptor("PNode", registerNode);
  return descriptor;
}

} // namespace Radad
