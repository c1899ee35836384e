// Intrusive lock-free singly linked list over 16-byte compare-and-swap. Every
// node starts with a (next, tag) pair that only changes as a whole, with the tag
// raised by one, so a node removed and inserted again between a reader's look
// and its swap is noticed (the one exception, pushFront's swap of the head's
// next word alone, is explained there). Bit 0 of next marks the node itself
// as removed.
#pragma once

#include <cstdint>

// Node header and list head (the head is a sentinel node whose next is the first node).
struct alignas(16) sysLockFreeNode {
  uintptr_t next = 0; // successor, bit 0: this node is removed
  uint64_t tag = 0;
};
static_assert(sizeof(sysLockFreeNode) == 16);

// 16-byte compare-and-swap of *target from *expected to desired. On failure
// *expected receives the value observed.
inline bool compareExchange128(sysLockFreeNode* target, sysLockFreeNode* expected, const sysLockFreeNode& desired) {
  using Pair = unsigned __int128;
  Pair* word = reinterpret_cast<Pair*>(target);
  const Pair want = static_cast<Pair>(expected->next) | static_cast<Pair>(expected->tag) << 64;
  const Pair seen =
      __sync_val_compare_and_swap(word, want, static_cast<Pair>(desired.next) | static_cast<Pair>(desired.tag) << 64);
  if (seen == want)
    return true;
  expected->next = static_cast<uintptr_t>(seen);
  expected->tag = static_cast<uint64_t>(seen >> 64);
  return false;
}

class sysLockFreeList {
public:
  static constexpr uintptr_t kRemoved = 1;

  // Links node after the first live node from position on (the head: push at
  // the front). Null when node or position is null, node is marked removed, or
  // no live node is found from position.
  static sysLockFreeNode* insertAfter(sysLockFreeNode* position, sysLockFreeNode* node);
  // Removes the first node and returns it; null when the list is empty.
  static sysLockFreeNode* popFront(sysLockFreeNode* head);
  // Removes the first node and returns its successor (the new first node).
  static sysLockFreeNode* removeFront(sysLockFreeNode* head);
  // Moves *iterator to its first live successor (null at the end) and returns it.
  static sysLockFreeNode* nextLive(sysLockFreeNode** iterator);
  // When the head's next carries the removed mark, empties the head; returns the
  // old next word, or 0 when nothing was done.
  static uintptr_t detachMarked(sysLockFreeNode* head);
  // Whether the node is in the removed state.
  static bool isRemoved(const sysLockFreeNode* node);
  // Links node at the front of the list; null when it is marked removed.
  // For nodes their pusher owns alone (no other thread swaps their pair):
  // the node's pair is stored, only the head's next word is swapped.
  static sysLockFreeNode* pushFront(sysLockFreeNode* head, sysLockFreeNode* node);
  // Empties the list in one swap and answers its former first node (null
  // when empty); the chain stays linked through the nodes' next words, newest
  // first, and inserts from then on start a new list. Removals must be
  // serialised by the caller, as for unlink.
  static sysLockFreeNode* takeAll(sysLockFreeNode* head);
  // Marks a node taken off the list by takeAll as removed and answers its
  // successor in the taken chain. The caller owns the chain alone.
  static sysLockFreeNode* markTaken(sysLockFreeNode* node);
  // Unlinks node from anywhere in the list and marks it removed; false when
  // the list does not hold it. Inserts may run at the same time; removals
  // (this, popFront, removeFront) must be serialised by the caller.
  static bool unlink(sysLockFreeNode* head, sysLockFreeNode* node);
  // Takes a removed node out of the removed state (next 0, tag raised), so it
  // may be inserted again. Only for a node no list reaches any more and that
  // its caller owns alone; false for null or a node that is not marked.
  static bool clearRemoved(sysLockFreeNode* node);

private:
  static sysLockFreeNode* unlinkFront(sysLockFreeNode* head, sysLockFreeNode** successor);
};

namespace sysLockFreeDetail {
inline uintptr_t nextWord(const sysLockFreeNode* node) { return __atomic_load_n(&node->next, __ATOMIC_ACQUIRE); }
// Owned nodes: the pair is stored tag first, so a reader that loads tag then
// next and swaps from them fails on a torn pair.
inline void storeOwned(sysLockFreeNode* node, uintptr_t next) {
  const uint64_t tag = __atomic_load_n(&node->tag, __ATOMIC_RELAXED);
  __atomic_store_n(&node->tag, tag + 1, __ATOMIC_RELEASE);
  __atomic_store_n(&node->next, next, __ATOMIC_RELEASE);
}
} // namespace sysLockFreeDetail

// The owner-only operations stay inline: they sit on the command paths.

inline bool sysLockFreeList::isRemoved(const sysLockFreeNode* node) { return (sysLockFreeDetail::nextWord(node) & kRemoved) != 0; }

inline bool sysLockFreeList::clearRemoved(sysLockFreeNode* node) {
  if (node == nullptr || (sysLockFreeDetail::nextWord(node) & kRemoved) == 0)
    return false;
  sysLockFreeDetail::storeOwned(node, 0);
  return true;
}

inline sysLockFreeNode* sysLockFreeList::pushFront(sysLockFreeNode* head, sysLockFreeNode* node) {
  if (head == nullptr || node == nullptr || (sysLockFreeDetail::nextWord(node) & kRemoved) != 0)
    return nullptr;
  // Only the head's next word is swapped. A push needs no tag of its own:
  // the head's pair can come back to a value seen earlier only after its
  // first node was removed, and every removal swaps the whole pair with the
  // tag raised, so a stale 16-byte swap still fails. The 8-byte swap is the
  // cheaper one, and pushes are the path every command takes.
  uintptr_t first = __atomic_load_n(&head->next, __ATOMIC_ACQUIRE);
  for (;;) {
    sysLockFreeDetail::storeOwned(node, first);
    if (__atomic_compare_exchange_n(&head->next, &first, reinterpret_cast<uintptr_t>(node), false, __ATOMIC_ACQ_REL,
                                    __ATOMIC_ACQUIRE))
      return node;
  }
}

inline sysLockFreeNode* sysLockFreeList::markTaken(sysLockFreeNode* node) {
  if (node == nullptr)
    return nullptr;
  const uintptr_t next = sysLockFreeDetail::nextWord(node);
  if ((next & kRemoved) == 0)
    sysLockFreeDetail::storeOwned(node, next | kRemoved);
  return reinterpret_cast<sysLockFreeNode*>(next & ~kRemoved);
}
