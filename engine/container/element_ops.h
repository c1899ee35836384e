// Operations on runs of elements in engine storage: the clone, copy-construct,
// default-construct and destroy steps that the arrays build on. Element types
// of other modules (data blocks, mesh segments, animation channels) get their
// instances from these templates through their own copy constructors and
// destructors.
#pragma once

#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>

#include "engine/memory/allocation.h"

namespace Radad {

// Uninitialised storage for count elements with the element's alignment; null
// for count 0 or when the allocation fails.
template <class T>
T* allocateElements(uint32_t count) {
  if (count == 0) {
    return nullptr;
  }
  return static_cast<T*>(engineAllocate(static_cast<std::size_t>(count) * sizeof(T), alignof(T), -1));
}

// Copy-constructs count elements of source into uninitialised destination storage.
template <class T>
void copyConstructElements(T* destination, const T* source, uint32_t count) {
  if constexpr (std::is_trivially_copyable_v<T>) {
    if (count != 0) {
      std::memcpy(static_cast<void*>(destination), source, static_cast<std::size_t>(count) * sizeof(T));
    }
  } else {
    for (uint32_t i = 0; i < count; ++i) {
      ::new (static_cast<void*>(destination + i)) T(source[i]);
    }
  }
}

// Value-initialises count elements in uninitialised storage (zero for plain data).
template <class T>
void defaultConstructElements(T* destination, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) {
    ::new (static_cast<void*>(destination + i)) T();
  }
}

// Runs the destructor of count elements without freeing their storage.
template <class T>
void destructElements(T* elements, uint32_t count) {
  if constexpr (!std::is_trivially_destructible_v<T>) {
    for (uint32_t i = 0; i < count; ++i) {
      elements[i].~T();
    }
  }
}

// Destroys count elements, then frees their storage; nothing for null.
template <class T>
void destroyElementArray(T* elements, uint32_t count) {
  if (elements == nullptr) {
    return;
  }
  destructElements(elements, count);
  engineFree(elements);
}

// New storage holding copies of count elements; null for count 0 or when the
// allocation fails.
template <class T>
T* cloneElements(const T* source, uint32_t count) {
  T* copy = allocateElements<T>(count);
  if (copy != nullptr) {
    copyConstructElements(copy, source, count);
  }
  return copy;
}

// New array of count C strings, each duplicated into its own engine allocation
// (untagged, owned by the copy); null entries stay null. Null for count 0 or
// when the array cannot be allocated; a string that cannot be copied becomes null.
char** cloneCStringArray(const char* const* source, uint32_t count);

} // namespace Radad
