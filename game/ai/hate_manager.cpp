#include "game/ai/hate_manager.h"

#include <atomic>
#include <cstring>

#include "game/ai/hate_commu.h"
#include "game/character/chr_base.h"
#include "game/character/chr_coop_identity.h"
#include "system/math/math_helpers.h"
#include "game/online/net_matching.h"

namespace {
std::atomic<CHateManager*> g_hateManager{nullptr};

// A record counts as a target while its target is set and, when it carries a
// handle, the handle still resolves to it.
bool isValidTarget(const HATE_RECORD& r) {
  if (r.target == nullptr)
    return false;
  return r.targetHandle.isEmpty() || r.targetHandle.get() == r.target;
}
} // namespace

bool toHateTransferEntry(const HATE_RECORD& record, HateTransferEntry* out) {
  if (out == nullptr || !isValidTarget(record))
    return false;
  HateTransferEntry entry{};
  entry.key = makeChrKey(record.target->getKey()).value;
  entry.placement = record.target->getPlacementId();
  entry.values[0] = floatToHalfBits(record.amount);
  *out = entry;
  return true;
}

void initHateLink(HATE_REQUEST* link) {
  if (link == nullptr)
    return;
  link->first = ChrHandleWithKey{};
  link->second = ChrHandleWithKey{};
}

void resetHateRequest(HATE_REQUEST* request) {
  if (request == nullptr)
    return;
  initHateLink(request);
  request->kind = kHateReqFree;
}

bool canChrsFight(const CChrBase* a, const CChrBase* b) {
  if (a == nullptr || b == nullptr || a == b)
    return false;
  if (a->param.param.hp <= 0 || b->param.param.hp <= 0)
    return false;
  if (a->getSide() == b->getSide())
    return false;
  return !(a->isPlayerChara() && b->isPlayerSide()) && !(b->isPlayerChara() && a->isPlayerSide());
}

bool isOtherPeerChr(const ChrHandleWithKey& chr) {
  if (!NetMatching::isInSession() || chr.handle.get() == nullptr)
    return false;
  const int32_t owner = chr.key.owner();
  return owner <= 3 && owner != NetMatching::getLocalIndex() && (NetMatching::getOtherMemberMask() >> owner & 1u) != 0;
}

bool isLiveOrOtherPeerChr(const ChrHandleWithKey& chr) {
  const CChrBase* resolved = chr.handle.get();
  if (resolved == nullptr)
    return false;
  return resolved->param.param.hp > 0 || isOtherPeerChr(chr);
}

int32_t getEventHoldCount(const CChrBase& chr) { return chr.eventControlCount; }

CHateManager::CHateManager() { m_linkLock.create(nullptr); }

CHateManager::~CHateManager() { m_linkLock.close(); }

int32_t CHateTable::listTargets(const CChrBase** out, int32_t maximum, float threshold) const {
  int32_t n = 0;
  for (int32_t i = 0; i < m_count && n < maximum; ++i)
    if (isValidTarget(m_entries[i]) && m_entries[i].amount >= threshold)
      out[n++] = m_entries[i].target;
  return n;
}

bool CHateManager::bindParams(const void* table, int64_t size) {
  std::lock_guard<std::mutex> lock(m_lock);
  m_paramA = 0.0f;
  m_paramB = 0.0f;
  if (table == nullptr || size < kParamMinSize)
    return false;
  const auto* bytes = static_cast<const uint8_t*>(table);
  std::memcpy(&m_paramA, bytes + kParamOffsetA, sizeof(float));
  std::memcpy(&m_paramB, bytes + kParamOffsetB, sizeof(float));
  return true;
}

CHateTable* CHateManager::findTable(const CChrBase* holder) {
  for (int32_t i = 0; i < m_tableCount; ++i)
    if (m_tables[i].m_holder == holder)
      return &m_tables[i];
  return nullptr;
}

const CHateTable* CHateManager::findTable(const CChrBase* holder) const {
  return const_cast<CHateManager*>(this)->findTable(holder);
}

