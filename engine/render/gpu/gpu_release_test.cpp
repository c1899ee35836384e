// Device objects of a cluster's GPU-backed objects go when the cluster goes,
// whether its load succeeded or stopped on a failed device call.
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <vector>

#include "engine/cluster/cluster.h"
#include "engine/cluster/gpu_sections.h"
#include "engine/reflection/class_descriptor.h"
#include "engine/reflection/reflection_test_fixtures.h"
#include "engine/render/gpu/gpu_test_fixtures.h"
#include "engine/render/gpu/render_resources.h"
#include "engine/stream/stream_reader_memory.h"
#include "platform/gfx/device.h"

namespace Radad::PRendering {
namespace {

using Platform::Gfx::HeadlessDevice;
using Platform::Gfx::ResourceKind;
using Platform::Gfx::ScopedDevice;
using PSerialization::PStreamReaderMemory;
using PSerialization::PBinary::loadGpuSections;
using PSerialization::PBinary::PGpuSectionSizes;

template <class T>
T* make(PCluster& cluster) {
  return static_cast<T*>(cluster.createObjects(1, &T::staticClassDescriptor(), 0));
}

uint8_t g_bytecode[4] = {'D', 'X', 'B', 'C'};

// One object of every GPU-backed class, two equal samplers, and the section
// bytes: index 8, vertex 8, then 1x1 RGBA8 textures of 4, 4, 24, 4 and 24 bytes.
struct GpuCluster {
  PCluster cluster;
  std::vector<uint8_t> sections = std::vector<uint8_t>(8 + 8 + 4 + 4 + 24 + 4 + 24, 0x5A);

  GpuCluster() {
    make<PIndexDataBlockD3D11>(cluster)->m_byteSize = 4;
    auto* segment = make<PMeshSegmentD3D11>(cluster);
    segment->m_indexData.m_byteOffset = 4;
    segment->m_indexData.m_byteSize = 4;
    make<PDataBlockD3D11>(cluster)->m_byteSize = 8;
    texture<PTexture2D>();
    texture<PTexture3D>();
    texture<PTextureCubeMap>();
    texture<PTexture2DArray>();
    texture<PTextureCubeMapArray>();
    make<PSamplerState>(cluster);
    make<PSamplerState>(cluster);
    make<PShaderPassStateD3D11>(cluster);
    shader<PShaderVertexProgramD3D11>();
    shader<PShaderFragmentProgramD3D11>();
    shader<PShaderGeometryProgramD3D11>();
    shader<PShaderComputeProgramD3D11>();
    shader<PShaderHullProgramD3D11>();
    shader<PShaderDomainProgramD3D11>();
  }

  template <class T>
  void texture() {
    T* t = make<T>(cluster);
    t->m_format = 11;
    t->m_width = 1;
    t->m_height = 1;
  }

  template <class T>
  void shader() {
    make<T>(cluster)->m_bytecode.setExternalStorage(g_bytecode, 4);
  }

  PResult load() {
    PStreamReaderMemory stream(sections.data(), sections.size());
    return loadGpuSections(stream, cluster, PGpuSectionSizes{8, 8, 24});
  }
};

class GpuReleaseTest : public ::testing::Test {
protected:
  void SetUp() override {
    Fixtures::readyGpuResourceClasses();
  }
};

TEST_F(GpuReleaseTest, ALoadedClusterReleasesEveryDeviceObjectWhenDestroyed) {
  HeadlessDevice device;
  ScopedDevice guard(&device);
  {
    GpuCluster loaded;
    ASSERT_EQ(kResultOk, loaded.load());
    // 3 buffers, 5 textures, 1 sampler shared by both, 3 pass states, 6 shaders.
    EXPECT_EQ(18u, device.liveCount());
    PClusterObjectIterator samplers(loaded.cluster, PSamplerState::staticClassDescriptor());
    ASSERT_TRUE(samplers.valid());
    const uint32_t sampler = static_cast<PSamplerState*>(samplers.object())->m_resource.id();
    EXPECT_EQ(2u, device.referenceCount(sampler));
  }
  EXPECT_EQ(0u, device.liveCount());
  EXPECT_EQ(18u, device.log().size());
}

TEST_F(GpuReleaseTest, AFailedLoadLeavesNothingLiveOnceTheClusterIsDestroyed) {
  // One failing kind per stage of the load: the objects made before it must go too.
  const ResourceKind failing[] = {
      ResourceKind::IndexBuffer,      ResourceKind::VertexBuffer,   ResourceKind::Texture2D,
      ResourceKind::TextureCubeArray, ResourceKind::SamplerState,   ResourceKind::RasterizerState,
      ResourceKind::DepthStencilState, ResourceKind::VertexShader,  ResourceKind::DomainShader};
  for (ResourceKind kind : failing) {
    SCOPED_TRACE(static_cast<uint32_t>(kind));
    HeadlessDevice device;
    ScopedDevice guard(&device);
    device.setFailure(kind, true);
    {
      GpuCluster cluster;
      EXPECT_EQ(kResultFailed, cluster.load());
      if (kind != ResourceKind::IndexBuffer) {
        EXPECT_NE(0u, device.liveCount());  // the stages before the failure made objects
      }
    }
    EXPECT_EQ(0u, device.liveCount());
  }
}

} // namespace
} // namespace Radad::PRendering
