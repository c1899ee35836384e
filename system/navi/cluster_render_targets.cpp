#include "system/navi/cluster_render_targets.h"

#include <atomic>

namespace {
std::atomic<uint32_t> g_size{0};
} // namespace

void resizeClusterRenderTargets(uint32_t size) { g_size.store(size, std::memory_order_relaxed); }
uint32_t clusterRenderTargetSize() { return g_size.load(std::memory_order_relaxed); }
