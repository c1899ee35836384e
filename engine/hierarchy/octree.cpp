#include "engine/hierarchy/octree.h"

#include <atomic>

namespace Radad::PHierarchy {

namespace {

constinit std::atomic<uint32_t> g_registrations{0};
constinit std::atomic<uint32_t> g_poolClears{0};

} // namespace

void registerOctreeClasses() { g_registrations.fetch_add(1, std::memory_order_relaxed); }

void clearOctreePools() { g_poolClears.fetch_add(1, std::memory_order_relaxed); }

uint32_t octreeClassRegistrationCount() { return g_registrations.load(std::memory_order_relaxed); }

uint32_t octreePoolClearCount() { return g_poolClears.load(std::memory_order_relaxed); }

} // namespace Radad::PHierarchy
