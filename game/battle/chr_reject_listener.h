// Listeners told when a character leaves the world: managers that keep
// characters by key or handle (the hit chains, the target gauges, the UI)
// link a node and drop what names the removed character. The character
// manager owns the list and calls it, in link order, from its removal on the
// frame thread, without the list's lock: nodes are linked and unlinked under
// the list's sequence lock (byte 0 of the word 255, byte 1 the lock byte,
// bits 16-31 a change count), never from a listener and never while phase
// jobs run.
#pragma once

#include <atomic>
#include <cstdint>

class CChrBase;
class CChrRejectListenerList;

class TChrRejectListenerNode {
public:
  // The removed character and the list index it had.
  using Callback = void (*)(void* owner, CChrBase* removed, int16_t index);

  TChrRejectListenerNode() = default;
  // Detaches from its list.
  ~TChrRejectListenerNode() { detach(); }
  TChrRejectListenerNode(const TChrRejectListenerNode&) = delete;
  TChrRejectListenerNode& operator=(const TChrRejectListenerNode&) = delete;

  // Sets what the node calls (owner is handed back to the callback).
  void bind(void* owner, Callback callback) {
    m_owner = owner;
    m_callback = callback;
  }
  // Links the node at the end of list (detaching it from another first).
  // A node without a callback is never linked: false.
  bool attach(CChrRejectListenerList* list);
  // Unlinks the node; nothing when it is in no list.
  void detach();
  bool isAttached() const { return m_list != nullptr; }
  TChrRejectListenerNode* next() const { return m_next; }

private:
  friend class CChrRejectListenerList;
  void* m_owner = nullptr;
  Callback m_callback = nullptr;
  CChrRejectListenerList* m_list = nullptr;
  TChrRejectListenerNode* m_prev = nullptr;
  TChrRejectListenerNode* m_next = nullptr;
};

class CChrRejectListenerList {
public:
  CChrRejectListenerList() = default;
  // Unlinks every node.
  ~CChrRejectListenerList() { clear(); }
  CChrRejectListenerList(const CChrRejectListenerList&) = delete;
  CChrRejectListenerList& operator=(const CChrRejectListenerList&) = delete;

  // Calls every node with the removed character and its list index, in link
  // order, without the lock. A callback may detach its own node.
  void notify(CChrBase* removed, int16_t index);
  // Unlinks node when it is in this list (under the lock).
  void erase(TChrRejectListenerNode* node);
  // Unlinks the nodes from first up to (not including) last, in link order,
  // under the lock; last (null: the end) is answered.
  TChrRejectListenerNode* erase(TChrRejectListenerNode* first, TChrRejectListenerNode* last);
  // Unlinks every node under the lock.
  void clear() { erase(m_head, nullptr); }
  TChrRejectListenerNode* front() const { return m_head; }
  int count() const { return m_count; }
  uint32_t lockWord() const { return m_lock.load(std::memory_order_relaxed); }

private:
  friend class TChrRejectListenerNode;
  void unlinkLocked(TChrRejectListenerNode* node);

  TChrRejectListenerNode* m_head = nullptr;
  TChrRejectListenerNode* m_tail = nullptr;
  int m_count = 0;
  std::atomic<uint32_t> m_lock{0xFFu};
};
