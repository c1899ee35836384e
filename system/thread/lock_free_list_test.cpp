#include "system/thread/lock_free_list.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

namespace {

uintptr_t word(const sysLockFreeNode* node) { return reinterpret_cast<uintptr_t>(node); }

// Marks a node removed in place, as a concurrent remover would leave it.
void markRemoved(sysLockFreeNode* node) {
  sysLockFreeNode expected = *node;
  ASSERT_TRUE(compareExchange128(node, &expected, sysLockFreeNode{expected.next | 1, expected.tag + 1}));
}

// Nodes reachable from the head, live ones only.
std::vector<sysLockFreeNode*> liveNodes(sysLockFreeNode* head) {
  std::vector<sysLockFreeNode*> out;
  sysLockFreeNode* it = head;
  while (sysLockFreeList::nextLive(&it) != nullptr)
    out.push_back(it);
  return out;
}

TEST(LockFreeList, CompareExchange128) {
  sysLockFreeNode target{0x1230, 7};
  sysLockFreeNode expected{0x1230, 7};
  EXPECT_TRUE(compareExchange128(&target, &expected, sysLockFreeNode{0x4560, 8}));
  EXPECT_EQ(target.next, 0x4560u);
  EXPECT_EQ(target.tag, 8u);
  sysLockFreeNode stale{0x4560, 7}; // right pointer, old tag
  EXPECT_FALSE(compareExchange128(&target, &stale, sysLockFreeNode{0, 0}));
  EXPECT_EQ(stale.next, 0x4560u); // the observed value comes back
  EXPECT_EQ(stale.tag, 8u);
  EXPECT_EQ(target.next, 0x4560u);
}

TEST(LockFreeList, PushAndPopFront) {
  sysLockFreeNode head, a, b, c;
  EXPECT_EQ(sysLockFreeList::insertAfter(&head, &a), &a);
  EXPECT_EQ(sysLockFreeList::insertAfter(&head, &b), &b);
  EXPECT_EQ(sysLockFreeList::insertAfter(&a, &c), &c); // after a position inside the list
  EXPECT_EQ(liveNodes(&head), (std::vector<sysLockFreeNode*>{&b, &a, &c}));
  const uint64_t headTag = head.tag;
  EXPECT_EQ(sysLockFreeList::popFront(&head), &b);
  EXPECT_TRUE(sysLockFreeList::isRemoved(&b));
  EXPECT_EQ(b.next, word(&a) | 1); // a removed node still leads on
  EXPECT_EQ(head.next, word(&a));
  EXPECT_EQ(head.tag, headTag + 1);
  EXPECT_EQ(sysLockFreeList::removeFront(&head), &c); // answers the new first node
  EXPECT_EQ(sysLockFreeList::popFront(&head), &c);
  EXPECT_EQ(sysLockFreeList::popFront(&head), nullptr);
}

TEST(LockFreeList, EmptyListAndBadArguments) {
  sysLockFreeNode head;
  EXPECT_EQ(sysLockFreeList::popFront(&head), nullptr);
  EXPECT_EQ(sysLockFreeList::removeFront(&head), nullptr);
  EXPECT_EQ(head.next, 0u);
  EXPECT_EQ(head.tag, 0u);
  sysLockFreeNode a;
  EXPECT_EQ(sysLockFreeList::insertAfter(nullptr, &a), nullptr);
  EXPECT_EQ(sysLockFreeList::insertAfter(&head, nullptr), nullptr);
  EXPECT_EQ(sysLockFreeList::popFront(nullptr), nullptr);
}

TEST(LockFreeList, RemovedNodeIsNotInserted) {
  sysLockFreeNode head, a, b;
  sysLockFreeList::insertAfter(&head, &a);
  sysLockFreeList::insertAfter(&head, &b);
  ASSERT_EQ(sysLockFreeList::popFront(&head), &b);
  const sysLockFreeNode before = head;
  EXPECT_EQ(sysLockFreeList::insertAfter(&head, &b), nullptr);
  EXPECT_EQ(head.next, before.next);
  EXPECT_EQ(head.tag, before.tag);
  EXPECT_EQ(liveNodes(&head), (std::vector<sysLockFreeNode*>{&a}));
}

TEST(LockFreeList, RemovedNodesInsideTheChainAreSkipped) {
  sysLockFreeNode head, a, b, c, x, y;
  sysLockFreeList::insertAfter(&head, &c);
  sysLockFreeList::insertAfter(&head, &b);
  sysLockFreeList::insertAfter(&head, &a);
  markRemoved(&b);
  EXPECT_EQ(liveNodes(&head), (std::vector<sysLockFreeNode*>{&a, &c}));
  // Inserting after a links past the removed b.
  EXPECT_EQ(sysLockFreeList::insertAfter(&a, &x), &x);
  EXPECT_EQ(a.next, word(&x));
  EXPECT_EQ(x.next, word(&c));
  // A removed position hands the insert on to its first live successor.
  EXPECT_EQ(sysLockFreeList::insertAfter(&b, &y), &y);
  EXPECT_EQ(liveNodes(&head), (std::vector<sysLockFreeNode*>{&a, &x, &c, &y}));
}

TEST(LockFreeList, DetachMarked) {
  sysLockFreeNode head, a;
  EXPECT_EQ(sysLockFreeList::detachMarked(&head), 0u); // empty
  sysLockFreeList::insertAfter(&head, &a);
  EXPECT_EQ(sysLockFreeList::detachMarked(&head), 0u); // not marked
  EXPECT_EQ(head.next, word(&a));
  markRemoved(&head);
  const uint64_t tag = head.tag;
  EXPECT_EQ(sysLockFreeList::detachMarked(&head), word(&a) | 1);
  EXPECT_EQ(head.next, 0u);
  EXPECT_EQ(head.tag, tag + 1);
}

TEST(LockFreeList, UnlinkAnywhereAndInsertAgain) {
  const struct {
    const char* name;
    int victim; // index into {a, b, c} (list order a, b, c)
    std::vector<int> rest;
  } cases[] = {{"first", 0, {1, 2}}, {"middle", 1, {0, 2}}, {"last", 2, {0, 1}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sysLockFreeNode head, nodes[3];
    for (int i = 2; i >= 0; --i)
      sysLockFreeList::insertAfter(&head, &nodes[i]);
    EXPECT_TRUE(sysLockFreeList::unlink(&head, &nodes[c.victim]));
    EXPECT_TRUE(sysLockFreeList::isRemoved(&nodes[c.victim]));
    std::vector<sysLockFreeNode*> want;
    for (int i : c.rest)
      want.push_back(&nodes[i]);
    EXPECT_EQ(liveNodes(&head), want);
    EXPECT_FALSE(sysLockFreeList::unlink(&head, &nodes[c.victim])); // not there any more
    // A removed node is refused until its mark is cleared.
    EXPECT_EQ(sysLockFreeList::insertAfter(&head, &nodes[c.victim]), nullptr);
    EXPECT_TRUE(sysLockFreeList::clearRemoved(&nodes[c.victim]));
    EXPECT_FALSE(sysLockFreeList::clearRemoved(&nodes[c.victim]));
    EXPECT_EQ(sysLockFreeList::insertAfter(&head, &nodes[c.victim]), &nodes[c.victim]);
    EXPECT_EQ(liveNodes(&head).size(), 3u);
  }
  sysLockFreeNode head, stranger;
  EXPECT_FALSE(sysLockFreeList::unlink(&head, &stranger));
  EXPECT_FALSE(sysLockFreeList::unlink(nullptr, &stranger));
  EXPECT_FALSE(sysLockFreeList::clearRemoved(nullptr));
}

TEST(LockFreeList, TakeAllLeavesAChainNewestFirst) {
  sysLockFreeNode head, a, b, c, d;
  EXPECT_EQ(sysLockFreeList::takeAll(&head), nullptr);
  for (sysLockFreeNode* n : {&a, &b, &c})
    sysLockFreeList::insertAfter(&head, n);
  sysLockFreeNode* link = sysLockFreeList::takeAll(&head);
  EXPECT_EQ(head.next, 0u);
  // A push after the take starts a new list.
  EXPECT_EQ(sysLockFreeList::insertAfter(&head, &d), &d);
  std::vector<sysLockFreeNode*> chain;
  while (link != nullptr) {
    chain.push_back(link);
    link = sysLockFreeList::markTaken(link);
  }
  EXPECT_EQ(chain, (std::vector<sysLockFreeNode*>{&c, &b, &a}));
  for (sysLockFreeNode* n : chain)
    EXPECT_TRUE(sysLockFreeList::isRemoved(n));
  EXPECT_EQ(sysLockFreeList::insertAfter(&head, &a), nullptr); // taken: refused
  EXPECT_EQ(liveNodes(&head), (std::vector<sysLockFreeNode*>{&d}));
}

TEST(LockFreeList, ConcurrentPushAndPop) {
  constexpr int kThreads = 4;
  constexpr int kPerThread = 20000;
  struct Item {
    sysLockFreeNode link;
    std::atomic<int32_t> popped{0};
  };
  auto items = std::make_unique<Item[]>(kThreads * kPerThread);
  sysLockFreeNode head;
  std::atomic<int32_t> poppedTotal{0};
  auto popOne = [&]() {
    sysLockFreeNode* n = sysLockFreeList::popFront(&head);
    if (n == nullptr)
      return;
    reinterpret_cast<Item*>(n)->popped.fetch_add(1);
    poppedTotal.fetch_add(1);
  };
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kPerThread; ++i) {
        Item& item = items[t * kPerThread + i];
        ASSERT_EQ(sysLockFreeList::insertAfter(&head, &item.link), &item.link);
        if (i % 2 == 1)
          popOne();
      }
    });
  }
  for (std::thread& t : threads)
    t.join();
  while (popOne(), head.next != 0) {
  }
  EXPECT_EQ(poppedTotal.load(), kThreads * kPerThread);
  int32_t wrong = 0;
  for (int i = 0; i < kThreads * kPerThread; ++i)
    wrong += items[i].popped.load() != 1;
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(sysLockFreeList::popFront(&head), nullptr);
}

