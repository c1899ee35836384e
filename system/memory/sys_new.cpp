#include "system/memory/sys_new.h"

#include <cstdlib>

#include "system/memory/heap.h"

namespace {

// Before the heaps exist the C heap serves the request with the same alignment;
// sysMemRelease and the global delete tell the two apart by address.
void* allocatePlaced(std::size_t size, int alignment, int area, int mode, const void* caller) {
  if (!sysMemHeapsReady()) {
    const std::size_t align = alignment < 16 ? 16 : static_cast<std::size_t>(alignment);
    if ((align & (align - 1)) != 0 || size > SIZE_MAX - align)
      return nullptr;
    const std::size_t rounded = (size + align - 1) & ~(align - 1);
    return std::aligned_alloc(align, rounded == 0 ? align : rounded);
  }
  sysMemRecordCaller(caller);
  return sysMemAlloc(size, alignment, area, mode);
}

} // namespace

void* operator new(std::size_t size, int alignment, int area) noexcept {
  return allocatePlaced(size, alignment, area, -1, __builtin_return_address(0));
}

void* operator new[](std::size_t size, int alignment, int area) noexcept {
  return allocatePlaced(size, alignment, area, -1, __builtin_return_address(0));
}

void* operator new(std::size_t size, int alignment, int area, int mode) noexcept {
  return allocatePlaced(size, alignment, area, mode, __builtin_return_address(0));
}

void* operator new[](std::size_t size, int alignment, int area, int mode) noexcept {
  return allocatePlaced(size, alignment, area, mode, __builtin_return_address(0));
}

void operator delete(void* p, int, int) noexcept { sysMemRelease(p); }
void operator delete[](void* p, int, int) noexcept { sysMemRelease(p); }
void operator delete(void* p, int, int, int) noexcept { sysMemRelease(p); }
void operator delete[](void* p, int, int, int) noexcept { sysMemRelease(p); }

void sysMemRelease(void* p) {
  if (p == nullptr)
    return;
  if (sysMemOwns(p))
    sysMemFree(p);
  else
    std::free(p);
}
