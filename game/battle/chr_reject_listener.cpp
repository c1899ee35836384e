#include "game/battle/chr_reject_listener.h"

void TChrRejectListenerNode::attach(CChrRejectListenerList* list) {
  detach();
  if (list == nullptr)
    return;
  m_list = list;
  m_prev = list->m_tail;
  m_next = nullptr;
  if (list->m_tail != nullptr)
    list->m_tail->m_next = this;
  else
    list->m_head = this;
  list->m_tail = this;
  ++list->m_count;
}

void TChrRejectListenerNode::detach() {
  CChrRejectListenerList* list = m_list;
  if (list == nullptr)
    return;
  if (m_prev != nullptr)
    m_prev->m_next = m_next;
  else
    list->m_head = m_next;
  if (m_next != nullptr)
    m_next->m_prev = m_prev;
  else
    list->m_tail = m_prev;
  --list->m_count;
  m_list = nullptr;
  m_prev = m_next = nullptr;
}

CChrRejectListenerList::~CChrRejectListenerList() {
  while (m_head != nullptr)
    m_head->detach();
}

void CChrRejectListenerList::notify(CChrBase* removed) {
  for (TChrRejectListenerNode* node = m_head; node != nullptr;) {
    TChrRejectListenerNode* next = node->m_next;
    if (node->m_callback != nullptr)
      node->m_callback(node->m_owner, removed);
    node = next;
  }
}
