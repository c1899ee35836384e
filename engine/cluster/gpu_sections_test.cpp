#include "engine/cluster/gpu_sections.h"

#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <vector>

#include "engine/cluster/cluster.h"
#include "engine/cluster/cluster_loader.h"
#include "engine/reflection/class_descriptor.h"
#include "engine/reflection/reflection_test_fixtures.h"
#include "engine/render/gpu/gpu_test_fixtures.h"
#include "engine/render/gpu/render_resources.h"
#include "engine/stream/stream_reader_memory.h"
#include "engine/testsupport/cluster_writer.h"
#include "platform/gfx/device.h"

namespace Radad {
namespace {

using namespace PRendering;
using Platform::Gfx::HeadlessDevice;
using Platform::Gfx::ResourceKind;
using Platform::Gfx::ResourceRecord;
using Platform::Gfx::ScopedDevice;
using PSerialization::PStreamReaderMemory;
using PSerialization::PBinary::loadGpuSections;
using PSerialization::PBinary::PGpuSectionSizes;

template <class T>
T* make(PCluster& cluster) {
  return static_cast<T*>(cluster.createObjects(1, &T::staticClassDescriptor(), 0));
}

// Bytes 0, 1, 2, ... from start.
std::vector<uint8_t> counting(uint32_t count, uint8_t start) {
  std::vector<uint8_t> bytes(count);
  for (uint32_t i = 0; i < count; ++i) {
    bytes[i] = static_cast<uint8_t>(start + i);
  }
  return bytes;
}

void append(std::vector<uint8_t>& to, const std::vector<uint8_t>& bytes) { to.insert(to.end(), bytes.begin(), bytes.end()); }

uint8_t g_bytecode[6] = {1, 2, 3, 4, 5, 6};

// A cluster with one object of every GPU-backed class, created in the reverse
// of the order the sections visit them, and the section bytes it needs.
struct FullCluster {
  PCluster cluster;
  std::vector<uint8_t> sections;
  PGpuSectionSizes sizes{8, 8, 24};
  std::vector<std::vector<uint8_t>> textureData;

  FullCluster() {
    template_shader<PShaderDomainProgramD3D11>(6);
    template_shader<PShaderHullProgramD3D11>(5);
    template_shader<PShaderComputeProgramD3D11>(4);
    template_shader<PShaderGeometryProgramD3D11>(3);
    template_shader<PShaderFragmentProgramD3D11>(2);
    template_shader<PShaderVertexProgramD3D11>(1);
    make<PShaderPassStateD3D11>(cluster);
    make<PSamplerState>(cluster);
    auto* cubes = make<PTextureCubeMapArray>(cluster);
    cubes->m_format = 11;
    cubes->m_width = 1;
    auto* array = make<PTexture2DArray>(cluster);
    array->m_format = 11;
    array->m_width = array->m_height = 1;
    array->m_arraySize = 2;
    auto* cube = make<PTextureCubeMap>(cluster);
    cube->m_format = 11;
    cube->m_width = 1;
    auto* volume = make<PTexture3D>(cluster);
    volume->m_format = 11;
    volume->m_width = volume->m_height = 1;
    auto* flat = make<PTexture2D>(cluster);
    flat->m_format = 11;
    flat->m_width = flat->m_height = 1;
    auto* vertices = make<PDataBlockD3D11>(cluster);
    vertices->m_byteOffset = 2;
    vertices->m_byteSize = 6;
    auto* segment = make<PMeshSegmentD3D11>(cluster);
    segment->m_indexData.m_byteOffset = 4;
    segment->m_indexData.m_byteSize = 4;
    auto* indices = make<PIndexDataBlockD3D11>(cluster);
    indices->m_byteSize = 4;

    append(sections, counting(8, 0x10));  // index section
    append(sections, counting(8, 0x20));  // vertex section
    // Texture data in class order: 2D 4, 3D 4, cube 24, 2D array 8, cube array 24 bytes.
    const uint32_t textureBytes[] = {4, 4, 24, 8, 24};
    uint8_t start = 0x40;
    for (uint32_t bytes : textureBytes) {
      textureData.push_back(counting(bytes, start));
      append(sections, textureData.back());
      start = static_cast<uint8_t>(start + 0x20);
    }
  }

