// Test set-up shared by the engine tests that load GPU-backed objects: the
// resource classes registered and made ready once per process.
#pragma once

#include <mutex>

#include "engine/cluster/cluster.h"
#include "engine/reflection/class_descriptor.h"
#include "engine/render/gpu/effect.h"
#include "engine/reflection/reflection_test_fixtures.h"
#include "engine/render/gpu/render_resources.h"

namespace Radad::Fixtures {

inline void readyGpuResourceClasses() {
  initializeTestRegistry();
  static std::once_flag once;
  std::call_once(once, [] {
    MessageLog quiet;
    PRendering::registerGpuResourceClasses();
    for (PClassDescriptor* cls :
         {&PDataBlockD3D11::staticClassDescriptor(), &PIndexDataBlockD3D11::staticClassDescriptor(),
          &PMeshSegmentD3D11::staticClassDescriptor(), &PRendering::PTexture2D::staticClassDescriptor(),
          &PRendering::PTexture3D::staticClassDescriptor(), &PRendering::PTextureCubeMap::staticClassDescriptor(),
          &PRendering::PTexture2DArray::staticClassDescriptor(),
          &PRendering::PTextureCubeMapArray::staticClassDescriptor(),
          &PRendering::PSamplerState::staticClassDescriptor(),
          &PRendering::PShaderPassStateD3D11::staticClassDescriptor(),
          &PRendering::PShaderVertexProgramD3D11::staticClassDescriptor(),
          &PRendering::PShaderFragmentProgramD3D11::staticClassDescriptor(),
          &PRendering::PShaderGeometryProgramD3D11::staticClassDescriptor(),
          &PRendering::PShaderComputeProgramD3D11::staticClassDescriptor(),
          &PRendering::PShaderHullProgramD3D11::staticClassDescriptor(),
          &PRendering::PShaderDomainProgramD3D11::staticClassDescriptor()}) {
      cls->makeReady();
    }
  });
}

// The text effect in a cluster: "BitmapFontTexture" (a 2D texture, bytes
// 0-15), "LinearClampSampler" (16-31) and "textColor" (32-47) in a 48-byte
// parameter buffer, and one material of it. Tests may change the parameter
// definitions before initialising a text material.
struct TestTextEffect {
  explicit TestTextEffect(PCluster& cluster) {
    readyGpuResourceClasses();
    PClassDescriptor& cls = PRendering::PEffect::staticClassDescriptor();
    cls.makeReady();
    effect = static_cast<PRendering::PEffect*>(static_cast<PBase*>(cluster.createObjects(1, &cls, 0)));
    if (effect == nullptr) {
      return;
    }
    effect->m_parameterBufferSize = 48;
    effect->m_parameterDefinitions = parameters;
    effect->m_parameterDefinitionCount = 3;
    material = PRendering::PEffect::createMaterial(*effect, cluster);
  }

  PRendering::PShaderParameterDefinition parameters[3] = {
      {"BitmapFontTexture", 0, 16, 18}, {"LinearClampSampler", 16, 16, 0}, {"textColor", 32, 16, 0}};
  PRendering::PEffect* effect = nullptr;
  PRendering::PMaterial* material = nullptr;
};

} // namespace Radad::Fixtures
