// Test set-up shared by the engine tests that load GPU-backed objects: the
// resource classes registered and made ready once per process.
#pragma once

#include <mutex>

#include "engine/reflection/class_descriptor.h"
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

} // namespace Radad::Fixtures
