#include "game/map/physics_objects.h"

#include <map>
#include <mutex>

namespace {
std::mutex g_mutex;
std::map<int32_t, int32_t> g_removed;
} // namespace

void physicsRemoveObject(int32_t id) {
  std::lock_guard<std::mutex> lock(g_mutex);
  ++g_removed[id];
}

int32_t physicsRemovedCount(int32_t id) {
  std::lock_guard<std::mutex> lock(g_mutex);
  const auto it = g_removed.find(id);
  return it != g_removed.end() ? it->second : 0;
}
