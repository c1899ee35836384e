#include "engine/scene/node.h"

#include <cstddef>
#include <cmath>
#include <cstring>

#include "engine/container/string_helpers.h"
#include "engine/memory/allocation.h"
#include "engine/reflection/builtin_types.h"
#include "engine/reflection/class_templates.h"
#include "engine/reflection/container_classes.h"
#include "engine/reflection/data_member.h"
#include "engine/scene/world_matrix.h"
#include "engine/script/callers.h"
#include "system/math/vec_math.h"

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

namespace {

mat44 toMat44(const float (&rows)[4][4]) {
  mat44 m;
  std::memcpy(&m, rows, sizeof m);
  return m;
}

} // namespace

void PNode::computeWorldMatrix(float (&out)[4][4]) const {
  mat44 result = toMat44(m_localMatrix);
  for (const PNode* ancestor = m_parent; ancestor != nullptr; ancestor = ancestor->m_parent) {
    const mat44 local = toMat44(ancestor->m_localMatrix);
    matrixMultiplyAffine(&local, &result, &result);
  }
  std::memcpy(out, &result, sizeof result);
}

void PNode::updateWorldMatrix() const {
  if (m_worldMatrix == nullptr) {
    return;
  }
  float world[4][4];
  computeWorldMatrix(world);
  m_worldMatrix->setMatrix(world);
}

void PNode::setMatricesForWorldMatrix(const float (&wanted)[4][4]) {
  std::memcpy(m_localMatrix, wanted, sizeof m_localMatrix);
  if (m_parent != nullptr) {
    float parent[4][4];
    m_parent->computeWorldMatrix(parent);
    // Inverse of the parent's 3x3 part (rows X, Y, Z) by cofactors.
    const float(&a)[4][4] = parent;
    const float c00 = a[1][1] * a[2][2] - a[1][2] * a[2][1];
    const float c01 = a[1][2] * a[2][0] - a[1][0] * a[2][2];
    const float c02 = a[1][0] * a[2][1] - a[1][1] * a[2][0];
    const float det = a[0][0] * c00 + a[0][1] * c01 + a[0][2] * c02;
    if (det != 0.0f && std::isfinite(det)) {
      const float r = 1.0f / det;
      const float inv[3][3] = {
          {c00 * r, (a[0][2] * a[2][1] - a[0][1] * a[2][2]) * r, (a[0][1] * a[1][2] - a[0][2] * a[1][1]) * r},
          {c01 * r, (a[0][0] * a[2][2] - a[0][2] * a[2][0]) * r, (a[0][2] * a[1][0] - a[0][0] * a[1][2]) * r},
          {c02 * r, (a[0][1] * a[2][0] - a[0][0] * a[2][1]) * r, (a[0][0] * a[1][1] - a[0][1] * a[1][0]) * r}};
      // local = wanted * inverse(parent) in rows: axes turned back, the
      // translation moved back by the parent's and turned.
      float local[4][4];
      for (int i = 0; i < 4; ++i) {
        float v[3] = {wanted[i][0], wanted[i][1], wanted[i][2]};
        if (i == 3) {
          v[0] -= a[3][0];
          v[1] -= a[3][1];
          v[2] -= a[3][2];
        }
        for (int j = 0; j < 3; ++j) {
          local[i][j] = v[0] * inv[0][j] + v[1] * inv[1][j] + v[2] * inv[2][j];
        }
        local[i][3] = i == 3 ? 1.0f : 0.0f;
      }
      std::memcpy(m_localMatrix, local, sizeof local);
    }
  }
  if (m_worldMatrix != nullptr) {
    m_worldMatrix->setMatrix(wanted);
  }
}

namespace {

void findLastNamed(PNode* node, const char* name, PNode** found) {
  for (; node != nullptr; node = node->m_next) {
    if (node->m_name != nullptr && std::strcmp(node->m_name, name) == 0) {
      *found = node;
    }
    findLastNamed(node->m_firstChild, name, found);
  }
}

} // namespace

PNode* PNode::findChildNodeWithName(const char* name) {
  if (name == nullptr || name[0] == '\0') {
    return nullptr;
  }
  PNode* found = (m_name != nullptr && std::strcmp(m_name, name) == 0) ? this : nullptr;
  findLastNamed(m_firstChild, name, &found);
  return found;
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
