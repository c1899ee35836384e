#include "game/online/cm_cmd_proc.h"

#include "system/thread/spin_lock.h"

CCmCmdProcNode::~CCmCmdProcNode() {
  if (link.owner != nullptr)
    link.owner->remove(this);
}

void CCmCmdProcNode::assign(Func function, uint16_t priority_) {
  func = std::move(function);
  priority = priority_;
}

namespace {

// The matching layer's step lists: a pending list under a spin lock (nodes
// register from any thread) and one list per kind, filled by the pass.
struct NetProcLists {
  uint32_t pendingLock = 0;
  CNetProcNode* pending = nullptr;
  CNetProcList kinds[3];
  std::function<void()> sessionStep;
};

NetProcLists& netProcLists() {
  static NetProcLists lists;
  return lists;
}

// Takes node out of the pending list; the caller holds the spin lock.
void dropPendingLocked(NetProcLists& lists, CNetProcNode* node) {
  for (CNetProcNode** p = &lists.pending; *p != nullptr; p = &(*p)->pendingNext)
    if (*p == node) {
      *p = node->pendingNext;
      node->pendingNext = nullptr;
      node->pendingLink = false;
      return;
    }
}

void runKind(CNetProcList& list) {
  std::lock_guard guard(list.mutex());
  for (CNetProcNode* n = list.head(); n != nullptr;) {
    CNetProcNode* following = n->link.next;
    if (!n->func || n->func() != kProceedPending)
      list.remove(n);
    n = following;
  }
}

} // namespace

CNetProcNode::~CNetProcNode() { NetMatching::unregisterProc(this); }

bool CNetProcNode::isLinked() const { return pendingLink || link.owner != nullptr; }

namespace NetMatching {

bool registerProc(CNetProcNode* node) {
  if (node == nullptr || node->kind < CNetProcNode::kKindFirst || node->kind > CNetProcNode::kKindThird)
    return false;
  unregisterProc(node);
  NetProcLists& lists = netProcLists();
  sysSpinLockGuard guard(&lists.pendingLock);
  CNetProcNode** tail = &lists.pending;
  while (*tail != nullptr)
    tail = &(*tail)->pendingNext;
  *tail = node;
  node->pendingLink = true;
  return true;
}

void unregisterProc(CNetProcNode* node) {
  if (node == nullptr)
    return;
  NetProcLists& lists = netProcLists();
  {
    sysSpinLockGuard guard(&lists.pendingLock);
    if (node->pendingLink)
      dropPendingLocked(lists, node);
  }
  if (node->link.owner != nullptr)
    node->link.owner->remove(node);
}

void runMatchingPass() {
  NetProcLists& lists = netProcLists();
  CNetProcNode* moved = nullptr;
  {
    sysSpinLockGuard guard(&lists.pendingLock);
    moved = lists.pending;
    lists.pending = nullptr;
    for (CNetProcNode* n = moved; n != nullptr; n = n->pendingNext)
      n->pendingLink = false;
  }
  while (moved != nullptr) {
    CNetProcNode* following = moved->pendingNext;
    moved->pendingNext = nullptr;
    lists.kinds[moved->kind - 1].insert(moved);
    moved = following;
  }
  runKind(lists.kinds[0]);
  if (lists.sessionStep)
    lists.sessionStep();
  runKind(lists.kinds[1]);
}

void setSessionStep(std::function<void()> step) { netProcLists().sessionStep = std::move(step); }

} // namespace NetMatching
