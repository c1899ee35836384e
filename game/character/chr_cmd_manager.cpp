#include "game/character/chr_cmd_manager.h"

#include <new>
#include <thread>

#include "game/character/chr_cmd_kinds.h"
#include "system/memory/heap.h"

namespace {
constexpr int kCharaArea = 5; // "mem:Chara"

uint32_t kindBit(const CChrCmdNode& node) {
  const uint32_t kind = node.hasArgs() ? node.argKind() : 0;
  return kind < ChrCmd::kKindCount ? 1u << kind : 0;
}

CChrCmdNode* nodeOfLink(sysLockFreeNode* link) {
  return link != nullptr ? static_cast<ChrCmdRequestLink*>(link)->node : nullptr;
}
} // namespace

// ---------------------------------------------------------------- CChrCmdListProcess

void CChrCmdListProcess::pushFront(CChrCmdNode* node) {
  ChrCmdProcessLink& link = node->processLink;
  if (link.owner != nullptr)
    link.owner->remove(node);
  link.owner = this;
  link.prev = nullptr;
  link.next = m_front;
  if (m_front != nullptr)
    m_front->processLink.prev = node;
  else
    m_back = node;
  m_front = node;
  ++m_count;
}

bool CChrCmdListProcess::remove(CChrCmdNode* node) {
  ChrCmdProcessLink& link = node->processLink;
  if (link.owner != this)
    return false;
  if (link.prev != nullptr)
    link.prev->processLink.next = link.next;
  else
    m_front = link.next;
  if (link.next != nullptr)
    link.next->processLink.prev = link.prev;
  else
    m_back = link.prev;
  link = ChrCmdProcessLink{};
  --m_count;
  return true;
}

void CChrCmdListProcess::clear() {
  while (m_front != nullptr)
    remove(m_front);
}

// ---------------------------------------------------------------- CChrCmdManager

std::atomic<CChrCmdManager*> CChrCmdManager::s_instance{nullptr};

CChrCmdManager::CChrCmdManager() {
  for (std::atomic<uint32_t>& m : m_masks)
    m.store(0, std::memory_order_relaxed);
}

CChrCmdManager::~CChrCmdManager() {
  CChrCmdManager* self = this;
  s_instance.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
  // The lists let go of their nodes before the pools go, so no node is
  // touched after its destructor.
  for (CChrCmdListProcess& list : m_lists)
    list.clear();
  m_requests = sysLockFreeNode{};
}

CChrCmdManager* CChrCmdManager::instance() {
  if (CChrCmdManager* current = get())
    return current;
  void* memory = sysMemAlloc(sizeof(CChrCmdManager), 16, kCharaArea, 1);
  if (memory == nullptr)
    return get();
  auto* made = new (memory) CChrCmdManager();
  CChrCmdManager* expected = nullptr;
  if (s_instance.compare_exchange_strong(expected, made, std::memory_order_acq_rel))
    return made;
  made->~CChrCmdManager();
  sysMemFree(memory);
  return expected;
}

void CChrCmdManager::destroy() {
  CChrCmdManager* current = get();
  if (current == nullptr)
    return;
  current->~CChrCmdManager();
  sysMemFree(current);
}

void CChrCmdManager::lockRemovals() {
  bool expected = false;
  while (!m_removing.compare_exchange_weak(expected, true, std::memory_order_acquire, std::memory_order_relaxed)) {
    expected = false;
    std::this_thread::yield();
  }
}

bool CChrCmdManager::submit(CChrCmdNode* node, uint8_t mode, Submitted* how) {
  if (how != nullptr)
    *how = Submitted::kRefused;
  if (node == nullptr)
    return false;
  if ((mode & kModeRun) != 0) {
    const uint8_t code = processChrCmd(*node);
    if (!ChrCmd::isPending(code)) {
      if (ChrCmd::isSuccess(code) && how != nullptr)
        *how = Submitted::kDone;
      return ChrCmd::isSuccess(code);
    }
  }
  if ((mode & kModeQueue) == 0)
    return false;
  // Submitted (sub-state 0) before it can be seen on the list: a drain on
  // another thread may run and release it at once, and must find it in that
  // state so that the release is the last word.
  // Read before the push: once listed, a drain and run on another thread may
  // finish and release the node at any moment.
  const uint32_t bit = kindBit(*node);
  const StatusSet before = node->setStatusSet(StatusSet::make(node->state(), 0));
  if (sysLockFreeList::pushFront(&m_requests, &node->requestLink) == nullptr) {
    node->setStatusSet(before);
    return false;
  }
  // Set after the push and only when missing: a drain clears the mask before
  // it takes the list, so a bit seen set here still covers this node.
  if ((m_masks[0].load(std::memory_order_acquire) & bit) != bit)
    m_masks[0].fetch_or(bit, std::memory_order_acq_rel);
  if ((mode & kModeRunLists) != 0)
    runLists();
  if (how != nullptr)
    *how = Submitted::kQueued;
  return true;
}

