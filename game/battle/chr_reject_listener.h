// Listeners told when a character leaves the world: managers that keep
// characters by key or handle (the hit chains, the target gauges, the UI)
// attach a node and drop what names the removed character. The character
// manager notifies its list on the main thread, between frames; nodes attach
// and detach there too, so the list needs no lock of its own.
#pragma once

class CChrBase;
class CChrRejectListenerList;

class TChrRejectListenerNode {
public:
  using Callback = void (*)(void* owner, CChrBase* removed);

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
  void attach(CChrRejectListenerList* list);
  // Unlinks the node; nothing when it is in no list.
  void detach();
  bool isAttached() const { return m_list != nullptr; }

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
  // Detaches every node.
  ~CChrRejectListenerList();
  CChrRejectListenerList(const CChrRejectListenerList&) = delete;
  CChrRejectListenerList& operator=(const CChrRejectListenerList&) = delete;

  // Calls every bound node with the removed character, in attach order. A
  // callback may detach its own node.
  void notify(CChrBase* removed);
  int count() const { return m_count; }

private:
  friend class TChrRejectListenerNode;
  TChrRejectListenerNode* m_head = nullptr;
  TChrRejectListenerNode* m_tail = nullptr;
  int m_count = 0;
};
