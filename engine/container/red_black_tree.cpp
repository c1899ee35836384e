#include "engine/container/red_black_tree.h"

namespace Radad {

void PRedBlackTree::initialise() {
  m_sentinel.m_left = &m_sentinel;
  m_sentinel.m_right = &m_sentinel;
  m_sentinel.m_parent = reinterpret_cast<uintptr_t>(&m_sentinel);
  m_rootHolder.m_left = &m_sentinel;
  m_rootHolder.m_right = &m_sentinel;
  m_rootHolder.m_parent = reinterpret_cast<uintptr_t>(&m_sentinel);
}

PRedBlackTreeNode* PRedBlackTree::first() {
  PRedBlackTreeNode* node = root();
  if (node == &m_sentinel) {
    return end();
  }
  while (node->m_left != &m_sentinel) {
    node = node->m_left;
  }
  return node;
}

void PRedBlackTree::linkLeaf(PRedBlackTreeNode* parent, bool asLeftChild, PRedBlackTreeNode* node) {
  node->m_left = &m_sentinel;
  node->m_right = &m_sentinel;
  if (parent == nullptr) {
    parent = &m_rootHolder;
    asLeftChild = true;
  }
  node->m_parent = reinterpret_cast<uintptr_t>(parent) | 1;
  if (asLeftChild) {
    parent->m_left = node;
  } else {
    parent->m_right = node;
  }
}

void PRedBlackTree::replaceChild(PRedBlackTreeNode* parent, PRedBlackTreeNode* oldChild, PRedBlackTreeNode* newChild) {
  // The root holder's right link is always the sentinel, so the root is found on its left.
  if (parent->m_left == oldChild) {
    parent->m_left = newChild;
  } else {
    parent->m_right = newChild;
  }
}

void PRedBlackTree::rotateLeft(PRedBlackTreeNode* x) {
  PRedBlackTreeNode* y = x->m_right;
  x->m_right = y->m_left;
  if (y->m_left != &m_sentinel) {
    y->m_left->setParent(x);
  }
  PRedBlackTreeNode* parent = x->parent();
  y->setParent(parent);
  replaceChild(parent, x, y);
  y->m_left = x;
  x->setParent(y);
}

void PRedBlackTree::rotateRight(PRedBlackTreeNode* x) {
  PRedBlackTreeNode* y = x->m_left;
  x->m_left = y->m_right;
  if (y->m_right != &m_sentinel) {
    y->m_right->setParent(x);
  }
  PRedBlackTreeNode* parent = x->parent();
  y->setParent(parent);
  replaceChild(parent, x, y);
  y->m_right = x;
  x->setParent(y);
}

void PRedBlackTree::rebalanceAfterInsert(PRedBlackTreeNode* node) {
  // The root holder is black, so the loop stops below the root.
  while (node->parent()->isRed()) {
    PRedBlackTreeNode* parent = node->parent();
    PRedBlackTreeNode* grandparent = parent->parent();
    if (parent == grandparent->m_left) {
      PRedBlackTreeNode* uncle = grandparent->m_right;
      if (uncle->isRed()) {
        parent->setRed(false);
        uncle->setRed(false);
        grandparent->setRed(true);
        node = grandparent;
        continue;
      }
      if (node == parent->m_right) {
        node = parent;
        rotateLeft(node);
        parent = node->parent();
      }
      parent->setRed(false);
      grandparent->setRed(true);
      rotateRight(grandparent);
    } else {
      PRedBlackTreeNode* uncle = grandparent->m_left;
      if (uncle->isRed()) {
        parent->setRed(false);
        uncle->setRed(false);
        grandparent->setRed(true);
        node = grandparent;
        continue;
      }
      if (node == parent->m_left) {
        node = parent;
        rotateRight(node);
        parent = node->parent();
      }
      parent->setRed(false);
      grandparent->setRed(true);
      rotateLeft(grandparent);
    }
  }
  root()->setRed(false);
}

void PRedBlackTree::rebalanceAfterRemove(PRedBlackTreeNode* x) {
  while (x != root() && !x->isRed()) {
    PRedBlackTreeNode* parent = x->parent();
    if (x == parent->m_left) {
      PRedBlackTreeNode* sibling = parent->m_right;
      if (sibling->isRed()) {
        sibling->setRed(false);
        parent->setRed(true);
        rotateLeft(parent);
        sibling = parent->m_right;
      }
      if (!sibling->m_left->isRed() && !sibling->m_right->isRed()) {
        sibling->setRed(true);
        x = parent;
      } else {
        if (!sibling->m_right->isRed()) {
          sibling->m_left->setRed(false);
          sibling->setRed(true);
          rotateRight(sibling);
          sibling = parent->m_right;
        }
        sibling->setRed(parent->isRed());
        parent->setRed(false);
        sibling->m_right->setRed(false);
        rotateLeft(parent);
        x = root();
      }
    } else {
      PRedBlackTreeNode* sibling = parent->m_left;
      if (sibling->isRed()) {
        sibling->setRed(false);
        parent->setRed(true);
        rotateRight(parent);
        sibling = parent->m_left;
      }
      if (!sibling->m_right->isRed() && !sibling->m_left->isRed()) {
        sibling->setRed(true);
        x = parent;
      } else {
        if (!sibling->m_left->isRed()) {
          sibling->m_right->setRed(false);
          sibling->setRed(true);
          rotateLeft(sibling);
          sibling = parent->m_left;
        }
        sibling->setRed(parent->isRed());
        parent->setRed(false);
        sibling->m_left->setRed(false);
        rotateRight(parent);
        x = root();
      }
    }
  }
  x->setRed(false);
}

void PRedBlackTree::remove(PRedBlackTreeNode* node) {
  if (!node->isLinked()) {
    return;
  }
  PRedBlackTreeNode* y = node;
  if (node->m_left != &m_sentinel && node->m_right != &m_sentinel) {
    y = node->m_right;
    while (y->m_left != &m_sentinel) {
      y = y->m_left;
    }
  }
  PRedBlackTreeNode* x = y->m_left != &m_sentinel ? y->m_left : y->m_right;
  // Written for the sentinel too: the fix-up climbs from x.
  x->setParent(y->parent());
  replaceChild(y->parent(), y, x);
  const bool yWasBlack = !y->isRed();
  if (yWasBlack) {
    rebalanceAfterRemove(x);
  }
  if (y != node) {
    // y takes the node's place, colour included.
    y->m_left = node->m_left;
    y->m_right = node->m_right;
    y->m_parent = node->m_parent;
    if (y->m_left != &m_sentinel) {
      y->m_left->setParent(y);
    }
    if (y->m_right != &m_sentinel) {
      y->m_right->setParent(y);
    }
    replaceChild(node->parent(), node, y);
  }
  m_sentinel.m_parent = reinterpret_cast<uintptr_t>(&m_sentinel);
  node->selfLink();
}

void PRedBlackTree::removeAll() {
  while (!isEmpty()) {
    remove(root());
  }
}

PRedBlackTreeNode* PRedBlackTree::next(PRedBlackTreeNode* node) {
  if (node->m_right != &m_sentinel) {
    node = node->m_right;
    while (node->m_left != &m_sentinel) {
      node = node->m_left;
    }
    return node;
  }
  PRedBlackTreeNode* parent = node->parent();
  while (parent != &m_rootHolder && node == parent->m_right) {
    node = parent;
    parent = parent->parent();
  }
  return parent;
}

} // namespace Radad
