#include "engine/world_rendering/lightmap_calculator.h"

#include <atomic>
#include <cstring>

namespace Radad::PLightmaps {

namespace {

constinit PLightmapResolutionCalculator* g_first = nullptr;
constinit std::atomic<uint32_t> g_registrations{0};

} // namespace

void PLightmapResolutionCalculator::link() {
  if (isLinked()) {
    return;
  }
  m_next = g_first;
  g_first = this;
}

void PLightmapResolutionCalculator::unlink() {
  for (PLightmapResolutionCalculator** slot = &g_first; *slot != nullptr; slot = &(*slot)->m_next) {
    if (*slot == this) {
      *slot = m_next;
      m_next = nullptr;
      return;
    }
  }
}

bool PLightmapResolutionCalculator::isLinked() const {
  for (const PLightmapResolutionCalculator* c = g_first; c != nullptr; c = c->m_next) {
    if (c == this) {
      return true;
    }
  }
  return false;
}

PLightmapResolutionCalculator* firstLightmapResolutionCalculator() { return g_first; }

PLightmapResolutionCalculator* findLightmapResolutionCalculator(const char* name) {
  if (name == nullptr) {
    return nullptr;
  }
  for (PLightmapResolutionCalculator* c = g_first; c != nullptr; c = c->m_next) {
    if (c->m_name != nullptr && std::strcmp(c->m_name, name) == 0) {
      return c;
    }
  }
  return nullptr;
}

void registerLightmapClasses() { g_registrations.fetch_add(1, std::memory_order_relaxed); }

uint32_t lightmapClassRegistrationCount() { return g_registrations.load(std::memory_order_relaxed); }

} // namespace Radad::PLightmaps