bool CHateManager::setHate(const CChrBase* holder, const CChrBase* target, float amount, const ChrHandle& targetHandle) {
  std::lock_guard<std::mutex> lock(m_lock);
  CHateTable* table = findTable(holder);
  if (table == nullptr) {
    if (m_tableCount >= kTableMax)
      return false;
    table = &m_tables[m_tableCount++];
    table->m_holder = holder;
    table->m_count = 0;
  }
  for (int32_t i = 0; i < table->m_count; ++i) {
    if (table->m_entries[i].target == target) {
      table->m_entries[i].amount = amount;
      table->m_entries[i].targetHandle = targetHandle;
      return true;
    }
  }
  if (table->m_count >= CHateTable::kMaxEntries)
    return false;
  table->m_entries[table->m_count++] = HATE_RECORD{holder, target, amount, targetHandle};
  return true;
}

void CHateManager::clear() {
  std::lock_guard<std::mutex> lock(m_lock);
  m_tableCount = 0;
  m_requestCount.store(0, std::memory_order_release);
  m_flaggedCount = 0;
}

bool CHateManager::postFlaggedChr(const ChrHandleWithKey& chr) {
  std::lock_guard<std::mutex> lock(m_lock);
  if (m_flaggedCount >= kListMax)
    return false;
  m_flagged[m_flaggedCount++] = chr;
  return true;
}

int32_t CHateManager::copyFlaggedChrs(ChrHandleWithKey* out, int32_t maximum) const {
  std::lock_guard<std::mutex> lock(m_lock);
  const int32_t n = m_flaggedCount < maximum ? m_flaggedCount : maximum;
  for (int32_t i = 0; i < n; ++i)
    out[i] = m_flagged[i];
  return n;
}

const HATE_RECORD* CHateManager::findHateRecord(const CChrBase* holder, const CChrBase* target) const {
  std::lock_guard<std::mutex> lock(m_lock);
  const CHateTable* table = findTable(holder);
  if (table == nullptr)
    return nullptr;
  for (int32_t i = 0; i < table->m_count; ++i)
    if (table->m_entries[i].target == target)
      return &table->m_entries[i];
  return nullptr;
}

bool CHateManager::findHolderTable(const CChrBase* holder, const CHateTable** out) const {
  std::lock_guard<std::mutex> lock(m_lock);
  *out = findTable(holder);
  return *out != nullptr;
}

int32_t CHateManager::listTargets(const CChrBase* holder, const CChrBase** out, int32_t maximum) const {
  std::lock_guard<std::mutex> lock(m_lock);
  const CHateTable* table = findTable(holder);
  return table != nullptr ? table->listTargets(out, maximum < kListMax ? maximum : kListMax, m_threshold) : 0;
}

void CHateManager::setThreshold(float value) {
  std::lock_guard<std::mutex> lock(m_lock);
  m_threshold = value;
}

float CHateManager::threshold() const {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_threshold;
}

bool CHateManager::isHateTarget(const CChrBase* target) const {
  std::lock_guard<std::mutex> lock(m_lock);
  for (int32_t t = 0; t < m_tableCount; ++t)
    for (int32_t i = 0; i < m_tables[t].m_count; ++i)
      if (m_tables[t].m_entries[i].target == target)
        return true;
  return false;
}

int32_t CHateManager::listHoldersOf(const CChrBase* target, const CChrBase** out, int32_t maximum) const {
  std::lock_guard<std::mutex> lock(m_lock);
  if (!(m_threshold > 0.0f) || target == nullptr)
    return 0;
  int32_t n = 0;
  for (int32_t t = 0; t < m_tableCount && n < maximum; ++t) {
    const CHateTable& table = m_tables[t];
    for (int32_t i = 0; i < table.m_count; ++i) {
      const HATE_RECORD& r = table.m_entries[i];
      if (r.target == target && isValidTarget(r) && r.amount >= m_threshold) {
        out[n++] = table.m_holder;
        break;
      }
    }
  }
  return n;
}

