#include "engine/container/string_helpers.h"

#include <cstring>

#include "engine/container/array.h"
#include "engine/container/tagged_pointer.h"
#include "engine/memory/allocation.h"

namespace Radad {

uint32_t arrayCountOf(const uint32_t* countWord) { return *countWord & kCountMask; }

bool assignString(uintptr_t* destination, uintptr_t source) {
  const char* characters = taggedAddress(source);
  if (characters == nullptr) {
    *destination = 0;
    return true;
  }
  void* copy = duplicateMemory(characters, std::strlen(characters) + 1);
  *destination = reinterpret_cast<uintptr_t>(copy);
  return copy != nullptr;
}

void releaseString(uintptr_t* slot) { releaseTaggedPointer(slot); }

bool duplicateStringArray(uintptr_t* destination, const uintptr_t* source, uint32_t count) {
  if (destination == nullptr) {
    return true;
  }
  bool complete = true;
  for (uint32_t i = 0; i < count; ++i) {
    complete = assignString(&destination[i], source[i]) && complete;
  }
  return complete;
}

void freeStringArray(uintptr_t* array, uint32_t count) {
  if (array == nullptr) {
    return;
  }
  for (uint32_t i = 0; i < count; ++i) {
    releaseString(&array[i]);
  }
  engineFree(array);
}

uint32_t setStringMember(uintptr_t* slot, const char* text) {
  // Copied before the old string is released: text may be the slot's own.
  void* copy = text != nullptr ? duplicateMemory(text, std::strlen(text) + 1) : nullptr;
  releaseString(slot);
  *slot = reinterpret_cast<uintptr_t>(copy);
  return text != nullptr && copy == nullptr ? 13 : 0;
}

char* copyText(const char* text) {
  const size_t length = std::strlen(text) + 1;
  auto* copy = static_cast<char*>(engineAllocate(length, 1, -1));
  if (copy != nullptr) {
    std::memcpy(copy, text, length);
  }
  return copy;
}

bool replaceOwnedText(char** slot, const char* text) {
  char* copy = nullptr;
  if (text != nullptr) {
    copy = copyText(text);
    if (copy == nullptr) {
      return false;
    }
  }
  engineFree(*slot);
  *slot = copy;
  return true;
}

} // namespace Radad