  template <class T>
  void template_shader(int32_t bytes) {
    make<T>(cluster)->m_bytecode.setExternalStorage(g_bytecode, bytes);
  }

  PResult load(uint64_t streamBytes = UINT64_MAX) {
    PStreamReaderMemory stream(sections.data(), std::min<uint64_t>(streamBytes, sections.size()));
    return loadGpuSections(stream, cluster, sizes);
  }
};

class GpuSectionsTest : public ::testing::Test {
protected:
  void SetUp() override {
    Fixtures::readyGpuResourceClasses();
  }

  std::vector<ResourceKind> kinds() const {
    std::vector<ResourceKind> out;
    for (const ResourceRecord& r : m_device.log()) {
      out.push_back(r.kind);
    }
    return out;
  }

  HeadlessDevice m_device;
  ScopedDevice m_guard{&m_device};
};

TEST_F(GpuSectionsTest, SectionsAndClassesInTheirFixedOrder) {
  FullCluster full;
  ASSERT_EQ(kResultOk, full.load());
  const std::vector<ResourceKind> expected = {
      ResourceKind::IndexBuffer,    ResourceKind::IndexBuffer,     ResourceKind::VertexBuffer,
      ResourceKind::Texture2D,      ResourceKind::Texture3D,       ResourceKind::TextureCube,
      ResourceKind::Texture2DArray, ResourceKind::TextureCubeArray, ResourceKind::SamplerState,
      ResourceKind::RasterizerState, ResourceKind::BlendState,     ResourceKind::DepthStencilState,
      ResourceKind::VertexShader,   ResourceKind::PixelShader,     ResourceKind::GeometryShader,
      ResourceKind::ComputeShader,  ResourceKind::HullShader,      ResourceKind::DomainShader};
  EXPECT_EQ(expected, kinds());

  const std::vector<ResourceRecord> log = m_device.log();
  const uint8_t* index = full.sections.data();
  const uint8_t* vertex = index + 8;
  EXPECT_EQ(Platform::Gfx::dataHash(index, 4), log[0].dataHash);
  EXPECT_EQ(Platform::Gfx::dataHash(index + 4, 4), log[1].dataHash);  // the mesh segment's block
  EXPECT_EQ(Platform::Gfx::dataHash(vertex + 2, 6), log[2].dataHash);
  for (size_t i = 0; i < full.textureData.size(); ++i) {
    EXPECT_EQ(full.textureData[i].size(), log[3 + i].byteCount) << i;
    EXPECT_EQ(Platform::Gfx::dataHash(full.textureData[i].data(), full.textureData[i].size()), log[3 + i].dataHash)
        << i;
  }
  for (uint32_t i = 0; i < 6; ++i) {
    EXPECT_EQ(i + 1, log[12 + i].byteCount) << "shader " << i;
  }
  // Offsets are cleared once the buffers exist; textures are marked made.
  PClusterObjectIterator blocks(full.cluster, PDataBlockD3D11::staticClassDescriptor());
  ASSERT_TRUE(blocks.valid());
  EXPECT_EQ(0u, static_cast<PDataBlockD3D11*>(blocks.object())->m_byteOffset);
  PClusterObjectIterator segments(full.cluster, PMeshSegmentD3D11::staticClassDescriptor());
  EXPECT_EQ(0u, static_cast<PMeshSegmentD3D11*>(segments.object())->m_indexData.m_byteOffset);
  PClusterObjectIterator cubes(full.cluster, PTextureCubeMap::staticClassDescriptor());
  EXPECT_EQ(1u, static_cast<PTextureCubeMap*>(cubes.object())->m_resourcesMade);
}

TEST_F(GpuSectionsTest, WithoutSectionsStatesAndShadersAreStillMade) {
  PCluster cluster;
  make<PSamplerState>(cluster)->m_flags = PSamplerState::kNotCreatedAtLoad;
  make<PSamplerState>(cluster);
  make<PShaderPassStateD3D11>(cluster);
  make<PDataBlockD3D11>(cluster)->m_byteSize = 4;  // no section: never made
  PStreamReaderMemory stream;
  ASSERT_EQ(kResultOk, loadGpuSections(stream, cluster, PGpuSectionSizes{}));
  const std::vector<ResourceKind> expected = {ResourceKind::SamplerState, ResourceKind::RasterizerState,
                                              ResourceKind::BlendState, ResourceKind::DepthStencilState};
  EXPECT_EQ(expected, kinds());
}

TEST_F(GpuSectionsTest, SizeZeroBlocksCreateNothing) {
  PCluster cluster;
  make<PIndexDataBlockD3D11>(cluster);
  make<PDataBlockD3D11>(cluster)->m_byteOffset = 4;
  const std::vector<uint8_t> sections = counting(8, 0);
  PStreamReaderMemory stream(sections.data(), sections.size());
  ASSERT_EQ(kResultOk, loadGpuSections(stream, cluster, PGpuSectionSizes{4, 4, 0}));
  EXPECT_TRUE(m_device.log().empty());
  EXPECT_EQ(8, stream.position());
}

TEST_F(GpuSectionsTest, AFailedCreationEndsTheLoad) {
  for (ResourceKind kind : {ResourceKind::IndexBuffer, ResourceKind::VertexBuffer, ResourceKind::Texture2D,
                            ResourceKind::TextureCube, ResourceKind::TextureCubeArray, ResourceKind::SamplerState,
                            ResourceKind::BlendState, ResourceKind::ComputeShader, ResourceKind::DomainShader}) {
    SCOPED_TRACE(static_cast<uint32_t>(kind));
    HeadlessDevice device;
    ScopedDevice guard(&device);
    device.setFailure(kind, true);
    FullCluster full;
    EXPECT_EQ(kResultFailed, full.load());
  }
}

TEST_F(GpuSectionsTest, RefusedData) {
  {
    SCOPED_TRACE("a texture larger than the maximum texture size");
    FullCluster full;
    full.sizes.m_maxTextureBufferSize = 23;
    EXPECT_EQ(kResultInvalidData, full.load());
  }
  {
    SCOPED_TRACE("a short texture section");
    FullCluster full;
    EXPECT_EQ(kResultFailed, full.load(full.sections.size() - 1));
  }
  {
    SCOPED_TRACE("a short index section");
    FullCluster full;
    EXPECT_EQ(kResultFailed, full.load(7));
  }
  {
    SCOPED_TRACE("a block past its section");
    FullCluster full;
    PClusterObjectIterator it(full.cluster, PDataBlockD3D11::staticClassDescriptor());
    static_cast<PDataBlockD3D11*>(it.object())->m_byteOffset = 3;
    EXPECT_EQ(kResultInvalidData, full.load());
  }
  {
    SCOPED_TRACE("a texture of an unknown format");
    FullCluster full;
    PClusterObjectIterator it(full.cluster, PTexture3D::staticClassDescriptor());
    static_cast<PTexture3D*>(it.object())->m_format = kTextureFormatUnknown;
    EXPECT_EQ(kResultBadFormat, full.load());
  }
  {
    SCOPED_TRACE("no device");
    ScopedDevice none(nullptr);
    FullCluster full;
    EXPECT_EQ(kResultNotSupported, full.load());
  }
}

TEST_F(GpuSectionsTest, ClustersOfAFileWithTexturesLoadOneAfterAnother) {
  using namespace TestSupport;
  PSerialization::PUtilitySerialization::initialise();
  std::vector<uint8_t> file;
  writeCluster(file, gpuBlocksAndTexturePlan(0x80));
  writeCluster(file, gpuBlocksAndTexturePlan(0xA0));

  Fixtures::MessageLog quiet;
  PCluster cluster;
  ASSERT_EQ(kResultOk, PSerialization::PBinary::loadClustersFromImage(file.data(), file.size(), cluster));
  ASSERT_NE(nullptr, cluster.m_nextInChain);
  const std::vector<ResourceRecord> log = m_device.log();
  ASSERT_EQ(6u, log.size());
  for (size_t c = 0; c < 2; ++c) {
    const ResourceRecord* r = &log[c * 3];
    EXPECT_EQ(ResourceKind::VertexBuffer, r[0].kind);
    EXPECT_EQ(4u, r[0].byteCount);
    EXPECT_EQ(8u, r[1].byteCount);
    EXPECT_EQ(ResourceKind::Texture2D, r[2].kind);
    EXPECT_EQ(28u, r[2].format);
    EXPECT_EQ(2u, r[2].mipLevels);
    EXPECT_EQ(40u, r[2].byteCount);
    const std::vector<uint8_t> data = counting(40, c == 0 ? 0x80 : 0xA0);
    EXPECT_EQ(Platform::Gfx::dataHash(data.data(), 40), r[2].dataHash);
  }
}


// A device that notes, at every creation, whether the loaded lists of the
// cluster were already finished (objects marked constructed); it can refuse textures.
class FinishingSpyDevice final : public Platform::Gfx::Device {
public:
  explicit FinishingSpyDevice(const PCluster& cluster) : m_cluster(cluster) {}
  int32_t createTexture(ResourceKind kind, const Platform::Gfx::TextureDesc& desc, const void* data,
                        uint64_t byteCount, uint32_t* id) override {
    note();
    return m_refuseTextures ? Platform::Gfx::kDeviceFailed : m_inner.createTexture(kind, desc, data, byteCount, id);
  }
  int32_t createBuffer(ResourceKind kind, const void* data, uint64_t byteCount, uint32_t* id) override {
    note();
    return m_inner.createBuffer(kind, data, byteCount, id);
  }
  int32_t createSamplerState(const Platform::Gfx::SamplerDesc& desc, uint32_t* id) override {
    note();
    return m_inner.createSamplerState(desc, id);
  }
  int32_t createState(ResourceKind kind, const void* desc, uint64_t byteCount, uint32_t* id) override {
    note();
    return m_inner.createState(kind, desc, byteCount, id);
  }
  int32_t createShader(ResourceKind kind, const void* bytecode, uint64_t byteCount, uint32_t* id) override {
    note();
    return m_inner.createShader(kind, bytecode, byteCount, id);
  }
  void release(uint32_t id) override { m_inner.release(id); }

