#include "engine/reflection/registry.h"

#include "engine/reflection/builtin_types.h"
#include "engine/reflection/class_descriptor.h"
#include "engine/reflection/namespace.h"
#include "engine/world/world.h"

namespace Radad {

PResult initializeClassRegistry() {
  PClassDescriptor& root = PBase::staticClassDescriptor();
  root.setFlags(kClassBaseRoot);
  root.registerClass();
  addBuiltinTypesToClassLookup();
  addToClassLookup(&PClassDescriptor::staticClassDescriptor());
  addToClassLookup(&root);
  GetGlobalNamespace().initializeClasses();
  return numberClasses();
}

} // namespace Radad
