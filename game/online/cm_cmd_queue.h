// Fixed-capacity ring queues of co-op command nodes.
//
// A queue of capacity N holds N+1 nodes constructed in place; one is always
// spare, so pushSlot on a full queue still gives a node (the spare, not
// counted). Users of latest-wins queues release the front node first when the
// queue is full, then take pushSlot. Queue nodes have no home list: releasing
// one only resets it. No lock: a queue belongs to one object and is used from
// that object's jobs or the manager's thread.
#pragma once

#include <cstdint>

#include "game/online/cm_cmd_node.h"

template <class Node>
class ICmdQueue {
public:
  virtual ~ICmdQueue() = default;
  virtual uint32_t getCount() const = 0;
  virtual bool isEmpty() const = 0;
  virtual bool isFull() const = 0;
  // The node at (head + count) mod (N+1), counted when count < N.
  virtual Node* pushSlot() = 0;
  // pushSlot, then copyFrom(node) into it; a null node does nothing.
  virtual void push(Node* node) = 0;
  // The front node, advancing the head when not empty; unchanged when empty.
  virtual Node* pop() = 0;
  virtual Node* front() = 0;
  virtual const Node* front() const = 0;
  // Count to 0 (the head stays).
  virtual void clear() = 0;
  // id -1: not empty; frontOnly: the front command is kind id; otherwise any
  // queued command is kind id. The second argument takes no part.
  virtual bool contains(int32_t id, int32_t ignored, bool frontOnly) const = 0;
};

template <class NodeT, uint32_t N>
class TCmCmdQueue : public ICmdQueue<CCmCmdNode> {
  static_assert(N >= 1);

public:
  static constexpr uint32_t kCapacity = N;
  static constexpr uint32_t kSlots = N + 1;

  TCmCmdQueue() = default;
  ~TCmCmdQueue() override { m_count = 0; }
  TCmCmdQueue(const TCmCmdQueue&) = delete;
  TCmCmdQueue& operator=(const TCmCmdQueue&) = delete;

  uint32_t getCount() const override { return m_count; }
  bool isEmpty() const override { return m_count == 0; }
  bool isFull() const override { return m_count >= N; }
  NodeT* pushSlot() override {
    NodeT* slot = &m_nodes[(m_head + m_count) % kSlots];
    if (m_count < N)
      ++m_count;
    return slot;
  }
  void push(CCmCmdNode* node) override {
    if (node != nullptr)
      pushSlot()->copyFrom(node);
  }
  NodeT* pop() override {
    NodeT* first = &m_nodes[m_head];
    if (m_count > 0) {
      m_head = (m_head + 1) % kSlots;
      --m_count;
    }
    return first;
  }
  NodeT* front() override { return &m_nodes[m_head]; }
  const NodeT* front() const override { return &m_nodes[m_head]; }
  void clear() override { m_count = 0; }
  bool contains(int32_t id, int32_t /*ignored*/, bool frontOnly) const override {
    if (id == -1)
      return m_count != 0;
    const uint8_t kind = static_cast<uint8_t>(id);
    if (frontOnly)
      return m_count != 0 && front()->payload != nullptr && front()->payload[0] == kind;
    for (uint32_t i = 0; i < m_count; ++i) {
      const NodeT& node = m_nodes[(m_head + i) % kSlots];
      if (node.payload != nullptr && node.payload[0] == kind)
        return true;
    }
    return false;
  }
  // The queued node i places after the head (i < count), for walks.
  NodeT* at(uint32_t i) { return &m_nodes[(m_head + i) % kSlots]; }
  uint32_t headIndex() const { return m_head; }

private:
  NodeT m_nodes[kSlots];
  uint32_t m_count = 0;
  uint32_t m_head = 0;
};

template <uint32_t N>
using TCmCmdQueueFixed = TCmCmdQueue<CCmCmdFixed, N>;
template <uint32_t N>
using TCmCmdQueueFluid = TCmCmdQueue<CCmCmdFluid, N>;
