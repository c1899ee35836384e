#include "game/character/enemy_manager_cm.h"

#include <mutex>

#include "game/character/chr_base.h"
#include "game/character/chr_coop_identity.h"
#include "game/character/chr_manager.h"
#include "game/online/cm_cmd_manager.h"
#include "game/online/cm_utils.h"
#include "game/online/coop_host_copy.h"
#include "system/memory/heap.h"
#include "system/memory/sys_new.h"
#include "system/thread/singleton_destroy_list.h"

namespace {

std::atomic<CEnemyManagerCm*> g_manager{nullptr};
std::mutex g_createLock;

// The shutdown list destroys the manager through this node.
_CSingletonDestroyNode& destroyNode() {
  static _CSingletonDestroyNode node([] { CEnemyManagerCm::destroyInstance(); });
  return node;
}

constexpr uint8_t kRouteHost = 0;
constexpr uint8_t kRouteRelayedPlain = 4;
constexpr uint8_t kRouteRelayedRequest = 5;
constexpr uint8_t kStateCTargetA = 1u << 2;
constexpr uint8_t kStateCTargetB = 1u << 3;

// One command of the send pass: a copy of the record taken under the lock.
struct SendEntry {
  EnemySyncRecord record;
  uint32_t priority;
  uint16_t targetMask;
  uint8_t shortForm;
};

bool matchesChr(const EnemySyncRecord& record, const CChrBase& chr, bool inMap) {
  if (record.charaId() != chr.getCharaId())
    return false;
  uint32_t placement = chr.getSpawnRecordId();
  if (inMap && placement == 0)
    placement = getCurrentMapPlacementId();
  return record.placement() == placement;
}

uint32_t enemyTargetMask(const CChrBase* enemy, bool lock, uint8_t bit) {
  CEnemyManagerCm* manager = CEnemyManagerCm::instance();
  if (enemy == nullptr || manager == nullptr)
    return 0;
  EnemySyncRecord probe;
  probe.write<uint32_t>(EnemySyncRecord::kKey, enemy->getKey());
  probe.write<uint32_t>(EnemySyncRecord::kPlacement, enemy->getPlacementId());
  const uint32_t members = NetMatching::getSessionMemberMask();
  NetMatching::SessionLockScope guard(lock);
  uint32_t mask = 0;
  for (int32_t m = 0; m < 4; ++m) {
    if ((members >> m & 1u) == 0)
      continue;
    EnemySyncRecord copy = probe;
    if (manager->readRecord(m, &copy, false) && copy.isValid() && (copy.bytes[EnemySyncRecord::kStateC] & bit) != 0)
      mask |= 1u << m;
  }
  return mask;
}

} // namespace

// ---- Command object

uint8_t CEnemySyncCmCmdObj::createCommand(CCmCmdNode* node, const CmCmdRequest& request) {
  if (!NetMatching::isInSession())
    return kCmResultNoSession;
  if (node == nullptr || request.id != kCommandId)
    return kCmResultBadRequest;
  const bool reliable =
      request.mode == kCmModeFixedKept || request.mode == kCmModeQueued || request.mode == kCmModeFluidKept;
  const int16_t sender = static_cast<int16_t>(NetMatching::getLocalIndex());
  uint8_t bytes[sizeof(CmCmdHeader) + EnemySyncRecord::kSize] = {};
  uint8_t* body = bytes + sizeof(CmCmdHeader);
  if (m_shortForm) {
    writeCmCmdHeader(bytes, kCommandId, cmWithCategory(reliable ? kCmFlagReliable : 0, kRouteRelayedPlain), sender);
    m_record.writeShortBody(body);
    return node->allocPayload(bytes, kShortSize, kCmTargetHost) != nullptr ? kCmResultDone : kCmResultNoMemory;
  }
  const uint16_t length = m_record.length();
  if (length != EnemySyncRecord::kLengthFull && length != EnemySyncRecord::kLengthPartial)
    return kCmResultBadRequest;
  const uint8_t route = NetMatching::isHost() ? kRouteHost : kRouteRelayedRequest;
  // The full form is longer than a fixed node: without the large flag the
  // command manager refuses to send it (and a receiver to take it).
  static_assert(sizeof(CmCmdHeader) + EnemySyncRecord::kLengthPartial > kCmFixedPayloadMax);
  writeCmCmdHeader(bytes, kCommandId, cmWithCategory((reliable ? kCmFlagReliable : 0) | kCmFlagLarge, route), sender);
  std::memcpy(body, m_record.bytes, length);
  const int32_t target =
      m_targetMask != 0 ? static_cast<int32_t>(kCmTargetMaskForm | m_targetMask) : kCmTargetOthers;
  return node->allocPayload(bytes, sizeof(CmCmdHeader) + length, target) != nullptr ? kCmResultDone
                                                                                    : kCmResultNoMemory;
}

// ---- Singleton

