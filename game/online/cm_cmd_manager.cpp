#include "game/online/cm_cmd_manager.h"

#include <atomic>
#include <cstring>

#include "game/online/net_matching.h"
#include "system/memory/sys_new.h"

namespace {
std::atomic<CCmCmdManager*> g_manager{nullptr};
std::mutex g_createLock;

constexpr uint8_t kCategoryPlain = 0;
constexpr uint8_t kCategoryRequest = 1;
constexpr uint8_t kCategoryRelayedPlain = 4;
constexpr uint8_t kCategoryRelayedRequest = 5;

uint32_t ownBit() { return 1u << NetMatching::getLocalIndex(); }
} // namespace

CCmCmdManager* CCmCmdManager::getInstance() {
  if (CCmCmdManager* m = g_manager.load(std::memory_order_acquire))
    return m;
  std::lock_guard guard(g_createLock);
  if (CCmCmdManager* m = g_manager.load(std::memory_order_acquire))
    return m;
  auto* made = new (16, kCmNetHeapArea, 1) CCmCmdManager;
  g_manager.store(made, std::memory_order_release);
  return made;
}

CCmCmdManager* CCmCmdManager::instance() { return g_manager.load(std::memory_order_acquire); }

void CCmCmdManager::destroyInstance() {
  std::lock_guard guard(g_createLock);
  sysMemDestroy(g_manager.exchange(nullptr, std::memory_order_acq_rel));
}

CCmCmdManager::CCmCmdManager() {
  // One lock for every list of the manager, as the pools and lists move
  // nodes between each other.
  m_listLock.create(nullptr);
  for (CCmCmdList* list : {&m_fixedFree, &m_fluidFree, &m_receivedList, &m_dispatchList})
    list->setLock(&m_listLock);
  for (CCmCmdFixed& node : m_fixedPool) {
    node.homeList = &m_fixedFree;
    m_fixedFree.pushBack(&node, false);
  }
  for (CCmCmdFluid& node : m_fluidPool) {
    node.homeList = &m_fluidFree;
    m_fluidFree.pushBack(&node, false);
  }
  m_serial = static_cast<uint32_t>(NetMatching::getLocalIndex()) * 4096u;
}

CCmCmdManager::~CCmCmdManager() {
  std::lock_guard guard(m_mutex);
  m_receiveHandlers.clear();
  m_dispatchHandlers.clear();
  for (CCmCmdList* list : {&m_receivedList, &m_dispatchList})
    list->releaseAll();
  // Pool nodes leave their lists as they are destroyed; the lists stop locking first.
  for (CCmCmdList* list : {&m_fixedFree, &m_fluidFree, &m_receivedList, &m_dispatchList})
    list->setLock(nullptr);
  m_listLock.close();
}

template <class NodeT>
NodeT* CCmCmdManager::takeFree(CCmCmdList& list) {
  std::lock_guard guard(m_mutex);
  CCmCmdNode* node = list.front();
  if (node == nullptr)
    return nullptr;
  list.remove(node, true);
  return static_cast<NodeT*>(node);
}

CCmCmdFixed* CCmCmdManager::allocFixed() { return takeFree<CCmCmdFixed>(m_fixedFree); }

CCmCmdFluid* CCmCmdManager::allocFluid() { return takeFree<CCmCmdFluid>(m_fluidFree); }

uint32_t CCmCmdManager::resolveTargets(int32_t code) const {
  const uint32_t own = ownBit();
  const uint32_t everyone = own | NetMatching::getMemberMask();
  // Outside a session the host is this member.
  const uint32_t host = NetMatching::isInSession() ? 1u << NetMatching::getHostIndex() : own;
  uint32_t mask = 0;
  switch (code) {
  case kCmTargetSelf: mask = own; break;
  case kCmTargetOthers: mask = everyone & ~own; break;
  case kCmTargetHost: mask = host; break;
  case kCmTargetNone: mask = 0; break;
  case kCmTargetAll: mask = everyone; break;
  default: {
    const uint32_t word = static_cast<uint32_t>(code);
    mask = (word & kCmTargetMaskForm) != 0 ? word & 0x0FFFFFFFu : 1u << (word & 31u);
    if ((word & kCmTargetAddSelf) != 0)
      mask |= own;
    if ((word & kCmTargetAddHost) != 0)
      mask |= host;
    if ((word & kCmTargetFlip) != 0)
      mask ^= everyone;
    break;
  }
  }
  return mask & everyone;
}

