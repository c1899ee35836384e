#include "engine/cloning/map_pair.h"

#include <new>

namespace Radad::PCloning {

namespace {

uintptr_t keyOf(const PRedBlackTreeNode* node) {
  return reinterpret_cast<uintptr_t>(static_cast<const PMapPairNode*>(node)->m_key);
}

} // namespace

PResult PMapPairMap::insert(const void* key, void* value) {
  const uintptr_t wanted = reinterpret_cast<uintptr_t>(key);
  PRedBlackTreeNode* parent = nullptr;
  bool left = false;
  for (PRedBlackTreeNode* at = m_tree.root(); !m_tree.isSentinel(at);) {
    parent = at;
    if (wanted == keyOf(at)) {
      return kResultDuplicate;
    }
    left = wanted < keyOf(at);
    at = left ? at->m_left : at->m_right;
  }
  void* storage = m_nodes.allocate();
  if (storage == nullptr) {
    return kResultBatchFull;
  }
  auto* node = ::new (storage) PMapPairNode();
  node->m_key = key;
  node->m_value = value;
  m_tree.linkLeaf(parent, left, node);
  m_tree.rebalanceAfterInsert(node);
  ++m_count;
  return kResultOk;
}

PMapPairNode* PMapPairMap::find(const void* key) {
  const uintptr_t wanted = reinterpret_cast<uintptr_t>(key);
  for (PRedBlackTreeNode* at = m_tree.root(); !m_tree.isSentinel(at);) {
    if (wanted == keyOf(at)) {
      return static_cast<PMapPairNode*>(at);
    }
    at = wanted < keyOf(at) ? at->m_left : at->m_right;
  }
  return nullptr;
}

bool PMapPairMap::remove(const void* key) {
  PMapPairNode* node = find(key);
  if (node == nullptr) {
    return false;
  }
  m_tree.remove(node);
  node->~PMapPairNode();
  m_nodes.free(node);
  --m_count;
  return true;
}

PMapPairNode* PMapPairMap::first() {
  PRedBlackTreeNode* node = m_tree.first();
  return node != m_tree.end() ? static_cast<PMapPairNode*>(node) : nullptr;
}

PMapPairNode* PMapPairMap::next(PMapPairNode* node) {
  PRedBlackTreeNode* after = m_tree.next(node);
  return after != m_tree.end() ? static_cast<PMapPairNode*>(after) : nullptr;
}

void PMapPairMap::clear() {
  m_tree.removeAll();
  m_tree.initialise();
  m_nodes.freeAllBlocks();
  m_count = 0;
}

} // namespace Radad::PCloning
