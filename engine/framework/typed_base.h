// Radad::PTypedBase: the reflected root of objects that carry a pointer to
// their own class descriptor.
#pragma once

#include "engine/reflection/type.h"

namespace Radad {

class PClassDescriptor;

class PTypedBase : public PBase {
public:
  PClassDescriptor* m_classDescriptor = nullptr;

  // The descriptor ("PTypedBase", abstract, member "m_classDescriptor").
  static PClassDescriptor& staticClassDescriptor();
  // Adds the class to the class lookup, its member (once) and the class to
  // its namespace.
  static void registerStaticClass();
};

} // namespace Radad