CEnemyManagerCm* CEnemyManagerCm::getInstance() {
  if (CEnemyManagerCm* m = g_manager.load(std::memory_order_acquire))
    return m;
  std::lock_guard guard(g_createLock);
  if (CEnemyManagerCm* m = g_manager.load(std::memory_order_acquire))
    return m;
  auto* made = new (16, -1, -1) CEnemyManagerCm;
  if (made != nullptr) {
    g_manager.store(made, std::memory_order_release);
    _CSingletonDestroyList::add(&destroyNode());
  }
  return made;
}

CEnemyManagerCm* CEnemyManagerCm::instance() { return g_manager.load(std::memory_order_acquire); }

void CEnemyManagerCm::destroyInstance() {
  std::lock_guard guard(g_createLock);
  sysMemDestroy(g_manager.exchange(nullptr, std::memory_order_acq_rel));
}

CEnemyManagerCm::CEnemyManagerCm()
    : m_receiveNode([this](CCmCmdNode* node) { return onSyncCommand(node); }, kHandlerOrder),
      m_classifierNode([](CCmCmdNode* node) { return isSyncCommand(node); }, kHandlerOrder),
      m_sendNode([this] { return sendSyncRecords(); }, CNetProcNode::kKindSecond, kHandlerOrder) {
  m_removalNode.bind(this, [](void* owner, CChrBase* removed, int16_t index) {
    static_cast<CEnemyManagerCm*>(owner)->onChrRemoved(removed, index);
  });
  NetMatching::registerProc(&m_sendNode);
}

CEnemyManagerCm::~CEnemyManagerCm() {
  m_removalNode.detach();
  NetMatching::unregisterProc(&m_sendNode);
  if (m_receiveNode.link.owner != nullptr)
    m_receiveNode.link.owner->remove(&m_receiveNode);
  if (m_classifierNode.link.owner != nullptr)
    m_classifierNode.link.owner->remove(&m_classifierNode);
  CEnemyManagerCm* self = this;
  g_manager.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
}

// ---- Session

void CEnemyManagerCm::startSession(CChrManagerCm* chrManager) {
  reset();
  if (chrManager != nullptr && !m_removalNode.isAttached())
    m_removalNode.attach(&chrManager->rejectListeners());
  if (CCmCmdManager* cm = CCmCmdManager::instance()) {
    cm->addProcNode(&m_receiveNode);
    cm->addDispatchNode(&m_classifierNode);
  }
}

void CEnemyManagerCm::reset() {
  if (m_receiveNode.link.owner != nullptr)
    m_receiveNode.link.owner->remove(&m_receiveNode);
  if (m_classifierNode.link.owner != nullptr)
    m_classifierNode.link.owner->remove(&m_classifierNode);
  NetMatching::SessionLockScope guard(true);
  m_local.clear();
  for (EnemySyncTable& table : m_peers)
    table.clear();
}

EnemySyncTable* CEnemyManagerCm::peerTableOf(int32_t member) {
  const int32_t other = NetMatching::toOtherIndex(member);
  return other >= 0 ? &m_peers[other] : nullptr;
}

const EnemySyncTable* CEnemyManagerCm::peerTable(int32_t member) const {
  return const_cast<CEnemyManagerCm*>(this)->peerTableOf(member);
}

void CEnemyManagerCm::clearPeerTable(int32_t member) {
  NetMatching::SessionLockScope guard(true);
  if (EnemySyncTable* table = peerTableOf(member))
    table->removeAll();
}

// ---- Records

void CEnemyManagerCm::updateLocalRecord(const EnemySyncRecord& record, bool lock) {
  NetMatching::SessionLockScope guard(lock);
  storeEnemyLocalRecord(m_local, record);
}

void CEnemyManagerCm::storePeerRecord(const EnemySyncRecord* record, int32_t sender) {
  if (record == nullptr)
    return;
  NetMatching::SessionLockScope guard(true);
  if (EnemySyncTable* table = peerTableOf(sender))
    storeEnemyPeerRecord(*table, *record);
}

bool CEnemyManagerCm::readRecord(int32_t member, EnemySyncRecord* record, bool lock) {
  if (record == nullptr || member < 0 || member > 3)
    return false;
  NetMatching::SessionLockScope guard(lock);
  const bool local = member == NetMatching::getLocalIndex();
  const EnemySyncTable* table = local ? &m_local : peerTableOf(member);
  const int32_t hit = table != nullptr ? table->find(local ? record->localId() : record->peerId()) : -1;
  if (hit < 0)
    return false;
  record->copyFrom(table->records[hit]);
  return true;
}

uint8_t CEnemyManagerCm::readNearestRecord(EnemySyncRecord* record, bool lock) {
  if (record == nullptr)
    return kNoMember;
  NetMatching::SessionLockScope guard(lock);
  uint8_t nearest = kNoMember;
  EnemySyncRecord best;
  for (int32_t m = 0; m < 4; ++m) {
    EnemySyncRecord copy = *record;
    // A later member takes the place only with a strictly smaller distance.
    if (readRecord(m, &copy, false) && (nearest == kNoMember || copy.distance() < best.distance())) {
      nearest = static_cast<uint8_t>(m);
      best = copy;
    }
  }
  if (nearest != kNoMember)
    record->copyFrom(best);
  return nearest;
}

