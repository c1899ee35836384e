#include "game/techrec/tr_playback.h"

#include <atomic>
#include <mutex>

namespace {
constexpr int32_t kLogMax = 1024;
std::mutex g_lock;
TR_PLAYBACK_ASSIGN g_log[kLogMax];
int32_t g_count = 0;
int32_t g_total = 0;
} // namespace

void trAssignPlayback(const ChrHandle& handle, int32_t recordingId) {
  std::lock_guard<std::mutex> lock(g_lock);
  // The log keeps the first kLogMax assignments; the count goes on.
  if (g_count < kLogMax)
    g_log[g_count++] = TR_PLAYBACK_ASSIGN{handle, recordingId};
  ++g_total;
}

int32_t trCopyPlaybackAssigns(TR_PLAYBACK_ASSIGN* out, int32_t maximum) {
  std::lock_guard<std::mutex> lock(g_lock);
  const int32_t n = g_count < maximum ? g_count : maximum;
  for (int32_t i = 0; i < n; ++i)
    out[i] = g_log[i];
  return n;
}

int32_t trPlaybackAssignCount() {
  std::lock_guard<std::mutex> lock(g_lock);
  return g_total;
}

void trClearPlaybackAssigns() {
  std::lock_guard<std::mutex> lock(g_lock);
  g_count = 0;
  g_total = 0;
}

// ---- Playbacks

namespace {
std::atomic<CTrPlaybackMng*> g_playbacks{nullptr};
constexpr int32_t kEventLogMax = 64;
std::mutex g_eventLock;
TR_EVENT_RECORD g_events[kEventLogMax];
int32_t g_eventCount = 0;
int32_t g_eventTotal = 0;
} // namespace

CTrPlaybackObj* CTrPlaybackMng::findPlayback(uint32_t key) {
  for (CTrPlaybackObj& p : m_playbacks)
    if (key != 0 && p.chrKey == key)
      return &p;
  return nullptr;
}

bool CTrPlaybackMng::isPlaying(uint32_t key) {
  std::lock_guard<std::mutex> lock(m_mutex);
  const CTrPlaybackObj* p = findPlayback(key);
  return p != nullptr && p->state >= 2 && p->state <= 4;
}

CTrPlaybackObj* CTrPlaybackMng::addPlayback(uint32_t key) {
  for (CTrPlaybackObj& p : m_playbacks) {
    if (p.chrKey == 0) {
      p.reset();
      p.chrKey = key;
      return &p;
    }
  }
  return nullptr;
}

CTrPlaybackMng* CTrPlaybackMng::instance() { return g_playbacks.load(std::memory_order_acquire); }
CTrPlaybackMng* CTrPlaybackMng::install(CTrPlaybackMng* manager) {
  return g_playbacks.exchange(manager, std::memory_order_acq_rel);
}

void dispatchTrEvent(int32_t event, uint32_t chrKey) {
  std::lock_guard<std::mutex> lock(g_eventLock);
  if (g_eventCount < kEventLogMax)
    g_events[g_eventCount++] = TR_EVENT_RECORD{event, chrKey};
  ++g_eventTotal;
}

int32_t trCopyDispatchedEvents(TR_EVENT_RECORD* out, int32_t maximum) {
  std::lock_guard<std::mutex> lock(g_eventLock);
  const int32_t n = g_eventCount < maximum ? g_eventCount : maximum;
  for (int32_t i = 0; i < n; ++i)
    out[i] = g_events[i];
  return n;
}

int32_t trDispatchedEventCount() {
  std::lock_guard<std::mutex> lock(g_eventLock);
  return g_eventTotal;
}

void trClearDispatchedEvents() {
  std::lock_guard<std::mutex> lock(g_eventLock);
  g_eventCount = 0;
  g_eventTotal = 0;
}
