// Radad::PCloning::PMapPairMap: an ordered map from one pointer to another,
// keyed by pointer value, whose nodes come from a pool named "PMapPair"
// (40-byte nodes, 8 a block). The cloner maps source objects to their copies
// with it and the spawner its instances to their clone sets.
#pragma once

#include <cstdint>

#include "engine/container/freelist.h"
#include "engine/container/red_black_tree.h"
#include "engine/core/result.h"

namespace Radad::PCloning {

struct PMapPairNode : PRedBlackTreeNode {
  const void* m_key = nullptr;
  void* m_value = nullptr;
};
static_assert(sizeof(PMapPairNode) == 40);

class PMapPairMap {
public:
  PMapPairMap() = default;
  ~PMapPairMap() { clear(); }
  PMapPairMap(const PMapPairMap&) = delete;
  PMapPairMap& operator=(const PMapPairMap&) = delete;

  // 0; 14 when no node can be had, 18 when the key is present (unchanged).
  PResult insert(const void* key, void* value);
  // The node of the key, or null.
  PMapPairNode* find(const void* key);
  // The value of the key, or null.
  void* value(const void* key) {
    PMapPairNode* node = find(key);
    return node != nullptr ? node->m_value : nullptr;
  }
  // Removes the key (its node returns to the pool); false when absent.
  bool remove(const void* key);
  uint32_t count() const { return m_count; }
  // Walk in key order: the first node, the next one, null after the last.
  PMapPairNode* first();
  PMapPairNode* next(PMapPairNode* node);
  // Empties the tree and releases the pool's blocks (clearPMapPairMap).
  void clear();

private:
  PRedBlackTree m_tree;
  PFreelist m_nodes{"PMapPair", sizeof(PMapPairNode), 8, 8};
  uint32_t m_count = 0;
};

} // namespace Radad::PCloning
