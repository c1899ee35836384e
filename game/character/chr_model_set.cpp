#include "game/character/chr_model_set.h"

#include <atomic>
#include <map>
#include <mutex>

namespace {
std::mutex g_mutex;
std::map<uint32_t, int32_t> g_cancels;
std::atomic<int32_t> g_releases{0};
} // namespace

void cancelChrModelRequests(uint32_t chrKey) {
  std::lock_guard<std::mutex> lock(g_mutex);
  ++g_cancels[chrKey & 0xFFFF40FFu];
}

void releaseChrModel(CChrModel* model) {
  if (model != nullptr)
    g_releases.fetch_add(1, std::memory_order_relaxed);
}

int32_t chrModelCancelCount(uint32_t chrKey) {
  std::lock_guard<std::mutex> lock(g_mutex);
  const auto it = g_cancels.find(chrKey & 0xFFFF40FFu);
  return it != g_cancels.end() ? it->second : 0;
}

int32_t chrModelReleaseCount() { return g_releases.load(std::memory_order_relaxed); }
