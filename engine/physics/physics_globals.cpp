#include "engine/physics/physics_globals.h"

#include <atomic>

namespace Radad::PPhysics {

namespace {
PPhysicsGlobals g_globals{};
} // namespace

PPhysicsGlobals* getPhysicsGlobals() { return &g_globals; }

} // namespace Radad::PPhysics

namespace Radad {

namespace {
std::atomic<uint32_t> g_starts{0};
} // namespace

uint32_t startPhysics(const PPhysics::PPhysicsSettings*) {
  g_starts.fetch_add(1, std::memory_order_relaxed);
  return 0;
}

uint32_t physicsStartCount() { return g_starts.load(std::memory_order_relaxed); }

} // namespace Radad
