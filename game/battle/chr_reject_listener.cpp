#include "game/battle/chr_reject_listener.h"

#include "game/character/chr_limited_store.h"

namespace {
// Holds a list's sequence lock for a scope.
class SeqLockScope {
public:
  explicit SeqLockScope(std::atomic<uint32_t>& word) : m_word(word) { seqLockAcquire(m_word); }
  ~SeqLockScope() { seqLockRelease(m_word); }
  SeqLockScope(const SeqLockScope&) = delete;
  SeqLockScope& operator=(const SeqLockScope&) = delete;

private:
  std::atomic<uint32_t>& m_word;
};
} // namespace

bool TChrRejectListenerNode::attach(CChrRejectListenerList* list) {
  detach();
  if (list == nullptr || m_callback == nullptr)
    return false;
  SeqLockScope lock(list->m_lock);
  m_list = list;
  m_prev = list->m_tail;
  m_next = nullptr;
  if (list->m_tail != nullptr)
    list->m_tail->m_next = this;
  else
    list->m_head = this;
  list->m_tail = this;
  ++list->m_count;
  return true;
}

void TChrRejectListenerNode::detach() {
  if (m_list != nullptr)
    m_list->erase(this);
}

void CChrRejectListenerList::unlinkLocked(TChrRejectListenerNode* node) {
  if (node->m_prev != nullptr)
    node->m_prev->m_next = node->m_next;
  else
    m_head = node->m_next;
  if (node->m_next != nullptr)
    node->m_next->m_prev = node->m_prev;
  else
    m_tail = node->m_prev;
  --m_count;
  node->m_list = nullptr;
  node->m_prev = node->m_next = nullptr;
}

void CChrRejectListenerList::erase(TChrRejectListenerNode* node) {
  if (node == nullptr || node->m_list != this)
    return;
  SeqLockScope lock(m_lock);
  unlinkLocked(node);
}

TChrRejectListenerNode* CChrRejectListenerList::erase(TChrRejectListenerNode* first, TChrRejectListenerNode* last) {
  if (first == last)
    return last;
  SeqLockScope lock(m_lock);
  for (TChrRejectListenerNode* node = first; node != nullptr && node != last;) {
    TChrRejectListenerNode* next = node->m_next;
    if (node->m_list == this)
      unlinkLocked(node);
    node = next;
  }
  return last;
}

void CChrRejectListenerList::notify(CChrBase* removed, int16_t index) {
  for (TChrRejectListenerNode* node = m_head; node != nullptr;) {
    TChrRejectListenerNode* next = node->m_next;
    node->m_callback(node->m_owner, removed, index);
    node = next;
  }
}
