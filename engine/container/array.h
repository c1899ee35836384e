// Radad::PArray: a counted array whose count word also says whether the
// storage is owned. Bit 31 set marks borrowed storage (loaded data, static
// tables) that the array never frees or destroys.
#pragma once

#include <cassert>
#include <cstdint>

#include "engine/container/element_ops.h"
#include "engine/core/result.h"

namespace Radad {

// Count-word bit of borrowed storage, shared by PArray and PSharray.
constexpr uint32_t kBorrowedStorageBit = 0x80000000u;
// The count proper: the low 31 bits of a count word.
constexpr uint32_t kCountMask = 0x7FFFFFFFu;

template <class T>
class PArray {
public:
  constexpr PArray() = default;
  // Deep copy into owned storage (empty when the copy cannot be allocated).
  PArray(const PArray& other) {
    m_data = cloneElements(other.m_data, other.count());
    m_countWord = m_data != nullptr ? other.count() : 0;
  }
  PArray(PArray&& other) noexcept : m_countWord(other.m_countWord), m_data(other.m_data) {
    other.m_countWord = 0;
    other.m_data = nullptr;
  }
  PArray& operator=(const PArray& other) {
    if (this != &other) {
      T* copy = cloneElements(other.m_data, other.count());
      destroyOwned();
      m_data = copy;
      m_countWord = copy != nullptr ? other.count() : 0;
    }
    return *this;
  }
  PArray& operator=(PArray&& other) noexcept {
    if (this != &other) {
      destroyOwned();
      m_countWord = other.m_countWord;
      m_data = other.m_data;
      other.m_countWord = 0;
      other.m_data = nullptr;
    }
    return *this;
  }
  ~PArray() { destroyOwned(); }

  // Element count (the count word without its borrowed bit).
  uint32_t count() const { return m_countWord & kCountMask; }
  // The whole count word, borrowed bit included.
  uint32_t countWord() const { return m_countWord; }
  bool isBorrowed() const { return (m_countWord & kBorrowedStorageBit) != 0; }
  T* data() { return m_data; }
  const T* data() const { return m_data; }
  T& operator[](uint32_t index) { return m_data[index]; }
  const T& operator[](uint32_t index) const { return m_data[index]; }
  T* begin() { return m_data; }
  T* end() { return m_data + count(); }
  const T* begin() const { return m_data; }
  const T* end() const { return m_data + count(); }

  // Frees owned storage without running element destructors; the array ends
  // empty in every case. Always 0.
  PResult releaseStorage() {
    if (!isBorrowed() && m_data != nullptr) {
      engineFree(m_data);
    }
    m_countWord = 0;
    m_data = nullptr;
    return kResultOk;
  }
  PResult releaseStorageWrap() { return releaseStorage(); }

  // Takes ownership of storage holding count elements; the previous storage is
  // freed (without destructors) when it is owned and differs.
  void adoptStorage(T* storage, uint32_t newCount) {
    assert(newCount <= kCountMask);
    if (storage != m_data && !isBorrowed() && m_data != nullptr) {
      engineFree(m_data);
    }
    m_countWord = newCount & kCountMask;
    m_data = storage;
  }
  void replaceStorage(T* storage, uint32_t newCount) { adoptStorage(storage, newCount); }

  // Points the array at storage it does not own (count word = count | bit 31).
  // The previous storage is destroyed and freed when it was owned and differs.
  // 5 for a negative count.
  PResult setExternalStorage(T* storage, int32_t newCount) {
    if (newCount < 0) {
      return kResultOutOfRange;
    }
    if (storage != m_data) {
      destroyOwned();
    }
    m_countWord = static_cast<uint32_t>(newCount) | kBorrowedStorageBit;
    m_data = storage;
    return kResultOk;
  }

  // Appends a copy of value into new owned storage of count + 1 elements.
  // 13 when the storage cannot be allocated, 20 when the count is full; the
  // array is unchanged then.
  PResult append(const T& value) {
    const uint32_t oldCount = count();
    if (oldCount == kCountMask) {
      return kResultRefused;
    }
    T* storage = allocateElements<T>(oldCount + 1);
    if (storage == nullptr) {
      return kResultOutOfMemory;
    }
    copyConstructElements(storage, m_data, oldCount);
    ::new (static_cast<void*>(storage + oldCount)) T(value);
    destroyOwned();
    m_countWord = oldCount + 1;
    m_data = storage;
    return kResultOk;
  }
  PResult appendPointer(const T& value) { return append(value); }

  // Resizes to newCount elements in new owned storage: the first elements are
  // copied, the rest value-initialised. Resizing to the count a borrowed array
  // already has makes an owned copy. 13 when the storage cannot be allocated
  // (nothing changed), 5 for a count above 31 bits.
  PResult resize(uint32_t newCount) {
    if (newCount == m_countWord) {
      return kResultOk;
    }
    if (newCount > kCountMask) {
      return kResultOutOfRange;
    }
    T* storage = nullptr;
    if (newCount != 0) {
      storage = allocateElements<T>(newCount);
      if (storage == nullptr) {
        return kResultOutOfMemory;
      }
      const uint32_t kept = newCount < count() ? newCount : count();
      copyConstructElements(storage, m_data, kept);
      defaultConstructElements(storage + kept, newCount - kept);
    }
    if (storage != m_data) {
      destroyOwned();
    }
    m_countWord = newCount;
    m_data = storage;
    return kResultOk;
  }

private:
  // Destroys and frees the elements when the storage is owned.
  void destroyOwned() {
    if (!isBorrowed()) {
      destroyElementArray(m_data, count());
    }
  }

  uint32_t m_countWord = 0;
  T* m_data = nullptr;
};

static_assert(sizeof(PArray<uint32_t>) == 16);

} // namespace Radad
