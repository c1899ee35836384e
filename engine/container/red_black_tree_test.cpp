#include "engine/container/red_black_tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace Radad {
namespace {

struct Item : PRedBlackTreeNode {
  int32_t key = 0;
};

// Walks from the root by key and links the item as a red leaf, as callers do.
void insert(PRedBlackTree& tree, Item* item) {
  PRedBlackTreeNode* parent = nullptr;
  bool left = true;
  for (PRedBlackTreeNode* n = tree.root(); !tree.isSentinel(n);) {
    parent = n;
    left = item->key < static_cast<Item*>(n)->key;
    n = left ? n->m_left : n->m_right;
  }
  tree.linkLeaf(parent, left, item);
  tree.rebalanceAfterInsert(item);
}

// Black height of the subtree, or -1 after recording a broken rule.
int32_t check(PRedBlackTree& tree, PRedBlackTreeNode* node, PRedBlackTreeNode* parent, std::vector<int32_t>& keys) {
  if (tree.isSentinel(node)) {
    return 1;
  }
  EXPECT_EQ(node->parent(), parent);
  if (node->isRed()) {
    EXPECT_FALSE(node->m_left->isRed()) << "red child of a red node";
    EXPECT_FALSE(node->m_right->isRed()) << "red child of a red node";
  }
  const int32_t left = check(tree, node->m_left, node, keys);
  keys.push_back(static_cast<Item*>(node)->key);
  const int32_t right = check(tree, node->m_right, node, keys);
  EXPECT_EQ(left, right) << "unequal black heights";
  return left + (node->isRed() ? 0 : 1);
}

// Checks every rule and returns the keys in order.
std::vector<int32_t> validate(PRedBlackTree& tree) {
  std::vector<int32_t> keys;
  EXPECT_FALSE(tree.sentinel()->isRed());
  EXPECT_FALSE(tree.root()->isRed());
  check(tree, tree.root(), tree.end(), keys);
  EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
  // The in-order walk with next gives the same keys and ends at the head.
  std::vector<int32_t> walked;
  for (PRedBlackTreeNode* n = tree.first(); n != tree.end(); n = tree.next(n)) {
    walked.push_back(static_cast<Item*>(n)->key);
  }
  EXPECT_EQ(walked, keys);
  return keys;
}

bool selfLinked(const PRedBlackTreeNode& node) {
  return node.m_left == &node && node.m_right == &node && node.m_parent == reinterpret_cast<uintptr_t>(&node);
}

TEST(PRedBlackTree, EmptyTreeAndUnlinkedNodes) {
  PRedBlackTree tree;
  EXPECT_TRUE(tree.isEmpty());
  EXPECT_TRUE(tree.isSentinel(tree.root()));
  EXPECT_EQ(tree.first(), tree.end());
  Item item;
  EXPECT_TRUE(selfLinked(item));
  tree.remove(&item); // in no tree: left alone
  EXPECT_TRUE(selfLinked(item));
  EXPECT_TRUE(tree.isEmpty());
}

TEST(PRedBlackTree, ColourLivesInBitZeroOfTheParentLink) {
  PRedBlackTree tree;
  Item items[2];
  items[0].key = 1;
  items[1].key = 2;
  insert(tree, &items[0]);
  insert(tree, &items[1]);
  EXPECT_EQ(items[0].m_parent, reinterpret_cast<uintptr_t>(tree.end())); // black root
  EXPECT_EQ(items[1].m_parent, reinterpret_cast<uintptr_t>(&items[0]) | 1); // red leaf
  EXPECT_EQ(items[0].m_right, &items[1]);
  EXPECT_EQ(tree.next(&items[1]), tree.end());
}

// Patterns that reach every rotation case of insertion and removal.
TEST(PRedBlackTree, InsertAndRemoveKeepTheRules) {
  struct Pattern {
    const char* name;
    std::vector<int32_t> insertOrder;
    std::vector<int32_t> removeOrder;
  };
  std::vector<int32_t> ascending(200), descending(200), shuffled(500), shuffled2(500);
  for (int32_t i = 0; i < 200; ++i) {
    ascending[i] = i;
    descending[i] = 199 - i;
  }
  for (int32_t i = 0; i < 500; ++i) {
    shuffled[i] = shuffled2[i] = i * 7 % 500;
  }
  std::mt19937 random(12345);
  std::shuffle(shuffled.begin(), shuffled.end(), random);
  std::shuffle(shuffled2.begin(), shuffled2.end(), random);
  const Pattern patterns[] = {
      {"ascending, removed ascending", ascending, ascending},
      {"ascending, removed descending", ascending, descending},
      {"descending, removed ascending", descending, ascending},
      {"shuffled, removed in another order", shuffled, shuffled2},
  };
  for (const Pattern& p : patterns) {
    SCOPED_TRACE(p.name);
    PRedBlackTree tree;
    std::vector<Item> items(p.insertOrder.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
      items[i].key = p.insertOrder[i];
    }
    for (Item& item : items) {
      insert(tree, &item);
    }
    std::vector<int32_t> expected = p.insertOrder;
    std::sort(expected.begin(), expected.end());
    ASSERT_EQ(validate(tree), expected);

    std::vector<Item*> byKey(items.size());
    for (Item& item : items) {
      byKey[static_cast<std::size_t>(item.key)] = &item;
    }
    for (std::size_t i = 0; i < p.removeOrder.size(); ++i) {
      Item* item = byKey[static_cast<std::size_t>(p.removeOrder[i])];
      tree.remove(item);
      ASSERT_TRUE(selfLinked(*item));
      expected.erase(std::find(expected.begin(), expected.end(), item->key));
      if (i % 17 == 0 || expected.size() < 10) {
        ASSERT_EQ(validate(tree), expected);
      }
    }
    EXPECT_TRUE(tree.isEmpty());
    EXPECT_TRUE(tree.isSentinel(tree.root()));
  }
}

TEST(PRedBlackTree, RemoveAllSelfLinksEveryNode) {
  PRedBlackTree tree;
  std::vector<Item> items(64);
  for (std::size_t i = 0; i < items.size(); ++i) {
    items[i].key = static_cast<int32_t>(i * 37 % 64);
    insert(tree, &items[i]);
  }
  tree.removeAll();
  EXPECT_TRUE(tree.isEmpty());
  for (const Item& item : items) {
    EXPECT_TRUE(selfLinked(item));
  }
  // The nodes can go into a tree again.
  insert(tree, &items[3]);
  EXPECT_EQ(tree.root(), &items[3]);
}

} // namespace
} // namespace Radad
