// Handler nodes: functions bound into intrusive nodes and kept in lists sorted
// by priority (lower first; a node goes after every node of lower or equal
// priority, so equal priorities run in insertion order).
//
// CCmCmdProcNode handles received co-op commands (the command manager runs its
// lists); CNetProcNode is a step of the net layer run once per pass of the
// matching thread. Bound functions capture only their owner (`this`): the
// owner outlives its node, and a node leaves its list when destroyed.
//
// A list's operations hold its recursive mutex; handlers run with it held, so
// a handler may unlink nodes (itself included) but must not destroy the node
// that follows it.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>

class CCmCmdNode;

// Result of a net-layer step: low three bits 0 done, 1 pending (run again),
// 2 failed; the upper bits give the failure.
using TProceed = uint8_t;
constexpr TProceed kProceedDone = 0;
constexpr TProceed kProceedPending = 1;

template <class NodeT>
class TProcList;

// The link of a handler node: next, previous, owner list.
template <class NodeT>
struct TProcLink {
  NodeT* next = nullptr;
  NodeT* prev = nullptr;
  TProcList<NodeT>* owner = nullptr;
};

template <class NodeT>
class TProcList {
public:
  TProcList() = default;
  ~TProcList() { clear(); }
  TProcList(const TProcList&) = delete;
  TProcList& operator=(const TProcList&) = delete;

  // Inserts node after every node of lower or equal priority, first taking it
  // out of any list; false for a null node.
  bool insert(NodeT* node) {
    if (node == nullptr)
      return false;
    if (node->link.owner != nullptr)
      node->link.owner->remove(node);
    std::lock_guard guard(m_mutex);
    NodeT* after = m_tail;
    while (after != nullptr && after->priority > node->priority)
      after = after->link.prev;
    node->link.prev = after;
    node->link.next = after != nullptr ? after->link.next : m_head;
    (node->link.next != nullptr ? node->link.next->link.prev : m_tail) = node;
    (after != nullptr ? after->link.next : m_head) = node;
    node->link.owner = this;
    ++m_count;
    return true;
  }
  // Takes node out of this list; nothing when it is elsewhere.
  void remove(NodeT* node) {
    if (node == nullptr)
      return;
    std::lock_guard guard(m_mutex);
    if (node->link.owner != this)
      return;
    (node->link.prev != nullptr ? node->link.prev->link.next : m_head) = node->link.next;
    (node->link.next != nullptr ? node->link.next->link.prev : m_tail) = node->link.prev;
    node->link = TProcLink<NodeT>{};
    --m_count;
  }
  void clear() {
    std::lock_guard guard(m_mutex);
    while (m_head != nullptr)
      remove(m_head);
  }
  // Calls f(node) for each node in order until f answers true; gives that node.
  template <class F>
  NodeT* findFirst(F&& f) {
    std::lock_guard guard(m_mutex);
    for (NodeT* n = m_head; n != nullptr;) {
      NodeT* following = n->link.next;
      if (f(n))
        return n;
      n = following;
    }
    return nullptr;
  }
  NodeT* head() const { return m_head; }
  uint32_t count() const { return m_count; }
  std::recursive_mutex& mutex() { return m_mutex; }

private:
  NodeT* m_head = nullptr;
  NodeT* m_tail = nullptr;
  uint32_t m_count = 0;
  std::recursive_mutex m_mutex;
};

// A handler of received co-op commands: answers nonzero when it took the node.
class CCmCmdProcNode {
public:
  using Func = std::function<int(CCmCmdNode*)>;

  CCmCmdProcNode() = default;
  CCmCmdProcNode(Func function, uint16_t priority_) : func(std::move(function)), priority(priority_) {}
  // Leaves its list under the list's lock.
  ~CCmCmdProcNode();
  CCmCmdProcNode(const CCmCmdProcNode&) = delete;
  CCmCmdProcNode& operator=(const CCmCmdProcNode&) = delete;

  // Moves function in (the old one is destroyed) and stores the priority.
  void assign(Func function, uint16_t priority_);
  // The bound function's answer; 0 without one.
  int call(CCmCmdNode* node) const { return func ? func(node) : 0; }
  bool isLinked() const { return link.owner != nullptr; }

  Func func;
  uint32_t kindWord = 0;
  TProcLink<CCmCmdProcNode> link;
  uint16_t priority = 0;
};
using CCmCmdProcList = TProcList<CCmCmdProcNode>;

// A step of the net layer: run once per matching-thread pass while it answers
// pending; any other answer unlinks it.
class CNetProcNode {
public:
  using Func = std::function<TProceed()>;
  static constexpr uint8_t kKindFirst = 1;  // before the session's own step
  static constexpr uint8_t kKindSecond = 2; // after it
  static constexpr uint8_t kKindThird = 3;  // kept, not run by the pass

  CNetProcNode() = default;
  CNetProcNode(Func function, uint8_t kind_, uint16_t order) : func(std::move(function)), priority(order), kind(kind_) {}
  ~CNetProcNode();
  CNetProcNode(const CNetProcNode&) = delete;
  CNetProcNode& operator=(const CNetProcNode&) = delete;
  bool isLinked() const;

  Func func;
  uint32_t kindWord = 7;
  TProcLink<CNetProcNode> link;
  int32_t value = -1;
  uint16_t priority = 0; // run order within its kind
  uint8_t kind = kKindFirst;
  bool pendingLink = false; // waiting in the pending list
  CNetProcNode* pendingNext = nullptr;
};
using CNetProcList = TProcList<CNetProcNode>;

namespace NetMatching {
// Hands node to the matching layer: it joins the pending list at once and the
// list of its kind at the start of the next pass. False for a null node or a
// kind outside 1-3.
bool registerProc(CNetProcNode* node);
// Takes node out of the matching layer (pending or linked).
void unregisterProc(CNetProcNode* node);
// One pass of the matching thread: links the pending nodes, runs the kind-1
// steps, the session's own step, then the kind-2 steps.
void runMatchingPass();
// The session's own step between the two kinds (none by default; tests).
void setSessionStep(std::function<void()> step);
} // namespace NetMatching
