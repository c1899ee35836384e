#include "system/platform_services/trophy_queue.h"

#include "platform/os/os.h"
#include "system/platform_services/achievement_client.h"

namespace {
CTrophyUnlockQueue* g_queue = nullptr;
} // namespace

CTrophyUnlockQueue* CTrophyUnlockQueue::create() {
  if (g_queue != nullptr)
    return g_queue;
  Platform::Os::Mutex* mutex = Platform::Os::createMutex("TrophyUnlockQue");
  if (mutex == nullptr)
    return nullptr;
  CTrophyUnlockQueue* queue = new CTrophyUnlockQueue();
  for (int32_t& slot : queue->m_slots)
    slot = kFreeSlot;
  queue->m_mutex = mutex;
  queue->m_semaphore = Platform::Os::createSemaphore(0, kSlotCount, "TrophyUnlock");
  g_queue = queue;
  return queue;
}

CTrophyUnlockQueue* CTrophyUnlockQueue::getInstance() { return g_queue; }

void CTrophyUnlockQueue::destroy() {
  if (g_queue == nullptr)
    return;
  g_queue->stopThread();
  delete g_queue;
  g_queue = nullptr;
}

CTrophyUnlockQueue::~CTrophyUnlockQueue() {
  if (m_semaphore != nullptr)
    Platform::Os::closeSemaphore(m_semaphore);
  Platform::Os::closeMutex(m_mutex);
}

bool CTrophyUnlockQueue::push(int32_t n) {
  if (Platform::Os::lockMutex(m_mutex, Platform::Os::kInfinite) != Platform::Os::WaitResult::Signaled)
    return false;
  bool taken = false;
  for (int32_t& slot : m_slots) {
    if (slot == kFreeSlot) {
      slot = n;
      taken = true;
      break;
    }
  }
  Platform::Os::unlockMutex(m_mutex);
  if (taken && m_semaphore != nullptr)
    Platform::Os::releaseSemaphore(m_semaphore, 1);
  return taken;
}

int32_t CTrophyUnlockQueue::take() {
  if (Platform::Os::lockMutex(m_mutex, Platform::Os::kInfinite) != Platform::Os::WaitResult::Signaled)
    return kFreeSlot;
  int32_t n = kFreeSlot;
  for (int32_t& slot : m_slots) {
    if (slot != kFreeSlot) {
      n = slot;
      slot = kFreeSlot;
      break;
    }
  }
  Platform::Os::unlockMutex(m_mutex);
  return n;
}

int32_t CTrophyUnlockQueue::pendingCount() {
  if (Platform::Os::lockMutex(m_mutex, Platform::Os::kInfinite) != Platform::Os::WaitResult::Signaled)
    return 0;
  int32_t count = 0;
  for (const int32_t slot : m_slots)
    count += slot != kFreeSlot ? 1 : 0;
  Platform::Os::unlockMutex(m_mutex);
  return count;
}

bool CTrophyUnlockQueue::startThread() {
  if (m_thread != nullptr)
    return true;
  if (m_semaphore == nullptr)
    return false;
  Platform::Os::lockMutex(m_mutex, Platform::Os::kInfinite);
  m_stop = false;
  Platform::Os::unlockMutex(m_mutex);
  m_thread = Platform::Os::createThread(&CTrophyUnlockQueue::threadMain, this, 0, "TrophyUnlockThread");
  return m_thread != nullptr;
}

void CTrophyUnlockQueue::stopThread() {
  if (m_thread == nullptr)
    return;
  Platform::Os::lockMutex(m_mutex, Platform::Os::kInfinite);
  m_stop = true;
  Platform::Os::unlockMutex(m_mutex);
  // The semaphore may be at its maximum already; the thread is awake then.
  Platform::Os::releaseSemaphore(m_semaphore, 1);
  Platform::Os::waitThread(m_thread, Platform::Os::kInfinite);
  Platform::Os::closeThread(m_thread);
  m_thread = nullptr;
}

uint32_t CTrophyUnlockQueue::threadMain(void* argument) {
  CTrophyUnlockQueue* queue = static_cast<CTrophyUnlockQueue*>(argument);
  for (;;) {
    if (Platform::Os::waitSemaphore(queue->m_semaphore, Platform::Os::kInfinite) ==
        Platform::Os::WaitResult::Failed)
      return 1;
    for (int32_t n = queue->take(); n != kFreeSlot; n = queue->take()) {
      if (CAchievementClient* client = CAchievementClient::getInstance())
        client->unlockAchievementNumber(n);
    }
    Platform::Os::lockMutex(queue->m_mutex, Platform::Os::kInfinite);
    const bool stop = queue->m_stop;
    Platform::Os::unlockMutex(queue->m_mutex);
    if (stop)
      return 0;
  }
}
