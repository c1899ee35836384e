// Counting replacements of the global operator new and delete for test
// programs that keep the C library's heap: each call is counted while a
// sysTestAllocCounter exists, then served by malloc and free. The aligned
// forms stay the library's own (they pair with their own deletes).
#include <cstdio>
#include <cstdlib>
#include <new>

#include "system/testsupport/alloc_counter.h"

extern "C" int sysTestCountingNewLinked() { return 1; }

namespace {

void* allocateCounted(std::size_t size) {
  sysTestNoteOperatorNew();
  return std::malloc(size == 0 ? 1 : size);
}

// The plain forms may not return null: like the program's own operators,
// running out of memory ends the process.
void* allocateOrDie(std::size_t size) {
  void* p = allocateCounted(size);
  if (p == nullptr) {
    std::fprintf(stderr, "operator new: out of memory (%zu bytes)\n", size);
    std::abort();
  }
  return p;
}

void releaseCounted(void* p) {
  if (p == nullptr) {
    return;
  }
  sysTestNoteOperatorDelete();
  std::free(p);
}

} // namespace

void* operator new(std::size_t size) { return allocateOrDie(size); }
void* operator new[](std::size_t size) { return allocateOrDie(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocateCounted(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocateCounted(size); }
void operator delete(void* p) noexcept { releaseCounted(p); }
void operator delete[](void* p) noexcept { releaseCounted(p); }
void operator delete(void* p, std::size_t) noexcept { releaseCounted(p); }
void operator delete[](void* p, std::size_t) noexcept { releaseCounted(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { releaseCounted(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { releaseCounted(p); }
