#include "game/online/cm_cmd_node.h"

#include <cstring>

#include "system/memory/heap.h"

// ---- Header

void writeCmCmdHeader(uint8_t* out, uint8_t id, uint8_t flags, int16_t sender) {
  std::memcpy(out, kCmEmptyHeader, sizeof kCmEmptyHeader);
  out[0] = id;
  out[1] = flags;
  std::memcpy(out + 2, &sender, sizeof sender);
}

bool readCmCmdHeader(const uint8_t* data, uint32_t size, CmCmdHeader* out) {
  if (data == nullptr || size < sizeof(CmCmdHeader))
    return false;
  std::memcpy(out, data, sizeof(CmCmdHeader));
  return true;
}

// ---- Lists

bool CmCmdListLock::create(const char* name) {
  created = mutex.create(name) ? 1 : 0;
  return created != 0;
}

void CmCmdListLock::close() {
  created = 0;
  mutex.close();
}

// Holds a list's lock when asked and the lock exists; releases it on every path.
class CCmCmdList::Guard : public CmCmdListLockScope {
public:
  Guard(const CCmCmdList* list, bool lock) : CmCmdListLockScope(lock && list != nullptr ? list->m_lock : nullptr) {}
};

void CCmCmdList::initHead() {
  next = this;
  prev = this;
  m_count.store(0, std::memory_order_relaxed);
  m_lock = nullptr;
}

CCmCmdNode* CCmCmdList::front() const { return next != this ? static_cast<CCmCmdNode*>(next) : nullptr; }

CCmCmdNode* CCmCmdList::nextOf(const CCmCmdNode* node) const {
  return node != nullptr && node->next != nullptr && node->next != this ? static_cast<CCmCmdNode*>(node->next)
                                                                          : nullptr;
}

bool CCmCmdList::holds(const CCmCmdNode* node) const {
  for (const CmCmdLink* l = next; l != nullptr && l != this; l = l->next)
    if (l == node)
      return true;
  return false;
}

void CCmCmdList::unlinkLocked(CCmCmdNode* node) {
  node->prev->next = node->next;
  node->next->prev = node->prev;
  node->next = nullptr;
  node->prev = nullptr;
  node->m_owner = nullptr;
  if (m_count.load(std::memory_order_relaxed) > 0)
    m_count.fetch_sub(1, std::memory_order_relaxed);
}

bool CCmCmdList::pushBack(CCmCmdNode* node, bool lock) {
  if (node == nullptr)
    return false;
  // Out of the old list under its own lock first: never two list locks at once.
  if (node->isLinked())
    unlinkAny(node, lock);
  Guard guard(this, lock);
  node->prev = prev;
  node->next = this;
  prev->next = node;
  prev = node;
  node->m_owner = this;
  m_count.fetch_add(1, std::memory_order_relaxed);
  return true;
}

void CCmCmdList::remove(CCmCmdNode* node, bool lock) {
  if (node == nullptr)
    return;
  Guard guard(this, lock);
  if (!node->isLinked())
    return;
  if (node->m_owner == this || (node->m_owner == nullptr && holds(node)))
    unlinkLocked(node);
}

CCmCmdNode* CCmCmdList::unlinkAny(CCmCmdNode* node, bool lock) {
  if (node == nullptr)
    return nullptr;
  CCmCmdList* list = node->m_owner != nullptr ? node->m_owner : this;
  Guard guard(list, lock);
  if (!node->isLinked())
    return nullptr;
  if (node->m_owner == nullptr && !list->holds(node))
    return nullptr;
  CmCmdLink* following = node->next;
  list->unlinkLocked(node);
  return following != list ? static_cast<CCmCmdNode*>(following) : nullptr;
}

void CCmCmdList::linkChainAfter(CmCmdLink* link, CmCmdLink* first, CmCmdLink* last, uint32_t count) {
  for (CmCmdLink* l = first;; l = l->next) {
    static_cast<CCmCmdNode*>(l)->m_owner = this;
    if (l == last)
      break;
  }
  CmCmdLink* after = link->next;
  first->prev = link;
  last->next = after;
  link->next = first;
  after->prev = last;
  m_count.fetch_add(count, std::memory_order_relaxed);
}

void CCmCmdList::takeAll(CCmCmdList& source, bool lock) {
  if (&source == this)
    return;
  CmCmdLink* first = nullptr;
  CmCmdLink* last = nullptr;
  uint32_t count = 0;
  {
    Guard guard(&source, lock);
    if (source.next == &source)
      return;
    first = source.next;
    last = source.prev;
    count = source.m_count.load(std::memory_order_relaxed);
    source.next = &source;
    source.prev = &source;
    source.m_count.store(0, std::memory_order_relaxed);
  }
  linkChainAfter(prev, first, last, count);
}

void CCmCmdList::putFrontAll(CCmCmdList& source, bool lock) {
  if (&source == this || source.next == &source)
    return;
  CmCmdLink* first = source.next;
  CmCmdLink* last = source.prev;
  const uint32_t count = source.m_count.load(std::memory_order_relaxed);
  source.next = &source;
  source.prev = &source;
  source.m_count.store(0, std::memory_order_relaxed);
  Guard guard(this, lock);
  linkChainAfter(this, first, last, count);
}

void CCmCmdList::releaseAll() {
  Guard guard(this, true);
  // Nodes whose home is this list stay; every other node leaves it.
  CmCmdLink* l = next;
  while (l != this) {
    CCmCmdNode* node = static_cast<CCmCmdNode*>(l);
    l = l->next;
    node->reset();
    if (node->homeList == this)
      continue;
    unlinkLocked(node);
    if (node->homeList != nullptr)
      node->homeList->pushBack(node, true);
  }
}

// ---- Nodes

