// The process-wide list of lazily created singletons, destroyed in order at exit.
#pragma once

#include <cstdint>
#include <functional>

namespace link_list {

// Link of a circular doubly linked list with a sentinel. A link is linked when
// both neighbours are set.
class CLinkBaseD {
public:
  constexpr CLinkBaseD() = default;
  constexpr CLinkBaseD(CLinkBaseD* next, CLinkBaseD* prev) : m_next(next), m_prev(prev) {}
  bool isLinked() const { return m_next != nullptr && m_prev != nullptr; }

  CLinkBaseD* m_next = nullptr;
  CLinkBaseD* m_prev = nullptr;
};

} // namespace link_list

// Node part binding a link to its list and node types: remembers the owning list.
template <class List, class Node, class Link>
class TNodeBaseD {
public:
  List* owner() const { return m_owner; }

protected:
  List* m_owner = nullptr;
};

class _CSingletonDestroyList;

// One registered singleton: its link and the callable that destroys it.
class _CSingletonDestroyNode
    : public TNodeBaseD<_CSingletonDestroyList, _CSingletonDestroyNode, link_list::CLinkBaseD>,
      public link_list::CLinkBaseD {
public:
  explicit _CSingletonDestroyNode(std::function<void()> destroyer) : m_destroyer(std::move(destroyer)) {}
  // Unlinks the node from its owner list and destroys its callable.
  virtual ~_CSingletonDestroyNode();
  _CSingletonDestroyNode(const _CSingletonDestroyNode&) = delete;
  _CSingletonDestroyNode& operator=(const _CSingletonDestroyNode&) = delete;

  const std::function<void()>& destroyer() const { return m_destroyer; }

private:
  friend class _CSingletonDestroyList;
  std::function<void()> m_destroyer;
};

class _CSingletonDestroyList {
public:
  // The one list of the process (constant-initialised: usable from any static initialiser).
  static _CSingletonDestroyList& get();

  // addNode on the process-wide list; nothing once teardown has begun.
  static void add(_CSingletonDestroyNode* node);
  // runAll on the process-wide list; nothing once teardown has begun.
  static void destroyAll();
  // Marks the process-wide list as torn down: later adds and runs do nothing.
  static void beginTeardown();
  static bool tornDown();
  // Unlinks the node from its owner list (nothing when not linked).
  static void remove(_CSingletonDestroyNode* node);

  // Appends the node to this list; a linked node is unlinked first; null is
  // ignored. Waits for the list's spin lock, so a registration is never dropped.
  void addNode(_CSingletonDestroyNode* node);
  // Runs every node's destroyer from first to last, taking each successor before
  // the call, so a destroyer may delete its own node.
  void runAll();

  int32_t count() const { return m_count; }
  // First and last node, null when empty.
  _CSingletonDestroyNode* first() const;
  _CSingletonDestroyNode* last() const;

  constexpr _CSingletonDestroyList() : m_sentinel(&m_sentinel, &m_sentinel) {}
  _CSingletonDestroyList(const _CSingletonDestroyList&) = delete;
  _CSingletonDestroyList& operator=(const _CSingletonDestroyList&) = delete;

private:
  void unlinkLocked(_CSingletonDestroyNode* node);

  link_list::CLinkBaseD m_sentinel;
  int32_t m_count = 0;
  uint32_t m_lock = 0;
};
