// Intrusive red-black tree. Nodes are embedded in their elements; callers
// insert by walking from the root in their own key order, linking the new node
// as a red leaf and rebalancing.
#pragma once

#include <cstdint>

namespace Radad {

// Left link, right link, parent link; bit 0 of the parent link is the colour
// (1 red, 0 black). A node in no tree has all three links pointing at itself.
struct PRedBlackTreeNode {
  PRedBlackTreeNode() noexcept { selfLink(); }
  // A copy is in no tree.
  PRedBlackTreeNode(const PRedBlackTreeNode&) noexcept { selfLink(); }
  // Assigning an element keeps the node's own place in its tree.
  PRedBlackTreeNode& operator=(const PRedBlackTreeNode&) noexcept { return *this; }

  PRedBlackTreeNode* parent() const { return reinterpret_cast<PRedBlackTreeNode*>(m_parent & ~uintptr_t{1}); }
  bool isRed() const { return (m_parent & 1) != 0; }
  void setParent(PRedBlackTreeNode* parent) { m_parent = reinterpret_cast<uintptr_t>(parent) | (m_parent & 1); }
  void setRed(bool red) { m_parent = (m_parent & ~uintptr_t{1}) | (red ? 1 : 0); }
  bool isLinked() const { return m_left != this; }
  void selfLink() {
    m_left = this;
    m_right = this;
    m_parent = reinterpret_cast<uintptr_t>(this);
  }

  PRedBlackTreeNode* m_left;
  PRedBlackTreeNode* m_right;
  uintptr_t m_parent;
};

static_assert(sizeof(PRedBlackTreeNode) == 24);

// The tree head: a sentinel that stands for every missing child (always
// black) and a root holder whose left link is the root. The root's parent is
// the root holder; the in-order walk ends at the root holder (end()).
class PRedBlackTree {
public:
  PRedBlackTree() noexcept { initialise(); }
  PRedBlackTree(const PRedBlackTree&) = delete;
  PRedBlackTree& operator=(const PRedBlackTree&) = delete;

  // Empties the head (the nodes are not touched).
  void initialise();

  PRedBlackTreeNode* root() const { return m_rootHolder.m_left; }
  bool isEmpty() const { return m_rootHolder.m_left == &m_sentinel; }
  bool isSentinel(const PRedBlackTreeNode* node) const { return node == &m_sentinel; }
  const PRedBlackTreeNode* sentinel() const { return &m_sentinel; }
  // Where the in-order walk ends.
  PRedBlackTreeNode* end() { return &m_rootHolder; }
  // The smallest node, or end() for an empty tree.
  PRedBlackTreeNode* first();

  // Links node as a red leaf under parent (its left or right child), or as the
  // root when parent is null. The caller then calls rebalanceAfterInsert.
  void linkLeaf(PRedBlackTreeNode* parent, bool asLeftChild, PRedBlackTreeNode* node);
  // Restores the red-black rules after node was linked as a red leaf.
  void rebalanceAfterInsert(PRedBlackTreeNode* node);
  // Removes node, which ends self-linked; a self-linked node is left alone.
  void remove(PRedBlackTreeNode* node);
  // Removes the root until the tree is empty; every node ends self-linked.
  void removeAll();
  // The in-order successor, or end() after the last node.
  PRedBlackTreeNode* next(PRedBlackTreeNode* node);

private:
  void rotateLeft(PRedBlackTreeNode* x);
  void rotateRight(PRedBlackTreeNode* x);
  void replaceChild(PRedBlackTreeNode* parent, PRedBlackTreeNode* oldChild, PRedBlackTreeNode* newChild);
  void rebalanceAfterRemove(PRedBlackTreeNode* x);

  PRedBlackTreeNode m_sentinel;
  PRedBlackTreeNode m_rootHolder;
};

} // namespace Radad