uint16_t CCmCmdManager::nextSerial() {
  std::lock_guard guard(m_mutex);
  const uint32_t base = static_cast<uint32_t>(NetMatching::getLocalIndex()) * 4096u;
  if (m_serial < base || m_serial >= base + 4095u)
    m_serial = base;
  const uint16_t serial = static_cast<uint16_t>(m_serial);
  ++m_serial;
  if (m_serial == base + 4095u)
    m_serial = base;
  return serial;
}

bool CCmCmdManager::send(CCmCmdNode* node, bool reliable) {
  if (node == nullptr)
    return false;
  CmCmdHeader* header = node->header();
  if (header == nullptr || node->size > kCmFluidPayloadMax ||
      (node->size > kCmFixedPayloadMax && (header->flags & kCmFlagLarge) == 0))
    return false;
  const uint32_t mask = resolveTargets(node->target);
  if (mask == 0)
    return false;
  if (header->serial == kCmSerialUnassigned)
    header->serial = nextSerial();
  header->flags = static_cast<uint8_t>(reliable ? header->flags | kCmFlagReliable : header->flags & ~kCmFlagReliable);
  const int32_t own = NetMatching::getLocalIndex();
  bool sent = true;
  for (int32_t member = 0; member < 4; ++member) {
    if ((mask >> member & 1u) == 0)
      continue;
    if (NetMatching::isInSession() && member != own) {
      sent = m_wire != nullptr && m_wire->sendPacket(member, node->payload, node->size, reliable) && sent;
    } else {
      // The loop-back: this member receives its own copy as from itself.
      onReceive(own, node->payload, node->size);
    }
  }
  node->target = static_cast<int32_t>(mask | mask << 16);
  node->state = kCmNodeDone;
  return sent;
}

bool CCmCmdManager::addProcNode(CCmCmdProcNode* node) { return m_receiveHandlers.insert(node); }

bool CCmCmdManager::addDispatchNode(CCmCmdProcNode* node) { return m_dispatchHandlers.insert(node); }

bool CCmCmdManager::onReceive(int32_t member, const uint8_t* packet, uint32_t length) {
  if (packet == nullptr || length < sizeof(CmCmdHeader) || member < 0 || member > 3)
    return false;
  CmCmdHeader header;
  readCmCmdHeader(packet, length, &header);
  const bool large = (header.flags & kCmFlagLarge) != 0;
  if ((header.flags & kCmFlagFragmented) != 0 || length > (large ? kCmFluidPayloadMax : kCmFixedPayloadMax))
    return false;
  // The packet goes into a temporary node first; the ring slot takes it over.
  CCmCmdFixed fixed;
  CCmCmdFluid fluid;
  CCmCmdNode& temp = length <= kCmFixedPayloadMax ? static_cast<CCmCmdNode&>(fixed) : fluid;
  if (temp.allocPayload(packet, length, member) == nullptr)
    return false;
  std::lock_guard guard(m_recvLock);
  ICmdQueue<CCmCmdNode>& ring = length <= kCmFixedPayloadMax ? static_cast<ICmdQueue<CCmCmdNode>&>(m_fixedRing)
                                                             : static_cast<ICmdQueue<CCmCmdNode>&>(m_fluidRing);
  if (ring.isFull())
    return false;
  CCmCmdNode* slot = ring.pushSlot();
  slot->copyFrom(&temp);
  CmCmdHeader* h = slot->header();
  // A relayed request names its final targets in the sender field: it becomes
  // the node's target and the sender field the sending member.
  if (cmCategoryOf(h->flags) == kCategoryRelayedRequest) {
    int32_t targets = h->sender;
    if ((h->flags & kCmFlagOriginMask) != 0)
      targets = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint16_t>(h->sender)) | kCmTargetMaskForm);
    h->sender = static_cast<int16_t>(member);
    h->flags = static_cast<uint8_t>(h->flags & ~kCmFlagOriginMask);
    slot->target = targets;
    slot->savedTarget = targets;
  }
  return true;
}

