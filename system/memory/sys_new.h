// Allocation in a named heap area: `new (alignment, area) T` and
// `new (alignment, area, mode) T`. These forms return null when the area cannot
// serve the request (the object is then not constructed), so callers test the
// result as they test sysMemAlloc's.
#pragma once

#include <cstddef>
#include <type_traits>

void* operator new(std::size_t size, int alignment, int area) noexcept;
void* operator new[](std::size_t size, int alignment, int area) noexcept;
void* operator new(std::size_t size, int alignment, int area, int mode) noexcept;
void* operator new[](std::size_t size, int alignment, int area, int mode) noexcept;
void operator delete(void* p, int alignment, int area) noexcept;
void operator delete[](void* p, int alignment, int area) noexcept;
void operator delete(void* p, int alignment, int area, int mode) noexcept;
void operator delete[](void* p, int alignment, int area, int mode) noexcept;

// Returns memory to the heaps, or to the C heap when p lies outside them (memory
// taken before the heaps existed). Null is ignored.
void sysMemRelease(void* p);

// Destroys an object made by a placed or aligned new and releases its memory.
// Use it wherever the global operator delete may not be the system's own (test
// programs keep the C library's).
template <class T>
void sysMemDestroy(T* object) {
  if (object == nullptr)
    return;
  void* memory = object;
  if constexpr (std::is_polymorphic_v<T>)
    memory = dynamic_cast<void*>(object);
  object->~T();
  sysMemRelease(memory);
}