const HATE_RECORD* CHateManager::topRecord(const CChrBase* holder) const {
  const CHateTable* table = findTable(holder);
  if (table == nullptr)
    return nullptr;
  const HATE_RECORD* top = nullptr;
  for (int32_t i = 0; i < table->m_count; ++i) {
    const HATE_RECORD& r = table->m_entries[i];
    if (isValidTarget(r) && r.amount >= m_threshold && (top == nullptr || r.amount > top->amount))
      top = &r;
  }
  return top;
}

bool CHateManager::hasHateOverThreshold(const CChrBase* holder) const {
  std::lock_guard<std::mutex> lock(m_lock);
  return topRecord(holder) != nullptr;
}

const CChrBase* CHateManager::findTopHateTarget(const CChrBase* holder) const {
  std::lock_guard<std::mutex> lock(m_lock);
  const HATE_RECORD* top = topRecord(holder);
  return top != nullptr ? top->target : nullptr;
}

bool CHateManager::pushRequest(const HATE_REQUEST& request) {
  std::lock_guard<std::mutex> lock(m_lock);
  int32_t n = m_requestCount.load(std::memory_order_acquire);
  do {
    if (n >= kRequestMax)
      return false;
  } while (!m_requestCount.compare_exchange_weak(n, n + 1, std::memory_order_acq_rel));
  m_requests[n] = request;
  return true;
}

bool CHateManager::pushOneChrRequest(int32_t kind, const ChrHandleWithKey& chr) {
  if (!isLiveOrOtherPeerChr(chr))
    return false;
  HATE_REQUEST r;
  r.kind = kind;
  r.first = chr;
  return pushRequest(r);
}

bool CHateManager::pushKind7Request(const ChrHandleWithKey& target, const ChrHandleWithKey& source, uint8_t value) {
  if (source.handle.get() == nullptr || target.handle.get() == nullptr)
    return false;
  HATE_REQUEST r;
  r.kind = 7;
  r.first = source;
  r.second = target;
  r.byteValue = value;
  return pushRequest(r);
}

bool CHateManager::pushKind9Request() {
  HATE_REQUEST r;
  r.kind = 9;
  return pushRequest(r);
}

bool CHateManager::pushKind10Request(const ChrHandleWithKey& target, const ChrHandleWithKey& source, float value1,
                                     float value2, float value3) {
  if (!canChrsFight(source.handle.get(), target.handle.get()))
    return false;
  HATE_REQUEST r;
  r.kind = 10;
  r.first = source;
  r.second = target;
  r.values[0] = value1;
  r.values[1] = value2;
  r.values[2] = value3;
  return pushRequest(r);
}

bool CHateManager::requestAddHate(const ChrHandleWithKey& target, const ChrHandleWithKey& holder, float amount,
                                  int32_t component) {
  if (component < 0 || component > 1 || !canChrsFight(holder.handle.get(), target.handle.get()))
    return false;
  HATE_REQUEST r;
  r.kind = kHateReqAddHate;
  r.first = holder;
  r.second = target;
  r.values[component] = amount;
  return pushRequest(r);
}

bool CHateManager::pushPendingLink(const HATE_REQUEST& link) {
  m_linkLock.lock();
  const bool room = m_pendingLinkCount < kPendingLinkMax;
  if (room)
    m_pendingLinks[m_pendingLinkCount++] = link;
  m_linkLock.unlock();
  return room;
}

int32_t CHateManager::pendingLinkCount() const {
  auto& lock = const_cast<sysMutex&>(m_linkLock);
  lock.lock();
  const int32_t n = m_pendingLinkCount;
  lock.unlock();
  return n;
}

int32_t CHateManager::copyPendingLinks(HATE_REQUEST* out, int32_t maximum) const {
  auto& lock = const_cast<sysMutex&>(m_linkLock);
  lock.lock();
  int32_t n = 0;
  for (; n < m_pendingLinkCount && n < maximum; ++n)
    out[n] = m_pendingLinks[n];
  lock.unlock();
  return n;
}

void CHateManager::removeTargetLocked(const CChrBase* target, CHateTable* only) {
  for (int32_t t = 0; t < m_tableCount; ++t) {
    CHateTable& table = m_tables[t];
    if (only != nullptr && &table != only)
      continue;
    int32_t kept = 0;
    for (int32_t i = 0; i < table.m_count; ++i)
      if (table.m_entries[i].target != target)
        table.m_entries[kept++] = table.m_entries[i];
    table.m_count = kept;
  }
}

