// Radad::PSharray: a counted array that keeps a single element inside itself.
// While the count is 0 or 1 the element lives in the storage area; above 1 the
// first eight bytes of that area hold the pointer to heap storage.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "engine/container/array.h"

namespace Radad {

template <class T>
class PSharray {
  static_assert(std::is_trivially_copyable_v<T>, "elements are moved as bytes");

public:
  // One zeroed inline element.
  PSharray() : m_countWord(1) { std::memset(m_storage, 0, sizeof(m_storage)); }
  // Copy into the own storage area for one element, else into an owned heap
  // block; empty when that block cannot be allocated.
  PSharray(const PSharray& other) {
    std::memset(m_storage, 0, sizeof(m_storage));
    const uint32_t n = other.count();
    if (n <= 1) {
      std::memcpy(m_storage, other.m_storage, sizeof(m_storage));
      m_countWord = n;
      return;
    }
    T* copy = cloneElements(other.heapStorage(), n);
    m_countWord = copy != nullptr ? n : 0;
    storePointer(copy);
  }
  PSharray& operator=(const PSharray& other) {
    if (this != &other) {
      PSharray copy(other);
      releaseStorage();
      std::memcpy(m_storage, copy.m_storage, sizeof(m_storage));
      m_countWord = copy.m_countWord;
      copy.m_countWord = 0;
    }
    return *this;
  }
  ~PSharray() { releaseStorage(); }

  uint32_t count() const { return m_countWord & kCountMask; }
  uint32_t countWord() const { return m_countWord; }
  bool isBorrowed() const { return (m_countWord & kBorrowedStorageBit) != 0; }
  // The address of the storage area (the inline element).
  T* inlineArea() { return reinterpret_cast<T*>(m_storage); }

  // The element at index, or null when index >= count.
  T* element(uint32_t index) {
    const uint32_t n = count();
    if (index >= n) {
      return nullptr;
    }
    return n > 1 ? heapStorage() + index : inlineArea();
  }

  // Resizes to newCount: the kept elements are copied into their new place
  // (heap storage above 1, the inline area for 1), the rest zeroed. 13 when
  // heap storage cannot be allocated (nothing changed), 5 above 31 bits.
  PResult resize(uint32_t newCount) {
    if (newCount == m_countWord) {
      return kResultOk;
    }
    if (newCount > kCountMask) {
      return kResultOutOfRange;
    }
    const uint32_t oldCount = count();
    T* oldStorage = oldCount > 1 ? heapStorage() : (oldCount == 1 ? inlineArea() : nullptr);
    const uint32_t kept = newCount < oldCount ? newCount : oldCount;
    if (newCount > 1) {
      T* heap = allocateElements<T>(newCount);
      if (heap == nullptr) {
        return kResultOutOfMemory;
      }
      if (kept != 0) {
        std::memcpy(static_cast<void*>(heap), oldStorage, kept * sizeof(T));
      }
      std::memset(static_cast<void*>(heap + kept), 0, (newCount - kept) * sizeof(T));
      setStorage(heap, newCount, oldStorage);
    } else if (newCount == 1) {
      if (oldCount > 1) {
        std::memcpy(m_storage, oldStorage, sizeof(T)); // element 0 comes back inline
      } else if (oldCount == 0) {
        std::memset(m_storage, 0, sizeof(m_storage));
      }
      setStorage(inlineArea(), 1, oldStorage);
    } else {
      std::memset(m_storage, 0, sizeof(m_storage));
      setStorage(nullptr, 0, oldStorage);
    }
    return kResultOk;
  }

  // Stores value in the first zero element, else grows the array by one
  // element holding it (13 when that fails): 0; 18 when value is an element
  // already (the array is unchanged).
  PResult addUnique(T value) {
    const uint32_t n = count();
    for (uint32_t i = 0; i < n; ++i) {
      if (*element(i) == value) {
        return kResultDuplicate;
      }
    }
    for (uint32_t i = 0; i < n; ++i) {
      if (*element(i) == T{}) {
        *element(i) = value;
        return kResultOk;
      }
    }
    const PResult result = resize(n + 1);
    if (result != kResultOk) {
      return result;
    }
    *element(n) = value;
    return kResultOk;
  }

  // Frees oldStorage when it is neither newStorage nor the inline area, the
  // array is not borrowed and it is not null; then the count word becomes
  // newCount (owned) and newStorage is stored unless it is the inline area.
  void setStorage(T* newStorage, uint32_t newCount, T* oldStorage) {
    if (oldStorage != newStorage && oldStorage != inlineArea() && !isBorrowed() && oldStorage != nullptr) {
      engineFree(oldStorage);
    }
    m_countWord = newCount & kCountMask;
    if (newStorage != inlineArea()) {
      storePointer(newStorage);
    }
  }

  // Frees heap storage when owned and the count is above 1; the array ends
  // with count word 0 and a null pointer in its storage area. Always 0.
  PResult releaseStorage() {
    if (!isBorrowed() && count() > 1) {
      engineFree(heapStorage());
    }
    m_countWord = 0;
    storePointer(nullptr);
    return kResultOk;
  }

private:
  static constexpr std::size_t kAreaSize = sizeof(T) > sizeof(void*) ? sizeof(T) : sizeof(void*);
  static constexpr std::size_t kAreaAlign = alignof(T) > alignof(void*) ? alignof(T) : alignof(void*);

  T* heapStorage() const {
    T* pointer;
    std::memcpy(&pointer, m_storage, sizeof(pointer));
    return pointer;
  }
  void storePointer(T* pointer) { std::memcpy(m_storage, &pointer, sizeof(pointer)); }

  uint32_t m_countWord;
  alignas(kAreaAlign) unsigned char m_storage[kAreaSize];
};

static_assert(sizeof(PSharray<void*>) == 16);

} // namespace Radad
