// The start-up steps of the class registry: the root class, the built-in
// types in the class lookup, every class of the global namespace made ready,
// and the class numbering.
#pragma once

#include "engine/core/result.h"

namespace Radad {

// Prepares the descriptor of PBase (flag 0x20) and adds it to its namespace,
// enters the built-in types, PClassDescriptor and PBase into the class lookup,
// initialises the global namespace (offsets, then every class ready) and
// numbers the classes. 0, or 13 when the numbering runs out of memory.
PResult initializeClassRegistry();

} // namespace Radad