// Owner pushes from several threads against a taker that empties the list by
// takeAll or popFront: every push is taken exactly once, and each pusher's
// nodes come out of one taken chain newest first. After takeAll no list
// reaches a node, so it is pushed again (clearRemoved) for further rounds; a
// popped node may still be reached through a node pushed onto it, so the
// popFront run pushes each node once.
TEST(LockFreeList, ConcurrentPushFrontAgainstTakers) {
  constexpr int kThreads = 4;
  constexpr int kPerThread = 20000;
  struct Item {
    sysLockFreeNode link;
    int32_t pusher = 0;
    int32_t sequence = 0; // the pusher's count of pushes, set before each push
    std::atomic<int32_t> taken{0};
  };
  auto items = std::make_unique<Item[]>(kThreads * kPerThread);
  for (int i = 0; i < kThreads * kPerThread; ++i)
    items[i].pusher = i / kPerThread;
  for (bool byPop : {false, true}) {
    SCOPED_TRACE(byPop ? "popFront" : "takeAll");
    const int kRounds = byPop ? 1 : 3;
    for (int i = 0; i < kThreads * kPerThread; ++i)
      items[i].taken.store(0);
    sysLockFreeNode head;
    std::atomic<int32_t> pushersLeft{kThreads};
    std::atomic<int32_t> outOfOrder{0};
    std::atomic<int32_t> takenTotal{0};
    // Per pusher, within one taken chain: newest first.
    auto takeChain = [&](sysLockFreeNode* link) {
      int32_t last[kThreads];
      for (int32_t& l : last)
        l = INT32_MAX;
      while (link != nullptr) {
        auto* item = reinterpret_cast<Item*>(link);
        link = sysLockFreeList::markTaken(link);
        if (item->sequence >= last[item->pusher])
          outOfOrder.fetch_add(1);
        last[item->pusher] = item->sequence;
        item->taken.fetch_add(1);
        takenTotal.fetch_add(1);
      }
    };
    auto takeOnce = [&]() {
      if (!byPop) {
        takeChain(sysLockFreeList::takeAll(&head));
        return;
      }
      while (sysLockFreeNode* n = sysLockFreeList::popFront(&head)) {
        reinterpret_cast<Item*>(n)->taken.fetch_add(1);
        takenTotal.fetch_add(1);
      }
    };
    std::thread taker([&] {
      while (pushersLeft.load() > 0)
        takeOnce();
      takeOnce();
    });
    std::vector<std::thread> pushers;
    for (int t = 0; t < kThreads; ++t) {
      pushers.emplace_back([&, t] {
        for (int round = 0; round < kRounds; ++round) {
          for (int i = 0; i < kPerThread; ++i) {
            Item& item = items[t * kPerThread + i];
            // Wait until the taker has had this node from the round before.
            while (item.taken.load() < round)
              std::this_thread::yield();
            sysLockFreeList::clearRemoved(&item.link);
            item.sequence = round * kPerThread + i;
            ASSERT_EQ(sysLockFreeList::pushFront(&head, &item.link), &item.link);
          }
        }
        pushersLeft.fetch_sub(1);
      });
    }
    for (std::thread& t : pushers)
      t.join();
    taker.join();
    EXPECT_EQ(takenTotal.load(), kThreads * kPerThread * kRounds);
    int32_t wrong = 0;
    for (int i = 0; i < kThreads * kPerThread; ++i)
      wrong += items[i].taken.load() != kRounds;
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(outOfOrder.load(), 0);
    EXPECT_EQ(head.next, 0u);
  }
}

} // namespace
