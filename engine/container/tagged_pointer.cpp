#include "engine/container/tagged_pointer.h"

#include <cstring>

#include "engine/memory/allocation.h"

namespace Radad {

void releaseTaggedPointer(uintptr_t* slot) {
  if (isOwnedTaggedWord(*slot)) {
    engineFree(reinterpret_cast<void*>(*slot));
  }
}

void resetTaggedPointer(uintptr_t* slot, uintptr_t word) {
  releaseTaggedPointer(slot);
  *slot = word;
}

void* duplicateMemory(const void* source, std::size_t length) {
  if (source == nullptr) {
    return nullptr;
  }
  // engineAllocate refuses 0 bytes; a copy of nothing still needs an address.
  void* copy = engineAllocate(length != 0 ? length : 1, 2, -1);
  if (copy != nullptr && length != 0) {
    std::memcpy(copy, source, length);
  }
  return copy;
}

PResult PString::setBorrowed(const char* characters) {
  const uintptr_t address = reinterpret_cast<uintptr_t>(characters);
  if ((address & kNotOwnedTag) != 0) {
    return kResultRefused;
  }
  resetTaggedPointer(&m_buffer, address == 0 ? 0 : address | kNotOwnedTag);
  return kResultOk;
}

} // namespace Radad