CCmCmdNode::CCmCmdNode() = default;

CCmCmdNode::~CCmCmdNode() {
  if (m_owner != nullptr)
    m_owner->remove(this, true);
  CCmCmdNode::reset();
  homeList = nullptr;
}

void CCmCmdNode::resetWords() {
  size = 0;
  target = kCmTargetNone;
  savedTarget = kCmTargetNone;
  age = -1;
  waitCounter = -1;
  savedMask = 0;
  state = kCmNodeIdle;
}

void CCmCmdNode::reset() {
  ticket = CmTextTicket{};
  payload = nullptr;
  resetWords();
}

bool CCmCmdNode::setPayload(const uint8_t* data, uint32_t size_, int32_t target_) {
  payload = const_cast<uint8_t*>(data);
  size = size_;
  target = target_;
  savedTarget = target_;
  return true;
}

uint8_t* CCmCmdNode::allocPayload(const uint8_t* /*source*/, uint32_t /*size*/, int32_t /*target*/) { return nullptr; }

bool CCmCmdNode::copyFrom(CCmCmdNode* other) {
  if (other == nullptr || other == this)
    return false;
  const bool set = setPayload(other->payload, other->size, other->target);
  other->reset();
  return set;
}

bool CCmCmdNode::nextFragment(bool /*advance*/) { return false; }
bool CCmCmdNode::isLastFragment() const { return true; }
const uint8_t* CCmCmdNode::fragmentData() const { return payload; }
uint32_t CCmCmdNode::fragmentSize() const { return size; }

void CCmCmdNode::process() {
  reset();
  if (homeList != nullptr && m_owner != homeList)
    homeList->pushBack(this, true);
}

CmCmdHeader* CCmCmdNode::header() const {
  return payload != nullptr && size >= sizeof(CmCmdHeader) ? reinterpret_cast<CmCmdHeader*>(payload) : nullptr;
}

int32_t CCmCmdNode::commandId() const { return payload != nullptr ? payload[0] : -1; }

// ---- Fixed nodes

CCmCmdFixed::CCmCmdFixed() {
  std::memset(inlineBuf, 0, sizeof inlineBuf);
  std::memcpy(inlineBuf, kCmEmptyHeader, sizeof kCmEmptyHeader);
  payload = inlineBuf;
}

void CCmCmdFixed::reset() {
  std::memcpy(inlineBuf, kCmEmptyHeader, sizeof kCmEmptyHeader);
  payload = inlineBuf;
  resetWords();
}

bool CCmCmdFixed::setPayload(const uint8_t* data, uint32_t size_, int32_t target_) {
  return data != nullptr && allocPayload(data, size_, target_) != nullptr;
}

uint8_t* CCmCmdFixed::allocPayload(const uint8_t* source, uint32_t size_, int32_t target_) {
  if (size_ == 0 || size_ > kCmFixedPayloadMax)
    return nullptr;
  if (source != nullptr)
    std::memmove(inlineBuf, source, size_);
  payload = inlineBuf;
  size = size_;
  target = target_;
  savedTarget = target_;
  return inlineBuf;
}

// ---- Fluid nodes

CCmCmdFluid::CCmCmdFluid() { ownsPayload = 1; }

CCmCmdFluid::~CCmCmdFluid() {
  if (ownerList() != nullptr)
    ownerList()->remove(this, true);
  freeHeap();
  homeList = nullptr;
}

void CCmCmdFluid::freeHeap() {
  if (m_heap != nullptr)
    sysMemFree(m_heap);
  m_heap = nullptr;
  m_heapSize = 0;
}

void CCmCmdFluid::reset() {
  freeHeap();
  CCmCmdNode::reset();
}

uint8_t* CCmCmdFluid::allocPayload(const uint8_t* source, uint32_t size_, int32_t target_) {
  if (size_ == 0 || size_ > kCmFluidPayloadMax)
    return nullptr;
  if (m_heap == nullptr || m_heapSize != size_) {
    reset();
    m_heap = static_cast<uint8_t*>(sysMemAlloc(size_, 16, kCmNetHeapArea, -1));
    if (m_heap == nullptr)
      return nullptr;
    m_heapSize = size_;
  }
  if (source != nullptr && source != m_heap)
    std::memmove(m_heap, source, size_);
  setPayload(m_heap, size_, target_);
  return m_heap;
}

bool CCmCmdFluid::copyFrom(CCmCmdNode* other) {
  if (other == nullptr || other == this)
    return false;
  auto* fluid = dynamic_cast<CCmCmdFluid*>(other);
  if (fluid != nullptr && fluid->ownsPayload != 0 && fluid->m_heap != nullptr && fluid->payload == fluid->m_heap) {
    uint8_t* taken = fluid->m_heap;
    const uint32_t takenSize = fluid->m_heapSize;
    const uint32_t commandSize = fluid->size;
    const int32_t tag = fluid->target;
    fluid->m_heap = nullptr;
    fluid->m_heapSize = 0;
    fluid->reset();
    freeHeap();
    m_heap = taken;
    m_heapSize = takenSize;
    setPayload(taken, commandSize, tag);
    return true;
  }
  const bool set = other->payload != nullptr && allocPayload(other->payload, other->size, other->target) != nullptr;
  other->reset();
  return set;
}

bool isCmCharaCommand(int32_t id) {
  static constexpr struct {
    uint8_t first, last;
  } kRanges[] = {{1, 10},  {13, 20}, {22, 27}, {29, 30}, {34, 34}, {38, 42}, {45, 45}, {51, 51}, {56, 57},
                 {61, 63}, {66, 66}, {68, 69}, {74, 77}, {81, 84}, {88, 88}};
  for (const auto& r : kRanges) {
    if (id >= r.first && id <= r.last)
      return true;
  }
  return false;
}
