#include "engine/memory/allocation.h"

#include <cassert>
#include <cstdlib>

#include "system/memory/heap.h"

namespace Radad {

namespace {

// The engine's own heap area: small requests from threads working in it are
// taken first-fit from its low end (mode 1), so they gather apart from the
// large, long-lived blocks that the default mode takes from the high end.
constexpr int32_t kEngineArea = 10;
constexpr std::size_t kSmallBlockLimit = 4096;

constexpr uintptr_t roundUp(uintptr_t value, uintptr_t alignment) {
  return (value + alignment - 1) & ~(alignment - 1);
}

constexpr bool isPowerOfTwo(int32_t value) { return value > 0 && (value & (value - 1)) == 0; }

// Before the heaps exist a C-heap block carries the raw pointer in the
// 8-aligned word that lies between R - 15 and R - 8 of the returned address R.
uintptr_t* rawWordOf(uintptr_t result) { return reinterpret_cast<uintptr_t*>(roundUp(result - 15, 8)); }

void* allocateFromCHeap(std::size_t size, uintptr_t alignment) {
  if (size > SIZE_MAX - alignment - 8) {
    return nullptr;
  }
  void* raw = std::malloc(size + alignment + 8);
  if (raw == nullptr) {
    return nullptr;
  }
  const uintptr_t rawAddress = reinterpret_cast<uintptr_t>(raw);
  // malloc hands out 16-aligned blocks, so the word slot never lies below raw.
  assert(rawAddress % 8 == 0);
  const uintptr_t result = roundUp(rawAddress + 8, alignment);
  *rawWordOf(result) = rawAddress;
  return reinterpret_cast<void*>(result);
}

} // namespace

void* engineAllocate(std::size_t size, int32_t alignment, int32_t area) {
  if (size == 0) {
    return nullptr;
  }
  if (alignment == 0) {
    alignment = 1;
  }
  if (!isPowerOfTwo(alignment)) {
    return nullptr;
  }
  if (!sysMemHeapsReady()) {
    return allocateFromCHeap(size, static_cast<uintptr_t>(alignment));
  }
  const int32_t heapAlignment = alignment < 16 ? 16 : alignment;
  if (area >= 0) {
    return sysMemAlloc(size, heapAlignment, area, -1);
  }
  const int32_t currentArea = sysMemGetCurrentArea();
  if (size < kSmallBlockLimit && currentArea == kEngineArea) {
    return sysMemAlloc(size, heapAlignment, kEngineArea, 1);
  }
  return sysMemAlloc(size, heapAlignment, currentArea, sysMemGetCurrentMode());
}

void engineFree(void* pointer) {
  if (pointer == nullptr) {
    return;
  }
  // Decided by where the block lies, not by the heaps-ready flag: a block
  // taken from the C heap during start-up may be freed after the switch.
  if (sysMemOwns(pointer)) {
    sysMemFree(pointer);
    return;
  }
  std::free(reinterpret_cast<void*>(*rawWordOf(reinterpret_cast<uintptr_t>(pointer))));
}

} // namespace Radad
