#include "engine/framework/typed_object_class.h"

#include "engine/cluster/cluster.h"
#include "engine/reflection/class_templates.h"

namespace Radad {

static_assert(sizeof(PTypedObject) == 16);

PClassDescriptor& typedObjectClassDescriptor() {
  static PClassDescriptorConcrete<PTypedObject> d("PTypedObject", nullptr);
  return d;
}

} // namespace Radad
