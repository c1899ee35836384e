#include "game/ui/ui_message_queue.h"

#include <atomic>

namespace {
std::atomic<CUiMessageQueue*> g_queue{nullptr};
} // namespace

bool CUiMessageQueue::post(uint32_t key, int32_t kind, int32_t queueKind, const UI_POPUP_VALUE& popup) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_refusing)
    return false;
  const UI_MESSAGE message{key, kind, queueKind, popup};
  if (m_count < kCapacity) {
    m_messages[(m_start + m_count) % kCapacity] = message;
    ++m_count;
  } else {
    m_messages[m_start] = message;
    m_start = (m_start + 1) % kCapacity;
  }
  ++m_accepted;
  return true;
}

void CUiMessageQueue::setRefusing(bool refusing) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_refusing = refusing;
}

int32_t CUiMessageQueue::count() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_count;
}

UI_MESSAGE CUiMessageQueue::at(int32_t index) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (index < 0 || index >= m_count)
    return UI_MESSAGE{};
  return m_messages[(m_start + index) % kCapacity];
}

uint32_t CUiMessageQueue::acceptedTotal() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_accepted;
}

void CUiMessageQueue::clear() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_start = 0;
  m_count = 0;
  m_accepted = 0;
}

CUiMessageQueue* uiMessageQueue() { return g_queue.load(std::memory_order_acquire); }

CUiMessageQueue* installUiMessageQueue(CUiMessageQueue* queue) {
  return g_queue.exchange(queue, std::memory_order_acq_rel);
}