void CChrCmdManager::drainRequests() {
  // Cleared first: a submit racing with the drain can only leave a bit too many.
  m_masks[0].fetch_and(~kKindBits, std::memory_order_acq_rel);
  lockRemovals();
  // The whole list in one swap: popping one node at a time while submitters
  // push would take a submitter's newer command ahead of its older one.
  sysLockFreeNode* link = sysLockFreeList::takeAll(&m_requests);
  uint32_t bits = 0;
  while (link != nullptr) {
    CChrCmdNode* node = nodeOfLink(link);
    link = sysLockFreeList::markTaken(link);
    m_lists[2].pushFront(node);
    bits |= kindBit(*node);
  }
  if (bits != 0)
    m_masks[3].fetch_or(bits, std::memory_order_acq_rel);
  unlockRemovals();
}

void CChrCmdManager::runLists() {
  // List 2 emptied from its end into the front of list 0: list 2's nodes
  // end up ahead of list 0's in their own order, so one splice does it.
  CChrCmdListProcess& incoming = m_lists[2];
  uint32_t moved = 0;
  m_lists[0].spliceFront(incoming, [&moved](const CChrCmdNode& node) { moved |= kindBit(node); });
  if (moved != 0)
    m_masks[1].fetch_or(moved, std::memory_order_acq_rel);
  m_masks[3].fetch_and(~kKindBits, std::memory_order_acq_rel);

  CChrCmdListProcess& running = m_lists[0];
  uint32_t pending = 0;
  for (CChrCmdNode* node = running.front(); node != nullptr;) {
    CChrCmdNode* next = CChrCmdListProcess::next(node);
    const uint8_t code = processChrCmd(*node);
    if (ChrCmd::isPending(code)) {
      pending |= kindBit(*node);
    } else {
      running.remove(node);
      node->release();
    }
    node = next;
  }
  uint32_t old = m_masks[1].load(std::memory_order_acquire);
  while (!m_masks[1].compare_exchange_weak(old, (old & ~kKindBits) | pending, std::memory_order_acq_rel)) {
  }
}

bool CChrCmdManager::moveToList(CChrCmdNode* node, uint32_t index) {
  if (node == nullptr)
    return false;
  if (index >= kListCount)
    index = 0;
  m_lists[index].pushFront(node);
  m_masks[index + 1].fetch_or(kindBit(*node), std::memory_order_acq_rel);
  return true;
}

template <class Test>
bool CChrCmdManager::walkPending(uint32_t searchBits, Test test) const {
  auto concerns = [&](const CChrCmdNode& node) {
    const uint8_t kind = node.argKind();
    return !node.hasArgs() || kind < ChrCmd::kFirstKind || kind > ChrCmd::kLastKind || test(node);
  };
  if ((mask(0) & searchBits) != 0) {
    sysLockFreeNode* it = const_cast<sysLockFreeNode*>(&m_requests);
    while (sysLockFreeList::nextLive(&it) != nullptr) {
      if (concerns(*nodeOfLink(it)))
        return true;
    }
  }
  for (int32_t i = 0; i < kListCount; ++i) {
    if ((mask(i + 1) & searchBits) == 0)
      continue;
    for (const CChrCmdNode* node = m_lists[i].front(); node != nullptr; node = CChrCmdListProcess::next(node)) {
      if (concerns(*node))
        return true;
    }
  }
  return false;
}

bool CChrCmdManager::broadcastHandle(const ChrHandle& handle) const {
  return walkPending(1u << 2 | 1u << 3,
                     [&](const CChrCmdNode& node) { return chrCmdConcernsHandle(node, handle); });
}

bool CChrCmdManager::broadcastKey(uint32_t key) const {
  return walkPending(1u << 1, [&](const CChrCmdNode& node) { return chrCmdConcernsKey(node, key); });
}

bool CChrCmdManager::isOperatedChangePending() const {
  for (int32_t i = 0; i < 4; ++i) {
    if ((mask(i) & 1u << 4) != 0)
      return true;
  }
  return false;
}

void CChrCmdManager::unlinkNode(CChrCmdNode* node) {
  if (node == nullptr)
    return;
  if (!sysLockFreeList::isRemoved(&node->requestLink)) {
    lockRemovals();
    sysLockFreeList::unlink(&m_requests, &node->requestLink);
    unlockRemovals();
  }
  if (CChrCmdListProcess* owner = node->processLink.owner)
    owner->remove(node);
}

CChrCmdNode* CChrCmdManager::acquirePoolNode(bool fluid) {
  const uint32_t size = fluid ? kFluidCount : kFixedCount;
  std::atomic<uint32_t>& cursor = fluid ? m_fluidCursor : m_fixedCursor;
  uint32_t i = cursor.load(std::memory_order_relaxed);
  for (uint32_t step = 0; step < size; ++step, ++i) {
    if (i >= size)
      i = 0;
    CChrCmdNode& node = fluid ? static_cast<CChrCmdNode&>(m_fluid[i]) : static_cast<CChrCmdNode&>(m_fixed[i]);
    if (node.claim()) {
      cursor.store(i + 1 == size ? 0 : i + 1, std::memory_order_relaxed);
      return &node;
    }
  }
  return nullptr;
}

int32_t CChrCmdManager::activePoolNodes() const {
  int32_t n = 0;
  for (const CChrCmdFixed& node : m_fixed)
    n += node.isActive() ? 1 : 0;
  for (const CChrCmdFluid& node : m_fluid)
    n += node.isActive() ? 1 : 0;
  return n;
}
