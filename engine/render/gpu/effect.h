// Effects and the materials bound to them: a material carries a parameter
// buffer sized for its effect.
#pragma once

#include <cstdint>

#include "engine/container/array.h"
#include "engine/core/result.h"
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
  uint32_t m_type = 0;    // parameter type code (textures: see isTextureParameterType)
};

// Whether a parameter type code names a texture (18, 22, 23, 27, 28, 66, 218 to 221).
bool isTextureParameterType(uint32_t type);

// A bound texture parameter as it sits in a material's parameter buffer.
struct PTextureParameterValue {
  const void* m_texture;
  const void* m_sampler;
};
static_assert(sizeof(PTextureParameterValue) == 16);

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
  // Copies size bytes into the parameter's place in the buffer: 0, 1 for a
  // null parameter or data, 3 when the place lies outside the buffer.
  PResult writeParameterData(const PShaderParameterDefinition* parameter, const void* data, uint32_t size);
  // Binds a texture (or, with a null texture, a sampler alone) to the
  // parameter: 0, 1 for a null parameter, 3 when outside the buffer.
  PResult writeParameterTexture(const PShaderParameterDefinition* parameter, const void* texture,
                                const void* sampler);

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