  bool m_refuseTextures = false;
  uint32_t m_creations = 0;
  uint32_t m_afterFinishing = 0;

private:
  void note() {
    ++m_creations;
    for (const PInstanceList* list = m_cluster.firstList(); list != nullptr; list = m_cluster.nextList(list)) {
      if (list->m_objectsConstructed != 0) {
        ++m_afterFinishing;
        return;
      }
    }
  }

  const PCluster& m_cluster;
  HeadlessDevice m_inner;
};

TEST_F(GpuSectionsTest, DeviceObjectsAreMadeBeforeTheLoadIsFinished) {
  PSerialization::PUtilitySerialization::initialise();
  std::vector<uint8_t> file;
  TestSupport::writeCluster(file, TestSupport::gpuBlocksAndTexturePlan());
  for (const bool refuse : {false, true}) {
    SCOPED_TRACE(refuse ? "a refused texture" : "every object made");
    Fixtures::MessageLog quiet;
    PCluster cluster;
    FinishingSpyDevice spy(cluster);
    spy.m_refuseTextures = refuse;
    ScopedDevice guard(&spy);
    const PResult result = PSerialization::PBinary::loadClusterFromImage(file.data(), file.size(), 0, cluster, nullptr);
    EXPECT_EQ(3u, spy.m_creations);  // two vertex buffers, then the texture
    EXPECT_EQ(0u, spy.m_afterFinishing);
    PInstanceList* blocks = cluster.firstList();
    ASSERT_NE(nullptr, blocks);
    if (refuse) {
      // A load that fails making its device objects is never finished.
      EXPECT_NE(kResultOk, result);
      EXPECT_EQ(0, blocks->m_objectsConstructed);
    } else {
      EXPECT_EQ(kResultOk, result);
      EXPECT_EQ(1, blocks->m_objectsConstructed);
      EXPECT_EQ(1, cluster.nextList(blocks)->m_objectsConstructed);
    }
  }
}

} // namespace
} // namespace Radad
