// Radad::PRandom::PRandomGenerator: the script-visible source of uniform
// random numbers; a class without data, reflected so scripts can name it.
#pragma once

#include "engine/reflection/type.h"

namespace Radad {
class PClassDescriptor;
}

namespace Radad::PRandom {

class PRandomGenerator : public PBase {
public:
  static PClassDescriptor& staticClassDescriptor();
};

} // namespace Radad::PRandom
