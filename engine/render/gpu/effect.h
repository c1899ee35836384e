// Effects and the materials bound to them: a material carries a parameter
// buffer sized for its effect.
#pragma once

#include <cstdint>

#include "engine/reflection/type.h"

namespace Radad {
class PCluster;
class PClassDescriptor;
}

namespace Radad::PRendering {

class PMaterial;

class PEffect : public PBase {
public:
  // A new material bound to the effect with a zeroed parameter buffer of the
  // effect's size, created in the cluster (the buffer follows the material in
  // the same storage); null when the cluster cannot make it.
  static PMaterial* createMaterial(PEffect& effect, PCluster& cluster);

  uint32_t m_parameterBufferSize = 0;  // bytes of a material's parameter buffer
  static PClassDescriptor& staticClassDescriptor();
};

class PMaterial : public PBase {
public:
  PEffect* m_effect = nullptr;
  uint8_t* m_parameterBuffer = nullptr;
  uint32_t m_parameterBufferSize = 0;
  static PClassDescriptor& staticClassDescriptor();
};

} // namespace Radad::PRendering
