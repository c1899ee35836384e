// Intrusive lock-free singly linked list over 16-byte compare-and-swap. Every
// node starts with a (next, tag) pair that only changes as a whole, with the tag
// raised by one, so a node removed and inserted again between a reader's look
// and its swap is noticed. Bit 0 of next marks the node itself as removed.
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
bool compareExchange128(sysLockFreeNode* target, sysLockFreeNode* expected, const sysLockFreeNode& desired);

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
  // the node's pair is stored, only the head is swapped.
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
