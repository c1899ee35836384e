#include "game/techrec/tr_playback.h"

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
