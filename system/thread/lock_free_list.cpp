#include "system/thread/lock_free_list.h"

using sysLockFreeDetail::nextWord;

namespace {

// The two halves are read one after the other; a torn pair only makes the
// following 16-byte swap fail and the caller retry.
void load(const sysLockFreeNode* node, uintptr_t* next, uint64_t* tag) {
  *tag = __atomic_load_n(&node->tag, __ATOMIC_ACQUIRE);
  *next = __atomic_load_n(&node->next, __ATOMIC_ACQUIRE);
}

bool swap(sysLockFreeNode* node, uintptr_t oldNext, uint64_t oldTag, uintptr_t newNext) {
  sysLockFreeNode expected{oldNext, oldTag};
  return compareExchange128(node, &expected, sysLockFreeNode{newNext, oldTag + 1});
}

sysLockFreeNode* toNode(uintptr_t word) {
  return reinterpret_cast<sysLockFreeNode*>(word & ~sysLockFreeList::kRemoved);
}

// First live node of the chain starting at node (node itself when live).
sysLockFreeNode* firstLive(sysLockFreeNode* node) {
  while (node != nullptr && (nextWord(node) & sysLockFreeList::kRemoved) != 0)
    node = toNode(nextWord(node));
  return node;
}

// Points the head past removed nodes at its front, by swap so that no concurrent
// insert at the front is lost.
void repairHead(sysLockFreeNode* head) {
  for (;;) {
    uintptr_t first = 0;
    uint64_t tag = 0;
    load(head, &first, &tag);
    sysLockFreeNode* live = firstLive(toNode(first));
    if (reinterpret_cast<uintptr_t>(live) == first || (first & sysLockFreeList::kRemoved) != 0)
      return;
    if (swap(head, first, tag, reinterpret_cast<uintptr_t>(live)))
      return;
  }
}

} // namespace

sysLockFreeNode* sysLockFreeList::takeAll(sysLockFreeNode* head) {
  if (head == nullptr)
    return nullptr;
  for (;;) {
    uintptr_t first = 0;
    uint64_t tag = 0;
    load(head, &first, &tag);
    if (first == 0)
      return nullptr;
    if (swap(head, first, tag, 0))
      return toNode(first);
  }
}

bool sysLockFreeList::unlink(sysLockFreeNode* head, sysLockFreeNode* node) {
  if (head == nullptr || node == nullptr)
    return false;
  for (;;) {
    // The predecessor: only the head changes under concurrent inserts, and a
    // swap on it from a stale read fails, so the walk starts again.
    sysLockFreeNode* p = head;
    uintptr_t observed = 0;
    uint64_t tag = 0;
    load(p, &observed, &tag);
    while (toNode(observed) != node) {
      p = toNode(observed);
      if (p == nullptr)
        return false;
      load(p, &observed, &tag);
    }
    if ((observed & kRemoved) != 0)
      return false; // the predecessor is being removed: not ours to touch
    uintptr_t own = 0;
    uint64_t ownTag = 0;
    load(node, &own, &ownTag);
    if ((own & kRemoved) != 0)
      return false;
    if (!swap(p, observed, tag, own))
      continue;
    while (!swap(node, own, ownTag, own | kRemoved))
      load(node, &own, &ownTag);
    return true;
  }
}

sysLockFreeNode* sysLockFreeList::insertAfter(sysLockFreeNode* position, sysLockFreeNode* node) {
  if (node == nullptr || position == nullptr)
    return nullptr;
  for (;;) {
    uintptr_t own = 0;
    uint64_t ownTag = 0;
    load(node, &own, &ownTag);
    if ((own & kRemoved) != 0)
      return nullptr;
    sysLockFreeNode* p = firstLive(position);
    if (p == nullptr)
      return nullptr;
    uintptr_t observed = 0;
    uint64_t tag = 0;
    load(p, &observed, &tag);
    if ((observed & kRemoved) != 0)
      continue; // p was removed meanwhile
    sysLockFreeNode* successor = firstLive(toNode(observed));
    // The node's own pair changes by swap too, so a stale reader of it fails.
    if (!swap(node, own, ownTag, reinterpret_cast<uintptr_t>(successor)))
      continue;
    if (swap(p, observed, tag, reinterpret_cast<uintptr_t>(node)))
      return node;
  }
}

sysLockFreeNode* sysLockFreeList::unlinkFront(sysLockFreeNode* head, sysLockFreeNode** successor) {
  for (;;) {
    uintptr_t first = 0;
    uint64_t headTag = 0;
    load(head, &first, &headTag);
    sysLockFreeNode* node = toNode(first);
    if (node == nullptr)
      return nullptr;
    uintptr_t next = 0;
    uint64_t tag = 0;
    load(node, &next, &tag);
    if ((next & kRemoved) != 0) {
      repairHead(head); // another remover marked it and has not swung the head yet
      continue;
    }
    if (!swap(node, next, tag, next | kRemoved))
      continue;
    if (!swap(head, first, headTag, next))
      repairHead(head);
    *successor = firstLive(toNode(next));
    return node;
  }
}

sysLockFreeNode* sysLockFreeList::popFront(sysLockFreeNode* head) {
  if (head == nullptr)
    return nullptr;
  sysLockFreeNode* successor = nullptr;
  return unlinkFront(head, &successor);
}

sysLockFreeNode* sysLockFreeList::removeFront(sysLockFreeNode* head) {
  if (head == nullptr)
    return nullptr;
  sysLockFreeNode* successor = nullptr;
  return unlinkFront(head, &successor) == nullptr ? nullptr : successor;
}

sysLockFreeNode* sysLockFreeList::nextLive(sysLockFreeNode** iterator) {
  if (iterator == nullptr || *iterator == nullptr)
    return nullptr;
  *iterator = firstLive(toNode(nextWord(*iterator)));
  return *iterator;
}

uintptr_t sysLockFreeList::detachMarked(sysLockFreeNode* head) {
  if (head == nullptr)
    return 0;
  for (;;) {
    uintptr_t first = 0;
    uint64_t tag = 0;
    load(head, &first, &tag);
    if (first == 0 || (first & kRemoved) == 0)
      return 0;
    if (swap(head, first, tag, 0))
      return first;
  }
}
