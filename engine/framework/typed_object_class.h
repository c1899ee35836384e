// The class descriptor of Radad::PTypedObject, the 16-byte pair of an
// object's base pointer and its class.
#pragma once

namespace Radad {

class PClassDescriptor;

// Built on first use; registration enters it into the class lookup and the
// global namespace.
PClassDescriptor& typedObjectClassDescriptor();

} // namespace Radad
