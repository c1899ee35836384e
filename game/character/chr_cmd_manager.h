// The character command manager: the process-wide owner of character
// commands. It keeps the pools of command nodes that issuers borrow (128
// fixed, 16 fluid), takes submitted commands from any thread on a lock-free
// request list, and runs them on the game's schedule: the game-main update
// drains the request list once a frame, the back job drains it in load, map
// change and teardown, runs the process lists every pass and asks about the
// character handle the character manager keeps.
//
// Order: the request list is last-in first-out; a drain takes the whole list
// at once and fills list 2 at its front; a run empties list 2 from its end
// into the front of list 0 and then steps list 0 from its front. So the
// commands submitted since the last run go oldest first and ahead of the ones
// still pending from earlier runs, also while submitters push during a drain.
//
// Kind masks: bit k of mask 0 says a kind k command may be on the request
// list, of masks 1-3 that one is on process list 0-2; the pending queries
// skip lists whose mask cannot hold what they look for. All four change by
// atomic or/and: submitters on several threads set mask 0 while the drain
// clears it. The drain clears mask 0 before it pops, so a racing submit can
// leave a bit without a command until the next drain, never a command
// without its bit.
//
// Threads: submit from any thread. Removals from the request list (the drain
// and a node's detach) are serialised by a small spin lock; pushes never
// wait. The process lists belong to whoever runs the lists (the game's own
// threads, in turn); pool nodes are claimed from any thread.
// Queries walk the lists without a lock.
#pragma once

#include <atomic>
#include <cstdint>

#include "game/battle/util_handle.h"
#include "game/character/chr_cmd_node.h"

// An intrusive doubly linked list of command nodes through their process links.
class CChrCmdListProcess {
public:
  CChrCmdListProcess() = default;
  // Unlinks every node.
  ~CChrCmdListProcess() { clear(); }
  CChrCmdListProcess(const CChrCmdListProcess&) = delete;
  CChrCmdListProcess& operator=(const CChrCmdListProcess&) = delete;

  CChrCmdNode* front() const { return m_front; }
  CChrCmdNode* back() const { return m_back; }
  bool isEmpty() const { return m_front == nullptr; }
  int32_t count() const { return m_count; }
  // Links node as the first entry (unlinking it from the list holding it).
  void pushFront(CChrCmdNode* node);
  // Moves every node of other to the front of this list, in other's order;
  // visit(node) sees each node moved.
  template <class Visit>
  void spliceFront(CChrCmdListProcess& other, Visit visit);
  // Unlinks node when this list holds it; false otherwise.
  bool remove(CChrCmdNode* node);
  void clear();
  static CChrCmdNode* next(const CChrCmdNode* node) { return node->processLink.next; }

private:
  CChrCmdNode* m_front = nullptr;
  CChrCmdNode* m_back = nullptr;
  int32_t m_count = 0;
};

template <class Visit>
void CChrCmdListProcess::spliceFront(CChrCmdListProcess& other, Visit visit) {
  if (&other == this || other.m_front == nullptr)
    return;
  for (CChrCmdNode* node = other.m_front; node != nullptr; node = node->processLink.next) {
    node->processLink.owner = this;
    visit(*node);
  }
  other.m_back->processLink.next = m_front;
  if (m_front != nullptr)
    m_front->processLink.prev = other.m_back;
  else
    m_back = other.m_back;
  m_front = other.m_front;
  m_count += other.m_count;
  other.m_front = other.m_back = nullptr;
  other.m_count = 0;
}

class CChrCmdManager {
public:
  static constexpr int32_t kFixedCount = 128;
  static constexpr int32_t kFluidCount = 16;
  static constexpr int32_t kListCount = 3;
  static constexpr uint32_t kKindBits = 0x7FFFu; // bits 0-14
  // Mode bits of submit.
  static constexpr uint8_t kModeRun = 1, kModeQueue = 2, kModeRunLists = 4;
  // submit's answers: run to an end at once, queued, refused.
  enum class Submitted : uint8_t { kDone, kQueued, kRefused };

  CChrCmdManager();
  // Clears the global when it holds this manager; unlinks every node.
  virtual ~CChrCmdManager();
  CChrCmdManager(const CChrCmdManager&) = delete;
  CChrCmdManager& operator=(const CChrCmdManager&) = delete;

  // The manager, made on first use in "mem:Chara"; null when the heap
  // refuses. When two threads race, the first stored stays.
  static CChrCmdManager* instance();
  // The manager or null; never creates.
  static CChrCmdManager* get() { return s_instance.load(std::memory_order_acquire); }
  // Destroys the manager instance made (teardown).
  static void destroy();

  // Runs a claimed, packed node at once (mode bit 0) and/or queues it on
  // the request list (bit 1; bit 2 runs the lists after). True when it ran
  // to code 0 or was queued; false when it failed at once, was not queued,
  // or its link is still on the request list. *how (optional) tells which.
  bool submit(CChrCmdNode* node, uint8_t mode, Submitted* how = nullptr);
  // Moves every requested node to list 2.
  void drainRequests();
  // Moves list 2 into list 0, then steps every node of list 0 once.
  void runLists();
  // Makes node the first entry of list index (3 or more: list 0) and sets
  // its kind bit in that list's mask. False for null.
  bool moveToList(CChrCmdNode* node, uint32_t index);
  // Whether a pending command concerns the character (kinds 2, 3 and 6) or
  // the character key (kinds 1, 7, 8 and 12).
  bool broadcastHandle(const ChrHandle& handle) const;
  bool broadcastKey(uint32_t key) const;
  // A kind 4 command is pending anywhere.
  bool isOperatedChangePending() const;

  // Takes node off the request list and its process list (node detach).
  void unlinkNode(CChrCmdNode* node);
  // Claims the first claimable pool node from the pool's cursor, cycling
  // once; the cursor moves past it. Null when every node is taken.
  CChrCmdNode* acquirePoolNode(bool fluid);

  uint32_t mask(int32_t i) const { return m_masks[i].load(std::memory_order_acquire); }
  const CChrCmdListProcess& list(int32_t i) const { return m_lists[i]; }
  bool hasRequests() const { return m_requests.next != 0; }
  uint32_t fixedCursor() const { return m_fixedCursor.load(std::memory_order_relaxed); }
  uint32_t fluidCursor() const { return m_fluidCursor.load(std::memory_order_relaxed); }
  CChrCmdFixed& fixedNode(int32_t i) { return m_fixed[i]; }
  CChrCmdFluid& fluidNode(int32_t i) { return m_fluid[i]; }
  // Pool nodes that are not idle.
  int32_t activePoolNodes() const;

private:
  static std::atomic<CChrCmdManager*> s_instance;

  template <class Test>
  bool walkPending(uint32_t searchBits, Test test) const;
  void lockRemovals();
  void unlockRemovals() { m_removing.store(false, std::memory_order_release); }

  std::atomic<uint32_t> m_masks[4];
  sysLockFreeNode m_requests; // head of the request list
  std::atomic<bool> m_removing{false};
  CChrCmdListProcess m_lists[kListCount];
  CChrCmdFixed m_fixed[kFixedCount];
  CChrCmdFluid m_fluid[kFluidCount];
  // Where the next pool search starts; any thread may move them (a lost
  // update only moves where the next search starts).
  std::atomic<uint32_t> m_fixedCursor{0};
  std::atomic<uint32_t> m_fluidCursor{0};
};
