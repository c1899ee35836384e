// Index over the free blocks of one heap area, for the allocator itself and its
// tests. A treap keyed by block address whose nodes also keep the largest
// payload of their subtree: the first block that fits, counted from either end
// of the area, is found in logarithmic time however many smaller free blocks lie
// before it. The nodes live in a pool beside the area, and a slot table maps the
// address of a free block to its node (two free blocks are never closer than
// 128 bytes, so each slot of 128 bytes holds at most one).
#pragma once

#include <cstddef>
#include <cstdint>

struct sysMemFreeNode {
  uint8_t* block;   // header of the free block
  uint64_t payload; // its payload, kept equal to the header's
  uint64_t largest; // largest payload in the subtree rooted here
  uint32_t left;    // lower addresses
  uint32_t right;   // higher addresses
  uint32_t parent;
  uint32_t priority;
};

class sysMemFreeIndex {
public:
  static constexpr uint32_t kSlotShift = 7;

  // Bytes of zeroed memory the index of an area of areaSize bytes works in.
  static size_t bytesFor(int64_t areaSize) {
    const size_t slots = static_cast<size_t>(areaSize >> kSlotShift) + 1;
    return (slots + 2) * sizeof(sysMemFreeNode) + slots * sizeof(uint32_t);
  }

  // Takes memory of bytesFor(areaSize) zero bytes for the area starting at base.
  void attach(void* memory, const uint8_t* base, int64_t areaSize) {
    const size_t slots = static_cast<size_t>(areaSize >> kSlotShift) + 1;
    m_nodes = static_cast<sysMemFreeNode*>(memory);
    m_slots = reinterpret_cast<uint32_t*>(m_nodes + slots + 2);
    m_base = base;
    clear();
  }
  void detach() {
    m_nodes = nullptr;
    m_slots = nullptr;
    m_base = nullptr;
    m_root = 0;
  }

  // Forgets every node.
  void clear() {
    m_root = 0;
    m_unused = 1; // node 0 stands for "none"; its largest payload stays 0
    m_reuse = 0;
  }

  // Adds a free block; *lower and *higher receive its neighbours in address
  // order (null at an end).
  uint32_t insert(uint8_t* block, uint64_t payload, uint8_t** lower, uint8_t** higher) {
    const uint32_t x = newNode();
    sysMemFreeNode& n = m_nodes[x];
    n.block = block;
    n.payload = payload;
    n.largest = payload;
    n.left = 0;
    n.right = 0;
    n.priority = nextPriority();
    uint32_t parent = 0;
    uint32_t y = m_root;
    uint32_t below = 0;
    uint32_t above = 0;
    bool leftOfParent = false;
    while (y != 0) {
      sysMemFreeNode& p = m_nodes[y];
      if (p.largest < payload)
        p.largest = payload;
      parent = y;
      leftOfParent = block < p.block;
      if (leftOfParent) {
        above = y;
        y = p.left;
      } else {
        below = y;
        y = p.right;
      }
    }
    n.parent = parent;
    if (parent == 0)
      m_root = x;
    else if (leftOfParent)
      m_nodes[parent].left = x;
    else
      m_nodes[parent].right = x;
    while (n.parent != 0 && m_nodes[n.parent].priority < n.priority)
      rotateUp(x);
    m_slots[slotOf(block)] = x;
    *lower = below != 0 ? m_nodes[below].block : nullptr;
    *higher = above != 0 ? m_nodes[above].block : nullptr;
    return x;
  }

  void erase(uint32_t x) {
    for (;;) {
      const uint32_t l = m_nodes[x].left;
      const uint32_t r = m_nodes[x].right;
      if (l == 0 || r == 0)
        break;
      rotateUp(m_nodes[l].priority > m_nodes[r].priority ? l : r);
    }
    sysMemFreeNode& n = m_nodes[x];
    const uint32_t child = n.left != 0 ? n.left : n.right;
    const uint32_t parent = n.parent;
    if (child != 0)
      m_nodes[child].parent = parent;
    if (parent == 0)
      m_root = child;
    else if (m_nodes[parent].left == x)
      m_nodes[parent].left = child;
    else
      m_nodes[parent].right = child;
    refresh(parent);
    n.left = m_reuse;
    m_reuse = x;
  }

