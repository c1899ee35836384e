#include "game/ai/hate_manager.h"

#include <atomic>
#include <cstring>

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
  m_requestCount = 0;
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
  if (m_requestCount >= kRequestMax)
    return false;
  m_requests[m_requestCount++] = request;
  return true;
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
  const int32_t n = m_requestCount < maximum ? m_requestCount : maximum;
  for (int32_t i = 0; i < n; ++i)
    out[i] = m_requests[i];
  return n;
}

int32_t CHateManager::requestCount() const {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_requestCount;
}

void CHateManager::clearRequests() {
  std::lock_guard<std::mutex> lock(m_lock);
  m_requestCount = 0;
}

CHateManager* CHateManager::instance() {
  return g_hateManager.load(std::memory_order_acquire);
}

CHateManager* CHateManager::install(CHateManager* manager) {
  return g_hateManager.exchange(manager, std::memory_order_acq_rel);
}
