// The intrusive red-black tree against std::set: insert, find and remove of
// 5,000 keys in a shuffled order (the same order for both).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <set>
#include <vector>

#include "engine/container/red_black_tree.h"

namespace {

constexpr int32_t kKeys = 5000;

struct Item : Radad::PRedBlackTreeNode {
  int32_t key = 0;
};

const std::vector<int32_t>& shuffledKeys() {
  static const std::vector<int32_t> keys = [] {
    std::vector<int32_t> k(kKeys);
    for (int32_t i = 0; i < kKeys; ++i) {
      k[static_cast<std::size_t>(i)] = i * 2 + 1;
    }
    std::mt19937 random(2024);
    std::shuffle(k.begin(), k.end(), random);
    return k;
  }();
  return keys;
}

Radad::PRedBlackTreeNode* find(Radad::PRedBlackTree& tree, int32_t key) {
  Radad::PRedBlackTreeNode* n = tree.root();
  while (!tree.isSentinel(n)) {
    const int32_t k = static_cast<Item*>(n)->key;
    if (key == k) {
      return n;
    }
    n = key < k ? n->m_left : n->m_right;
  }
  return nullptr;
}

void insert(Radad::PRedBlackTree& tree, Item* item) {
  Radad::PRedBlackTreeNode* parent = nullptr;
  bool left = true;
  for (Radad::PRedBlackTreeNode* n = tree.root(); !tree.isSentinel(n);) {
    parent = n;
    left = item->key < static_cast<Item*>(n)->key;
    n = left ? n->m_left : n->m_right;
  }
  tree.linkLeaf(parent, left, item);
  tree.rebalanceAfterInsert(item);
}

void BM_RedBlackTree(benchmark::State& state) {
  const std::vector<int32_t>& keys = shuffledKeys();
  std::vector<Item> items(keys.size());
  for (std::size_t i = 0; i < keys.size(); ++i) {
    items[i].key = keys[i];
  }
  Radad::PRedBlackTree tree;
  for (auto _ : state) {
    for (Item& item : items) {
      insert(tree, &item);
    }
    for (int32_t key : keys) {
      benchmark::DoNotOptimize(find(tree, key));
    }
    for (int32_t key : keys) {
      tree.remove(find(tree, key));
    }
  }
  state.SetItemsProcessed(state.iterations() * kKeys);
}
BENCHMARK(BM_RedBlackTree);

void BM_RedBlackTreeReference(benchmark::State& state) {
  const std::vector<int32_t>& keys = shuffledKeys();
  std::set<int32_t> set;
  for (auto _ : state) {
    for (int32_t key : keys) {
      set.insert(key);
    }
    for (int32_t key : keys) {
      benchmark::DoNotOptimize(set.find(key));
    }
    for (int32_t key : keys) {
      set.erase(key);
    }
  }
  state.SetItemsProcessed(state.iterations() * kKeys);
}
BENCHMARK(BM_RedBlackTreeReference);

} // namespace
