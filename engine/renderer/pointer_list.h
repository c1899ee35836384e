// Growable pointer lists of the renderer's spawners (category lists, range cache).
#pragma once

#include "engine/container/array.h"

namespace Radad {

// Appends value to the list; 13 when the list cannot grow (unchanged then).
template <class T>
PResult appendPointerToList(PArray<T*>& list, T* value) {
  return list.appendPointer(value);
}

} // namespace Radad
