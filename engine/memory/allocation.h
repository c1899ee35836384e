// The engine's one pair of allocation functions and the base class whose
// class-level new and delete go through them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Radad {

// Allocates size bytes aligned to `alignment` (a power of two; 0 acts as 1).
// Area -1 uses the calling thread's current heap area and mode, any other
// value names a heap area. Once the system heaps are ready the block comes
// from them, before that from the C heap. Size 0, a bad alignment or an
// exhausted heap give null.
void* engineAllocate(std::size_t size, int32_t alignment, int32_t area);

// Frees a block of engineAllocate; null is ignored. The path is chosen by the
// block's address: blocks inside the system heap areas go back to them, others
// (taken before the heaps were ready) to the C heap.
void engineFree(void* pointer);

// Base of engine objects created with new: their storage comes from
// engineAllocate (alignment 16, the thread's area). A failed allocation makes
// the new-expression yield null; no constructor runs then.
class PMemoryBase {
public:
  static void* operator new(std::size_t size) noexcept { return engineAllocate(size, 16, -1); }
  static void* operator new[](std::size_t size) noexcept { return engineAllocate(size, 16, -1); }
  static void operator delete(void* pointer) noexcept { engineFree(pointer); }
  static void operator delete[](void* pointer) noexcept { engineFree(pointer); }
  // Placement forms stay usable for storage the caller owns.
  static void* operator new(std::size_t, void* where) noexcept { return where; }
  static void operator delete(void*, void*) noexcept {}
};

} // namespace Radad