  void setPayload(uint32_t x, uint64_t payload) {
    m_nodes[x].payload = payload;
    refresh(x);
  }

  // Gives node x to another block that takes the same place in address order.
  void move(uint32_t x, uint8_t* block, uint64_t payload) {
    m_nodes[x].block = block;
    m_slots[slotOf(block)] = x;
    setPayload(x, payload);
  }

  // Node of a block that is on the index.
  uint32_t nodeOf(const void* block) const { return m_slots[slotOf(block)]; }
  const sysMemFreeNode& node(uint32_t x) const { return m_nodes[x]; }
  uint32_t root() const { return m_root; }
  uint64_t largest() const { return m_nodes == nullptr ? 0 : m_nodes[m_root].largest; }

  // Lowest-addressed node whose payload is at least need (need > 0), or 0.
  uint32_t lowestFit(uint64_t need) const {
    uint32_t x = m_root;
    if (m_nodes[x].largest < need)
      return 0;
    for (;;) {
      const sysMemFreeNode& n = m_nodes[x];
      if (m_nodes[n.left].largest >= need)
        x = n.left;
      else if (n.payload >= need)
        return x;
      else
        x = n.right;
    }
  }

  // Highest-addressed node whose payload is at least need (need > 0), or 0.
  uint32_t highestFit(uint64_t need) const {
    uint32_t x = m_root;
    if (m_nodes[x].largest < need)
      return 0;
    for (;;) {
      const sysMemFreeNode& n = m_nodes[x];
      if (m_nodes[n.right].largest >= need)
        x = n.right;
      else if (n.payload >= need)
        return x;
      else
        x = n.left;
    }
  }

private:
  size_t slotOf(const void* block) const {
    return static_cast<size_t>(static_cast<const uint8_t*>(block) - m_base) >> kSlotShift;
  }

  uint32_t newNode() {
    if (m_reuse != 0) {
      const uint32_t x = m_reuse;
      m_reuse = m_nodes[x].left;
      return x;
    }
    return m_unused++;
  }

  uint32_t nextPriority() {
    // xorshift32: any sequence independent of the addresses keeps the treap balanced.
    m_seed ^= m_seed << 13;
    m_seed ^= m_seed >> 17;
    m_seed ^= m_seed << 5;
    return m_seed;
  }

  void pull(uint32_t x) {
    sysMemFreeNode& n = m_nodes[x];
    uint64_t largest = n.payload;
    if (m_nodes[n.left].largest > largest)
      largest = m_nodes[n.left].largest;
    if (m_nodes[n.right].largest > largest)
      largest = m_nodes[n.right].largest;
    n.largest = largest;
  }

  // Recomputes the largest payloads from x up, stopping where nothing changes.
  void refresh(uint32_t x) {
    while (x != 0) {
      const uint64_t before = m_nodes[x].largest;
      pull(x);
      if (m_nodes[x].largest == before)
        return;
      x = m_nodes[x].parent;
    }
  }

  // Lifts x above its parent.
  void rotateUp(uint32_t x) {
    sysMemFreeNode& n = m_nodes[x];
    const uint32_t p = n.parent;
    sysMemFreeNode& pn = m_nodes[p];
    const uint32_t g = pn.parent;
    if (pn.left == x) {
      pn.left = n.right;
      if (n.right != 0)
        m_nodes[n.right].parent = p;
      n.right = p;
    } else {
      pn.right = n.left;
      if (n.left != 0)
        m_nodes[n.left].parent = p;
      n.left = p;
    }
    pn.parent = x;
    n.parent = g;
    if (g == 0)
      m_root = x;
    else if (m_nodes[g].left == p)
      m_nodes[g].left = x;
    else
      m_nodes[g].right = x;
    pull(p);
    pull(x);
  }

  sysMemFreeNode* m_nodes = nullptr;
  uint32_t* m_slots = nullptr;
  const uint8_t* m_base = nullptr;
  uint32_t m_root = 0;
  uint32_t m_unused = 1;
  uint32_t m_reuse = 0;
  uint32_t m_seed = 2463534242u;
};
