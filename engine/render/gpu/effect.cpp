#include "engine/render/gpu/effect.h"

#include <cstddef>
#include <cstring>

#include "engine/cluster/cluster.h"
#include "engine/reflection/builtin_types.h"
#include "engine/reflection/class_templates.h"
#include "engine/reflection/data_member.h"

namespace Radad::PRendering {

namespace {

constexpr uint32_t kParameterAlignment = 16;
constexpr PResult kResultOutsideBuffer = 3;  // a parameter's place lies outside the buffer

void registerEffect(PClassDescriptor& d) {
  static PClassDataMember size(d, PTypeDefault<PUInt32>::getType(), "m_parameterBufferSize",
                               offsetof(PEffect, m_parameterBufferSize), 0);
}

void registerMaterial(PClassDescriptor& d) {
  static PClassDataMember effect(d, PEffect::staticClassDescriptor(), "m_effect", offsetof(PMaterial, m_effect),
                                 kMemberPointer);
  static PClassDataMember size(d, PTypeDefault<PUInt32>::getType(), "m_parameterBufferSize",
                               offsetof(PMaterial, m_parameterBufferSize), 0);
}

} // namespace

bool isTextureParameterType(uint32_t type) {
  switch (type) {
    case 18: case 22: case 23: case 27: case 28: case 66: case 218: case 219: case 220: case 221: return true;
    default: return false;
  }
}

PResult PMaterial::writeParameterData(const PShaderParameterDefinition* parameter, const void* data, uint32_t size) {
  if (parameter == nullptr || data == nullptr) {
    return kResultNullArgument;
  }
  if (m_parameterBuffer == nullptr || uint64_t{parameter->m_offset} + size > m_parameterBufferSize) {
    return kResultOutsideBuffer;
  }
  std::memcpy(m_parameterBuffer + parameter->m_offset, data, size);
  return kResultOk;
}

PResult PMaterial::writeParameterTexture(const PShaderParameterDefinition* parameter, const void* texture,
                                         const void* sampler) {
  const PTextureParameterValue value{texture, sampler};
  return writeParameterData(parameter, &value, sizeof value);
}

const PShaderParameterDefinition* PEffect::findShaderParameterDefinition(const char* name) const {
  if (name == nullptr || m_parameterDefinitions == nullptr) {
    return nullptr;
  }
  for (uint32_t i = 0; i < m_parameterDefinitionCount; ++i) {
    const char* own = m_parameterDefinitions[i].m_name;
    if (own != nullptr && std::strcmp(own, name) == 0) {
      return &m_parameterDefinitions[i];
    }
  }
  return nullptr;
}

PMaterial* PEffect::createMaterial(PEffect& effect, PCluster& cluster) {
  PClassDescriptor& cls = PMaterial::staticClassDescriptor();
  cls.makeReady();
  // Room to align the buffer after the material.
  const uint32_t extra = effect.m_parameterBufferSize != 0 ? effect.m_parameterBufferSize + kParameterAlignment : 0;
  if (extra != 0 && extra < effect.m_parameterBufferSize) {
    return nullptr;
  }
  auto* material = static_cast<PMaterial*>(cluster.createObjects(1, &cls, extra));
  if (material == nullptr) {
    return nullptr;
  }
  material->m_effect = &effect;
  material->m_parameterBufferSize = effect.m_parameterBufferSize;
  if (effect.m_parameterBufferSize != 0) {
    const auto end = reinterpret_cast<uintptr_t>(material) + cls.m_size;
    auto* buffer = reinterpret_cast<uint8_t*>((end + kParameterAlignment - 1) & ~uintptr_t{kParameterAlignment - 1});
    std::memset(buffer, 0, effect.m_parameterBufferSize);
    material->m_parameterBuffer = buffer;
  }
  return material;
}

PClassDescriptor& PEffect::staticClassDescriptor() {
  static PClassDescriptorConcrete<PEffect> d("PEffect", registerEffect);
  return d;
}

PClassDescriptor& PMaterial::staticClassDescriptor() {
  static PClassDescriptorConcrete<PMaterial> d("PMaterial", registerMaterial);
  return d;
}

PClassDescriptor& PMaterialSet::staticClassDescriptor() {
  static PClassDescriptorConcrete<PMaterialSet> d("PMaterialSet", nullptr);
  return d;
}

PMaterialSet* createMaterialSet(PCluster& cluster) {
  void* base = cluster.createObjects(1, &PMaterialSet::staticClassDescriptor(), 0);
  return base != nullptr ? static_cast<PMaterialSet*>(static_cast<PBase*>(base)) : nullptr;
}

} // namespace Radad::PRendering