uint32_t CCmCmdManager::pendingReceived() const {
  std::lock_guard guard(const_cast<std::mutex&>(m_recvLock));
  return m_fixedRing.getCount() + m_fluidRing.getCount();
}

void CCmCmdManager::receive() {
  {
    std::lock_guard recv(m_recvLock);
    std::lock_guard guard(m_mutex);
    while (!m_fluidRing.isEmpty()) {
      CCmCmdFluid* entry = m_fluidRing.pop();
      CCmCmdFluid* node = allocFluid();
      if (node == nullptr) {
        entry->reset();
        continue;
      }
      node->copyFrom(entry);
      m_receivedList.pushBack(node, true);
    }
    while (!m_fixedRing.isEmpty() && m_fixedFree.count() != 0) {
      CCmCmdFixed* entry = m_fixedRing.pop();
      CCmCmdFixed* node = allocFixed();
      node->copyFrom(entry);
      m_receivedList.pushBack(node, true);
    }
  }
  while (CCmCmdNode* node = m_receivedList.front()) {
    m_receivedList.remove(node, true);
    const uint8_t category = cmCategoryOf(node->header()->flags);
    if (category == kCategoryRequest || category == kCategoryRelayedRequest) {
      m_dispatchList.pushBack(node, true);
      continue;
    }
    if (category == kCategoryRelayedPlain)
      relayToOthers(node);
    const CCmCmdProcNode* taker = m_receiveHandlers.findFirst([node](CCmCmdProcNode* h) { return h->call(node) != 0; });
    if (taker == nullptr)
      node->process();
  }
}

void CCmCmdManager::dispatch() {
  while (CCmCmdNode* node = m_dispatchList.front()) {
    m_dispatchList.remove(node, true);
    int32_t answer = 0;
    m_dispatchHandlers.findFirst([node, &answer](CCmCmdProcNode* h) {
      answer = h->call(node);
      return answer != 0;
    });
    if (answer == kCmDispatchShare || answer == kCmDispatchShareDirect)
      shareRequest(node, answer);
    else if (answer >= kCmDispatchForwardFirst && answer < kCmDispatchForwardFirst + 4)
      forwardTo(node, answer - kCmDispatchForwardFirst);
    node->process();
  }
}

void CCmCmdManager::relayToOthers(CCmCmdNode* node) {
  // The host passes a guest's command on to the members that did not see it:
  // as a plain command, so nobody relays it again.
  const CmCmdHeader* h = node->header();
  const int32_t own = NetMatching::getLocalIndex();
  if (!NetMatching::isInSession() || !NetMatching::isHost() || m_wire == nullptr || h->sender == own)
    return;
  const uint32_t mask = NetMatching::getMemberMask() & ~(1u << own) &
                        ~(h->sender >= 0 && h->sender < 4 ? 1u << h->sender : 0u);
  if (mask == 0)
    return;
  uint8_t copy[kCmFluidPayloadMax];
  std::memcpy(copy, node->payload, node->size);
  copy[1] = cmWithCategory(copy[1], kCategoryPlain);
  const bool reliable = (copy[1] & kCmFlagReliable) != 0;
  for (int32_t member = 0; member < 4; ++member) {
    if ((mask >> member & 1u) != 0)
      m_wire->sendPacket(member, copy, node->size, reliable);
  }
}

