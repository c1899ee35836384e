// Effects and the materials bound to them: a material carries a parameter
// buffer sized for its effect.
#pragma once

#include <cstdint>

#include "engine/container/array.h"
#include "engine/reflection/type.h"

namespace Radad {
class PCluster;
class PClassDescriptor;
}

namespace Radad::PRendering {

class PMaterial;

// One shader parameter of an effect, by name.
struct PShaderParameterDefinition {
  const char* m_name = nullptr;
  uint32_t m_offset = 0;  // byte offset in a material's parameter buffer
  uint32_t m_size = 0;
};

class PEffect : public PBase {
public:
  // A new material bound to the effect with a zeroed parameter buffer of the
  // effect's size, created in the cluster (the buffer follows the material in
  // the same storage); null when the cluster cannot make it.
  static PMaterial* createMaterial(PEffect& effect, PCluster& cluster);

  // The effect's parameter named so (exact text), or null.
  const PShaderParameterDefinition* findShaderParameterDefinition(const char* name) const;

  uint32_t m_parameterBufferSize = 0;  // bytes of a material's parameter buffer
  // The effect's parameters (not owned; the effect's loader or a test keeps them).
  const PShaderParameterDefinition* m_parameterDefinitions = nullptr;
  uint32_t m_parameterDefinitionCount = 0;
  static PClassDescriptor& staticClassDescriptor();
};

class PMaterial : public PBase {
public:
  PEffect* m_effect = nullptr;
  uint8_t* m_parameterBuffer = nullptr;
  uint32_t m_parameterBufferSize = 0;
  static PClassDescriptor& staticClassDescriptor();
};

// The materials a mesh instance draws with, one per segment.
class PMaterialSet : public PBase {
public:
  PArray<PMaterial*> m_materials;
  static PClassDescriptor& staticClassDescriptor();
};

// A new empty material set in the cluster; null when it cannot be made.
PMaterialSet* createMaterialSet(PCluster& cluster);

} // namespace Radad::PRendering
