// Radad::PNode: a scene node in a tree of siblings and children, with its
// local matrix, the world-matrix object it refers to (not owned) and a name.
#pragma once

#include <cstdint>

#include "engine/reflection/type.h"

namespace Radad {

class PClassDescriptor;
class PWorldMatrix;

class alignas(16) PNode : public PBase {
public:
  PNode() = default;
  // Frees the name; the links and the world matrix are left alone.
  ~PNode();
  // A copy is linked nowhere and holds its own copy of the name.
  PNode(const PNode& other);
  PNode& operator=(const PNode& other);
  static PClassDescriptor& staticClassDescriptor();

  // Replaces the name with a copy of the text (null for none); false when
  // out of memory (the old name stays).
  bool setName(const char* name);
  const char* name() const { return m_name; }

  // Links the child (linked nowhere) as this node's last child.
  void addChild(PNode* child);
  // Unlinks the node from its parent's child list; its own children stay.
  void unlink();
  uint32_t childCount() const;

  // The node's world matrix as rows X, Y, Z, T: its local matrix placed by the
  // local matrix of every ancestor up to the root. Reads only local matrices,
  // so it never depends on a world matrix another thread may be writing.
  void computeWorldMatrix(float (&out)[4][4]) const;
  // Writes computeWorldMatrix into the attached world-matrix object (none: nothing).
  void updateWorldMatrix() const;
  // Gives the node the local matrix that makes its world matrix the wanted one
  // (relative to its parent's computed world matrix) and writes the wanted
  // matrix into the attached world-matrix object. A parent whose axes are
  // degenerate leaves the local matrix as the wanted one.
  void setMatricesForWorldMatrix(const float (&wanted)[4][4]);
  // Among the node and all its descendants, depth first (node, first child,
  // its subtree, next sibling), the last one whose name equals the text; null
  // for a null or empty name or when none matches.
  PNode* findChildNodeWithName(const char* name);

  // Four 16-byte rows; instantiation copies them from a template node.
  alignas(16) float m_localMatrix[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
  PNode* m_next = nullptr;        // next sibling
  PNode* m_parent = nullptr;
  PNode* m_firstChild = nullptr;
  PWorldMatrix* m_worldMatrix = nullptr;
  char* m_name = nullptr;
};

// The node and all its descendants.
uint32_t countSubtree(const PNode* node);
// The nodes of the largest tree shape both hierarchies share: a and b, then
// their children pairwise, stopping at the shorter child list. 0 when either is null.
uint32_t countCommonShape(const PNode* a, const PNode* b);
// Lists the pairs of that common shape in pre-order into outA and outB from
// position index on (room for countCommonShape entries); the next position.
uint32_t pairNodes(PNode* a, PNode* b, PNode** outA, PNode** outB, uint32_t index);

} // namespace Radad