CChrBase* const* CEnemyManagerCm::findChrForRecord(CChrBase* const* first, CChrBase* const* last,
                                                   const EnemySyncRecord& record) {
  for (; first != last; ++first)
    if (*first != nullptr && matchesChr(record, **first, true))
      return first;
  return last;
}

void CEnemyManagerCm::checkLocalRecords(CChrBase* const* first, CChrBase* const* last) {
  for (int32_t i = 0; i < m_local.count; ++i) {
    EnemySyncRecord& record = m_local.records[i];
    if (record.isValid() && findChrForRecord(first, last, record) == last)
      record.bytes[EnemySyncRecord::kStateA] &= static_cast<uint8_t>(~EnemySyncRecord::kValid);
  }
}

void CEnemyManagerCm::onChrRemoved(CChrBase* chr, int16_t /*index*/) {
  if (chr == nullptr)
    return;
  NetMatching::SessionLockScope guard(true);
  for (int32_t i = 0; i < m_local.count; ++i)
    if (matchesChr(m_local.records[i], *chr, false)) {
      m_local.removeAt(i);
      return;
    }
}

// ---- Commands

TProceed CEnemyManagerCm::sendSyncRecords() {
  const uint32_t map = getCurrentMapPlacementId();
  if (map == makeMapPlacementId(kMapIdNone))
    return kProceedPending;
  if (!NetMatching::isMatchingReady() || coopSessionState().cachedOwnIndex < 0)
    return kProceedPending;
  const int32_t local = NetMatching::getLocalIndex();
  if (local > 2 || m_local.count == 0)
    return kProceedPending;
  const CCmShareData* share = GetCmShareData();
  const uint32_t targets = share != nullptr ? NetMatching::getOtherMemberMask() & share->getMembersOnMap(map, true) : 0;
  float position[4] = {};
  if (share != nullptr && (NetMatching::getSessionMemberMask() >> local & 1u) != 0)
    unpackHalf4To(share->memberEntry(local)->read<uint64_t>(0), position);

  auto* entries = static_cast<SendEntry*>(
      sysMemAlloc(sizeof(SendEntry) * EnemySyncTable::kCapacity, alignof(SendEntry), kCmNetHeapArea, 1));
  if (entries == nullptr)
    return kProceedPending;
  int32_t count = 0;
  const bool shortForm = !NetMatching::isHost();
  {
    NetMatching::SessionLockScope guard(targets != 0);
    for (int32_t i = 0; targets != 0 && i < m_local.count; ++i) {
      const EnemySyncRecord& record = m_local.records[i];
      if (!record.isValid() || record.kind() != EnemySyncRecord::kKindTarget)
        continue;
      uint8_t& countdown = m_local.countdowns[i];
      ++countdown;
      if (record.sendInterval(position) > countdown || count >= EnemySyncTable::kCapacity)
        continue;
      countdown = 0;
      SendEntry* entry = new (&entries[count++]) SendEntry{};
      entry->record.copyFrom(record);
      entry->targetMask = static_cast<uint16_t>(targets);
      entry->shortForm = shortForm ? 1 : 0;
    }
  }
  for (int32_t i = 0; i < count; ++i) {
    CEnemySyncCmCmdObj command(entries[i].record, entries[i].targetMask, entries[i].shortForm != 0);
    CmCmdRequest request;
    request.id = CEnemySyncCmCmdObj::kCommandId;
    request.mode = kCmModeFluidOnce;
    if (!runCmCmdRequest(nullptr, command, request, kCmSendNow))
      break;
  }
  sysMemFree(entries);
  return kProceedPending;
}

int CEnemyManagerCm::onSyncCommand(CCmCmdNode* node) {
  if (isSyncCommand(node) == 0)
    return 0;
  EnemySyncRecord record;
  int32_t sender = -1;
  if (readEnemySyncCommand(node->payload, node->size, NetMatching::getLocalIndex(), &record, &sender))
    storePeerRecord(&record, sender);
  node->process();
  return 1;
}

int CEnemyManagerCm::isSyncCommand(CCmCmdNode* node) {
  return node != nullptr && node->payload != nullptr && node->size > 0 &&
                 node->payload[0] == CEnemySyncCmCmdObj::kCommandId
             ? 1
             : 0;
}

// ---- Member target masks

uint32_t getEnemyTargetMaskA(const CChrBase* enemy, bool lock) { return enemyTargetMask(enemy, lock, kStateCTargetA); }

uint32_t getEnemyTargetMaskB(const CChrBase* enemy, bool lock) { return enemyTargetMask(enemy, lock, kStateCTargetB); }