// The table effects of the kinds the manager names; the others change no table.
void CHateManager::applyRequest(const HATE_REQUEST& request) {
  const CChrBase* source = request.first.handle.get();
  const CChrBase* target = request.second.handle.get();
  switch (request.kind) {
  case kHateReqSetHate:
  case kHateReqAddHate:
  case kHateReqSetComponents: {
    if (source == nullptr || target == nullptr)
      return;
    const HATE_RECORD* record = findHateRecord(source, target);
    float amount = request.values[0];
    if (request.kind == kHateReqAddHate && record != nullptr)
      amount += record->amount;
    // -1 keeps the current value.
    if (request.kind == kHateReqSetComponents && amount == -1.0f)
      amount = record != nullptr ? record->amount : 0.0f;
    setHate(source, target, amount, request.second.handle);
    return;
  }
  case kHateReqRemoveTargetEverywhere: {
    if (source == nullptr)
      return;
    std::lock_guard<std::mutex> lock(m_lock);
    removeTargetLocked(source, nullptr);
    return;
  }
  case kHateReqDropHolder: {
    if (source == nullptr)
      return;
    std::lock_guard<std::mutex> lock(m_lock);
    CHateTable* table = findTable(source);
    if (table == nullptr)
      return;
    *table = m_tables[--m_tableCount];
    return;
  }
  case kHateReqRemoveTarget:
  case kHateReqDropPair: {
    if (source == nullptr || target == nullptr)
      return;
    std::lock_guard<std::mutex> lock(m_lock);
    if (CHateTable* table = findTable(source))
      removeTargetLocked(target, table);
    return;
  }
  default:
    return;
  }
}

void CHateManager::sendRequests() {
  const int32_t pending = requestCount();
  if (!HateCommu::resizeRecordBuffer(static_cast<uint64_t>(pending), HateCommu::defaultRecord()))
    if (HateCommu::recordCapacity() == 0)
      return;
  for (int32_t i = 0; i < pending; ++i) {
    HATE_REQUEST request;
    {
      std::lock_guard<std::mutex> lock(m_lock);
      request = m_requests[i];
    }
    HateCommu::appendRequest(request);
  }
  HateCommu::sendRecords();
}

void CHateManager::processRequests() {
  if (NetMatching::isInSession() && requestCount() > 0)
    sendRequests();
  HateCommu::processReceived();
  HATE_REQUEST requests[kRequestMax];
  const int32_t n = copyRequests(requests, kRequestMax);
  clearRequests();
  for (int32_t i = 0; i < n; ++i)
    applyRequest(requests[i]);
}

bool CHateManager::pushRequest(int32_t kind, const ChrHandleWithKey& holder, const ChrHandleWithKey& target) {
  HATE_REQUEST r;
  r.kind = kind;
  r.first = holder;
  r.second = target;
  return pushRequest(r);
}

int32_t CHateManager::copyRequests(HATE_REQUEST* out, int32_t maximum) const {
  std::lock_guard<std::mutex> lock(m_lock);
  const int32_t count = m_requestCount.load(std::memory_order_acquire);
  const int32_t n = count < maximum ? count : maximum;
  for (int32_t i = 0; i < n; ++i)
    out[i] = m_requests[i];
  return n;
}

int32_t CHateManager::requestCount() const { return m_requestCount.load(std::memory_order_acquire); }

void CHateManager::clearRequests() {
  std::lock_guard<std::mutex> lock(m_lock);
  m_requestCount.store(0, std::memory_order_release);
}

void CHateManager::runStep() {
  if (CHateManager* manager = instance())
    manager->processRequests();
}

CHateManager* CHateManager::instance() {
  return g_hateManager.load(std::memory_order_acquire);
}

CHateManager* CHateManager::install(CHateManager* manager) {
  return g_hateManager.exchange(manager, std::memory_order_acq_rel);
}
