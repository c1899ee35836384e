#include "game/techrec/tr_playback.h"

#include <atomic>
#include <mutex>

namespace {
// A log under its own lock: the first Max entries are kept, the count goes on.
template <class Entry, int32_t Max>
class LockedLog {
public:
  void add(const Entry& entry) {
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_count < Max)
      m_entries[m_count++] = entry;
    ++m_total;
  }
  int32_t copy(Entry* out, int32_t maximum) {
    std::lock_guard<std::mutex> lock(m_lock);
    const int32_t n = m_count < maximum ? m_count : maximum;
    for (int32_t i = 0; i < n; ++i)
      out[i] = m_entries[i];
    return n;
  }
  int32_t total() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_total;
  }
  void clear() {
    std::lock_guard<std::mutex> lock(m_lock);
    m_count = 0;
    m_total = 0;
  }

private:
  std::mutex m_lock;
  Entry m_entries[Max];
  int32_t m_count = 0;
  int32_t m_total = 0;
};

LockedLog<TR_PLAYBACK_ASSIGN, 1024> g_assigns;
LockedLog<TR_EVENT_RECORD, 64> g_events;
std::atomic<CTrPlaybackMng*> g_playbacks{nullptr};
} // namespace

void trAssignPlayback(const ChrHandle& handle, int32_t recordingId) {
  g_assigns.add(TR_PLAYBACK_ASSIGN{handle, recordingId});
}
int32_t trCopyPlaybackAssigns(TR_PLAYBACK_ASSIGN* out, int32_t maximum) { return g_assigns.copy(out, maximum); }
int32_t trPlaybackAssignCount() { return g_assigns.total(); }
void trClearPlaybackAssigns() { g_assigns.clear(); }

// ---- Playbacks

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

void dispatchTrEvent(int32_t event, uint32_t chrKey) { g_events.add(TR_EVENT_RECORD{event, chrKey}); }
int32_t trCopyDispatchedEvents(TR_EVENT_RECORD* out, int32_t maximum) { return g_events.copy(out, maximum); }
int32_t trDispatchedEventCount() { return g_events.total(); }
void trClearDispatchedEvents() { g_events.clear(); }