void CCmCmdManager::forwardTo(CCmCmdNode* node, int32_t member) {
  const int32_t own = NetMatching::getLocalIndex();
  if (m_wire == nullptr || member == own || (NetMatching::getMemberMask() >> member & 1u) == 0)
    return;
  m_wire->sendPacket(member, node->payload, node->size, (node->header()->flags & kCmFlagReliable) != 0);
}

void CCmCmdManager::shareRequest(CCmCmdNode* node, int32_t answer) {
  CmCmdHeader* h = node->header();
  const bool reliable = (h->flags & kCmFlagReliable) != 0;
  if (cmCategoryOf(h->flags) == kCategoryRelayedRequest) {
    h->flags = cmWithCategory(h->flags, kCategoryPlain);
    send(node, reliable);
    return;
  }
  if (NetMatching::isAuthority()) {
    h->flags = cmWithCategory(h->flags, kCategoryPlain);
    node->target = kCmTargetAll;
    send(node, reliable);
    return;
  }
  // A guest runs its own copy and sends the command through the host.
  h->flags = cmWithCategory(h->flags, kCategoryPlain);
  node->target = kCmTargetSelf;
  send(node, reliable);
  h->flags = cmWithCategory(h->flags, answer == kCmDispatchShare ? kCategoryRelayedPlain : kCategoryPlain);
  node->target = kCmTargetHost;
  send(node, reliable);
}

bool sendGameCommand28() {
  if (!NetMatching::isInSession())
    return false;
  CCmCmdManager* manager = CCmCmdManager::getInstance();
  CCmCmdFixed* node = manager != nullptr ? manager->allocFixed() : nullptr;
  if (node == nullptr)
    return false;
  uint8_t header[8];
  writeCmCmdHeader(header, 28, kCmFlagReliable, static_cast<int16_t>(NetMatching::getLocalIndex()));
  const bool sent = node->setPayload(header, sizeof header, kCmTargetAll) && manager->send(node, true);
  node->process();
  return sent;
}

namespace {
std::atomic<uint32_t> g_syncFlags{0};
} // namespace

uint32_t cmUpdateSyncFlags(uint32_t mask, uint32_t bits) {
  uint32_t word = g_syncFlags.load(std::memory_order_relaxed);
  while (!g_syncFlags.compare_exchange_weak(word, (word & ~mask) | (bits & mask), std::memory_order_acq_rel))
    ;
  return (word & ~mask) | (bits & mask);
}

uint32_t cmSyncFlags() { return g_syncFlags.load(std::memory_order_acquire); }

bool sendMemberLeftCommand(int32_t member) {
  if (!NetMatching::isInSession() || member < 0 || member > 3)
    return false;
  CCmCmdManager* manager = CCmCmdManager::getInstance();
  CCmCmdFixed* node = manager != nullptr ? manager->allocFixed() : nullptr;
  if (node == nullptr)
    return false;
  uint8_t bytes[kCmMemberLeftSize] = {};
  writeCmCmdHeader(bytes, kCmMemberLeftCommand, kCmFlagReliable, static_cast<int16_t>(NetMatching::getLocalIndex()));
  const uint32_t word = static_cast<uint32_t>(member);
  std::memcpy(bytes + 8, &word, sizeof word);
  const bool sent = node->setPayload(bytes, sizeof bytes, kCmTargetOthers) && manager->send(node, true);
  node->process();
  return sent;
}

int takeMemberLeftCommand(CCmCmdNode* node) {
  if (node == nullptr || node->commandId() != kCmMemberLeftCommand)
    return 0;
  if (node->size >= kCmMemberLeftSize) {
    uint32_t member;
    std::memcpy(&member, node->payload + 8, sizeof member);
    CCmShareData* share = GetCmShareData();
    if (member < 4 && share != nullptr)
      share->setMemberSlot(static_cast<int32_t>(member), CCmShareData::kSlotEmpty);
  }
  node->process();
  return 1;
}
