#include "engine/math/random_generator.h"

#include "engine/reflection/class_templates.h"

namespace Radad::PRandom {

PClassDescriptor& PRandomGenerator::staticClassDescriptor() {
  static PClassDescriptorAbstract<PRandomGenerator> d("PRandomGenerator", nullptr);
  return d;
}

} // namespace Radad::PRandom
