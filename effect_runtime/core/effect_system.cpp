#include "effect_runtime/core/effect_system.h"

#include <cstring>

namespace {

// One slot of the system table; the emitters and nodes come with the runtime.
struct EffectSystemSlot {
  void* system;
  uint32_t flags;
  uint32_t serial;
};

EffectAllocator* g_allocator = nullptr;
EffectAllocator* g_tableAllocator = nullptr; // the allocator the table came from
EffectSystemSlot* g_systems = nullptr;
int32_t g_capacity = 0;

constexpr uint32_t kTypeSizes[kEffectTypeSizeCount] = {2, 4, 8, 16, 24};

} // namespace

EffectHeader EffectCurrentHeader() {
  EffectHeader header{kEffectHeaderVersion, {}};
  std::memcpy(header.typeSizes, kTypeSizes, sizeof kTypeSizes);
  return header;
}

bool EffectHeaderCheck(const EffectHeader& header) {
  return header.version == kEffectHeaderVersion && std::memcmp(header.typeSizes, kTypeSizes, sizeof kTypeSizes) == 0;
}

void EffectSetAllocator(EffectAllocator* allocator) { g_allocator = allocator; }
EffectAllocator* EffectGetAllocator() { return g_allocator; }

bool EffectSystemStart(int32_t systemCount) {
  if (g_allocator == nullptr || systemCount < 1 || g_systems != nullptr) {
    return false;
  }
  const std::size_t bytes = sizeof(EffectSystemSlot) * static_cast<std::size_t>(systemCount);
  void* storage = g_allocator->allocate(bytes, alignof(EffectSystemSlot));
  if (storage == nullptr) {
    return false;
  }
  std::memset(storage, 0, bytes);
  g_systems = static_cast<EffectSystemSlot*>(storage);
  g_tableAllocator = g_allocator;
  g_capacity = systemCount;
  return true;
}

void EffectSystemEnd() {
  if (g_systems == nullptr) {
    return;
  }
  // Freed through the allocator that made it, even when another is installed now.
  g_tableAllocator->release(g_systems);
  g_tableAllocator = nullptr;
  g_systems = nullptr;
  g_capacity = 0;
}

bool EffectSystemStarted() { return g_systems != nullptr; }
int32_t EffectSystemCapacity() { return g_capacity; }
