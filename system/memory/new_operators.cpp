// The global allocation operators of the program, over the system heaps, and the
// start-up initialiser that creates the heaps before any other static object.
#include <cstdio>
#include <cstdlib>
#include <new>

#include "system/memory/heap.h"
#include "system/memory/sys_new.h"

namespace {

// Runs first: the heaps must exist before any other initialiser allocates.
struct SystemHeaps {
  SystemHeaps() {
    sysMemSetCurrent(9, -1);
    sysMemInit();
  }
};
__attribute__((init_priority(101))) SystemHeaps g_systemHeaps;

constexpr std::size_t kHeapAlignmentLimit = 32768;

// Before the heaps exist, and for alignments the heaps cannot express, the C heap
// serves the request; delete tells the two apart by address.
void* allocate(std::size_t size, std::size_t align, const void* caller) {
  if (!sysMemHeapsReady() || align > kHeapAlignmentLimit) {
    if (align <= 16)
      return std::malloc(size == 0 ? 1 : size);
    if (size > SIZE_MAX - align)
      return nullptr;
    const std::size_t rounded = (size + align - 1) & ~(align - 1);
    return std::aligned_alloc(align, rounded == 0 ? align : rounded);
  }
  sysMemRecordCaller(caller);
  return sysMemAlloc(size, static_cast<int>(align), -1, -1);
}

// A throwing operator new may not return null.
void* allocateOrDie(std::size_t size, std::size_t align, const void* caller) {
  void* p = allocate(size, align, caller);
  if (p == nullptr) {
    std::fprintf(stderr, "operator new: out of memory (%zu bytes, alignment %zu)\n", size, align);
    std::abort();
  }
  return p;
}

} // namespace

void* operator new(std::size_t size) { return allocateOrDie(size, 16, __builtin_return_address(0)); }
void* operator new[](std::size_t size) { return allocateOrDie(size, 16, __builtin_return_address(0)); }
void* operator new(std::size_t size, std::align_val_t align) {
  return allocateOrDie(size, static_cast<std::size_t>(align), __builtin_return_address(0));
}
void* operator new[](std::size_t size, std::align_val_t align) {
  return allocateOrDie(size, static_cast<std::size_t>(align), __builtin_return_address(0));
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return allocate(size, 16, __builtin_return_address(0));
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return allocate(size, 16, __builtin_return_address(0));
}
void* operator new(std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
  return allocate(size, static_cast<std::size_t>(align), __builtin_return_address(0));
}
void* operator new[](std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
  return allocate(size, static_cast<std::size_t>(align), __builtin_return_address(0));
}

void operator delete(void* p) noexcept { sysMemRelease(p); }
void operator delete[](void* p) noexcept { sysMemRelease(p); }
void operator delete(void* p, std::size_t) noexcept { sysMemRelease(p); }
void operator delete[](void* p, std::size_t) noexcept { sysMemRelease(p); }
void operator delete(void* p, std::align_val_t) noexcept { sysMemRelease(p); }
void operator delete[](void* p, std::align_val_t) noexcept { sysMemRelease(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { sysMemRelease(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { sysMemRelease(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { sysMemRelease(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { sysMemRelease(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { sysMemRelease(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { sysMemRelease(p); }
