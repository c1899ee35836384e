#include "engine/container/element_ops.h"

#include "engine/container/tagged_pointer.h"

#include <cstring>

namespace Radad {

char** cloneCStringArray(const char* const* source, uint32_t count) {
  char** copy = allocateElements<char*>(count);
  if (copy == nullptr) {
    return nullptr;
  }
  for (uint32_t i = 0; i < count; ++i) {
    copy[i] = source[i] == nullptr
                  ? nullptr
                  : static_cast<char*>(duplicateMemory(source[i], std::strlen(source[i]) + 1));
  }
  return copy;
}

} // namespace Radad
