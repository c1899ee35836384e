#include "game/ai/hate_manager.h"

#include <atomic>
#include <cstring>

namespace {
std::atomic<CHateManager*> g_hateManager{nullptr};
}

bool CHateManager::bindParams(const void* table, int64_t size) {
  m_paramA = 0.0f;
  m_paramB = 0.0f;
  if (table == nullptr || size < kParamMinSize)
    return false;
  const auto* bytes = static_cast<const uint8_t*>(table);
  std::memcpy(&m_paramA, bytes + kParamOffsetA, sizeof(float));
  std::memcpy(&m_paramB, bytes + kParamOffsetB, sizeof(float));
  return true;
}

bool CHateManager::setHate(const CChrBase* holder, const CChrBase* target, float amount) {
  for (int32_t i = 0; i < m_count; ++i) {
    if (m_records[i].holder == holder && m_records[i].target == target) {
      m_records[i].amount = amount;
      return true;
    }
  }
  if (m_count >= kRecordMax)
    return false;
  m_records[m_count++] = HATE_RECORD{holder, target, amount};
  return true;
}

const HATE_RECORD* CHateManager::findHateRecord(const CChrBase* holder, const CChrBase* target) const {
  for (int32_t i = 0; i < m_count; ++i) {
    if (m_records[i].holder == holder && m_records[i].target == target)
      return &m_records[i];
  }
  return nullptr;
}

bool CHateManager::isHateTarget(const CChrBase* target) const {
  for (int32_t i = 0; i < m_count; ++i) {
    if (m_records[i].target == target)
      return true;
  }
  return false;
}

bool CHateManager::hasHateOverThreshold(const CChrBase* holder) const {
  return findTopHateTarget(holder) != nullptr;
}

const CChrBase* CHateManager::findTopHateTarget(const CChrBase* holder) const {
  const HATE_RECORD* top = nullptr;
  for (int32_t i = 0; i < m_count; ++i) {
    const HATE_RECORD& r = m_records[i];
    if (r.holder == holder && r.target != nullptr && r.amount >= m_threshold && (top == nullptr || r.amount > top->amount))
      top = &r;
  }
  return top != nullptr ? top->target : nullptr;
}

CHateManager* CHateManager::instance() {
  return g_hateManager.load(std::memory_order_acquire);
}

CHateManager* CHateManager::install(CHateManager* manager) {
  return g_hateManager.exchange(manager, std::memory_order_acq_rel);
}
