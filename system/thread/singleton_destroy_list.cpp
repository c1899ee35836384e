#include "system/thread/singleton_destroy_list.h"

#include <atomic>

#include "system/thread/spin_lock.h"

namespace {

constinit _CSingletonDestroyList g_list;
std::atomic<bool> g_tornDown{false};

_CSingletonDestroyNode* asNode(link_list::CLinkBaseD* link) { return static_cast<_CSingletonDestroyNode*>(link); }

} // namespace

_CSingletonDestroyNode::~_CSingletonDestroyNode() { _CSingletonDestroyList::remove(this); }

_CSingletonDestroyList& _CSingletonDestroyList::get() { return g_list; }

void _CSingletonDestroyList::unlinkLocked(_CSingletonDestroyNode* node) {
  node->m_prev->m_next = node->m_next;
  node->m_next->m_prev = node->m_prev;
  node->m_next = nullptr;
  node->m_prev = nullptr;
  node->m_owner = nullptr;
  --m_count;
}

void _CSingletonDestroyList::add(_CSingletonDestroyNode* node) {
  if (!g_tornDown.load(std::memory_order_acquire))
    g_list.addNode(node);
}

void _CSingletonDestroyList::destroyAll() {
  if (!g_tornDown.load(std::memory_order_acquire))
    g_list.runAll();
}

void _CSingletonDestroyList::addNode(_CSingletonDestroyNode* node) {
  if (node == nullptr)
    return;
  remove(node);
  sysSpinLockGuard guard(&m_lock);
  node->m_prev = m_sentinel.m_prev;
  node->m_next = &m_sentinel;
  m_sentinel.m_prev->m_next = node;
  m_sentinel.m_prev = node;
  ++m_count;
  node->m_owner = this;
}

void _CSingletonDestroyList::remove(_CSingletonDestroyNode* node) {
  if (node == nullptr)
    return;
  _CSingletonDestroyList* owner = node->m_owner;
  if (owner == nullptr)
    return;
  sysSpinLockGuard guard(&owner->m_lock);
  if (node->m_owner == owner && node->isLinked())
    owner->unlinkLocked(node);
}

void _CSingletonDestroyList::runAll() {
  link_list::CLinkBaseD* link = m_sentinel.m_next;
  while (link != &m_sentinel) {
    link_list::CLinkBaseD* next = link->m_next;
    const std::function<void()>& destroyer = asNode(link)->m_destroyer;
    if (destroyer)
      destroyer();
    link = next;
  }
}

void _CSingletonDestroyList::beginTeardown() { g_tornDown.store(true, std::memory_order_release); }

bool _CSingletonDestroyList::tornDown() { return g_tornDown.load(std::memory_order_acquire); }

_CSingletonDestroyNode* _CSingletonDestroyList::first() const {
  return m_sentinel.m_next == &m_sentinel ? nullptr : asNode(m_sentinel.m_next);
}

_CSingletonDestroyNode* _CSingletonDestroyList::last() const {
  return m_sentinel.m_prev == &m_sentinel ? nullptr : asNode(m_sentinel.m_prev);
}
