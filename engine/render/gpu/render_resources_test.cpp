#include "engine/render/gpu/render_resources.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/gfx/device.h"

namespace Radad::PRendering {
namespace {

using Platform::Gfx::HeadlessDevice;
using Platform::Gfx::ResourceKind;
using Platform::Gfx::ScopedDevice;

TEST(DataTypeSizeTest, EveryCodeAndTheCodesAbove50) {
  const uint32_t expected[51] = {4, 8, 12, 16, 2, 4, 6, 8, 4, 8, 12, 16, 2, 4, 6, 8, 1, 2, 3, 4, 2, 4, 6, 8, 1, 2,
                                 3, 4, 4, 8, 12, 16, 2, 4, 6, 8, 1, 2, 3, 4, 2, 4, 6, 8, 1, 2, 3, 4, 48, 64, 4};
  for (uint32_t code = 0; code <= 50; ++code) {
    EXPECT_EQ(expected[code], PGeometry::getDataTypeSize(code)) << code;
  }
  for (uint32_t code : {51u, 52u, 255u, 0xFFFFFFFFu}) {
    EXPECT_EQ(0u, PGeometry::getDataTypeSize(code)) << code;
  }
}

TEST(TextureFormatTest, TableEntriesAndTheUnknownMarker) {
  EXPECT_EQ(28u, textureFormat(11).m_resourceFormat);  // RGBA8
  EXPECT_EQ(32u, textureFormat(11).m_bitsPerPixel);
  EXPECT_FALSE(textureFormat(11).isBlockCompressed());
  EXPECT_TRUE(textureFormat(18).isBlockCompressed());  // DXT1
  EXPECT_EQ(4u, textureFormat(18).m_bitsPerPixel);
  EXPECT_EQ(0u, textureFormat(18).m_targetViewFormat);
  EXPECT_EQ(55u, textureFormat(47).m_targetViewFormat);  // DEPTH16 draws as D16_UNORM
  EXPECT_STREQ("R32", textureFormat(51).m_name);
  for (uint32_t missing : {8u, 9u, 10u, 29u, 36u, 52u, 53u, 1000u}) {
    EXPECT_EQ(&invalidTextureFormat(), &textureFormat(missing)) << missing;
  }
  EXPECT_STREQ("UNKNOWN", invalidTextureFormat().m_name);
}

TEST(TextureSizeTest, LevelBytesDivideAfterMultiplying) {
  const PTextureFormatBase fourBit{"four", nullptr, 90, 4, 0, 0, 1, 1, 1, 1, 0};
  EXPECT_EQ(4u, textureLevelBytes(fourBit, 3, 3));  // 9 pixels x 4 bits = 36 bits -> 4 bytes
  EXPECT_EQ(0u, textureLevelBytes(fourBit, 1, 1));
  const PTextureFormatBase fourBitCompressed{"bc", nullptr, 91, 4, 1, 0, 1, 1, 1, 1, 0};
  EXPECT_EQ(8u, textureLevelBytes(fourBitCompressed, 1, 1));  // a whole 4 x 4 block
  EXPECT_EQ(32u, textureLevelBytes(fourBitCompressed, 5, 7));  // 8 x 8
  // Sides rounded up to whole blocks reach 2^32: the size must not wrap to a small number.
  EXPECT_EQ(uint64_t{1} << 63, textureLevelBytes(fourBitCompressed, UINT32_MAX, UINT32_MAX));
  const PTextureFormatBase eightBitCompressed{"bc8", nullptr, 92, 8, 1, 0, 1, 1, 1, 1, 0};
  EXPECT_EQ(UINT64_MAX, textureLevelBytes(eightBitCompressed, UINT32_MAX, UINT32_MAX));
}

TEST(TextureSizeTest, EveryKind) {
  struct Case {
    const char* name;
    uint64_t actual;
    uint64_t expected;
  };
  auto tex2D = [](uint32_t format, uint32_t w, uint32_t h, uint32_t levels) {
    PTexture2D t;
    t.m_format = format;
    t.m_width = w;
    t.m_height = h;
    t.m_mipLevelsMinusOne = levels - 1;
    return t.dataSize();
  };
  PTexture3D volume;
  volume.m_format = 11;
  volume.m_width = 4;
  volume.m_height = 4;
  volume.m_depth = 4;
  volume.m_mipLevelsMinusOne = 2;
  PTextureCubeMap cube;
  cube.m_format = 11;
  cube.m_width = 4;
  cube.m_mipLevelsMinusOne = 1;
  PTexture2DArray array;
  array.m_format = 11;
  array.m_width = 4;
  array.m_height = 4;
  array.m_arraySize = 3;
  PTextureCubeMapArray cubes;
  cubes.m_format = 18;
  cubes.m_width = 8;
  cubes.m_mipLevelsMinusOne = 1;
  cubes.m_arraySize = 2;
  PTexture2D tooManyLevels;
  tooManyLevels.m_format = 11;
  tooManyLevels.m_width = tooManyLevels.m_height = 1;
  tooManyLevels.m_mipLevelsMinusOne = 1000;
  const Case cases[] = {
      {"RGBA8 4x2, 3 levels", tex2D(11, 4, 2, 3), 32 + 8 + 4},
      {"DXT1 2x2, 2 levels", tex2D(18, 2, 2, 2), 2 * (4 * 4 * 4 / 8)},
      {"DXT5 8x8, 4 levels", tex2D(22, 8, 8, 4), 64 + 16 + 16 + 16},
      {"L8 5x3, 3 levels (halving stops at 1)", tex2D(0, 5, 3, 3), 15 + 2 + 1},
      {"RGBA32F 1x1", tex2D(38, 1, 1, 1), 16},
      {"unknown format", tex2D(52, 4, 4, 1), 0},
      {"3D RGBA8 4x4x4, 3 levels (depth halves)", volume.dataSize(), 256 + 32 + 4},
      {"cube RGBA8 face 4, 2 levels", cube.dataSize(), 6 * (64 + 16)},
      {"2D array RGBA8 4x4 x3", array.dataSize(), 3 * 64},
      {"cube array DXT1 face 8, 2 levels x2", cubes.dataSize(), 6 * 2 * (32 + 8)},
      {"absurd level count", tooManyLevels.dataSize(), UINT64_MAX},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.expected, c.actual) << c.name;
  }
}

class DeviceTest : public ::testing::Test {
protected:
  HeadlessDevice m_device;
  ScopedDevice m_guard{&m_device};
};

TEST_F(DeviceTest, TexturesRecordTheirDescriptionAndData) {
  std::vector<uint8_t> data(6 * (64 + 16));
  for (size_t i = 0; i < data.size(); ++i) {
    data[i] = static_cast<uint8_t>(i * 7);
  }
  PTextureCubeMap cube;
  cube.m_format = 12;
  cube.m_width = 4;
  cube.m_mipLevelsMinusOne = 1;
  ASSERT_EQ(kResultOk, PTextureCubeMap::createResources(cube, data.data()));
  EXPECT_EQ(1u, cube.m_resourcesMade);
  EXPECT_TRUE(cube.hasResources());

  PTexture3D volume;
  volume.m_format = 37;
  volume.m_width = 8;
  volume.m_height = 4;
  volume.m_depth = 2;
  volume.m_usageFlags = 0xFFFFFFFF;
  ASSERT_EQ(kResultOk, PTexture3D::createResources(volume, nullptr, nullptr, volume.m_usageFlags));

  const std::vector<Platform::Gfx::ResourceRecord> log = m_device.log();
  ASSERT_EQ(2u, log.size());
  EXPECT_EQ(ResourceKind::TextureCube, log[0].kind);
  EXPECT_EQ(29u, log[0].format);  // R8G8B8A8_UNORM_SRGB
  EXPECT_EQ(4u, log[0].width);
  EXPECT_EQ(4u, log[0].height);
  EXPECT_EQ(6u, log[0].arraySize);
  EXPECT_EQ(2u, log[0].mipLevels);
  EXPECT_EQ(data.size(), log[0].byteCount);
  EXPECT_EQ(Platform::Gfx::dataHash(data.data(), data.size()), log[0].dataHash);
  // Made without data: no bytes, and only bit 10 and bits 18 and up of the usage flags.
  EXPECT_EQ(ResourceKind::Texture3D, log[1].kind);
  EXPECT_EQ(10u, log[1].format);
  EXPECT_EQ(2u, log[1].depth);
  EXPECT_EQ(0u, log[1].byteCount);
  EXPECT_EQ(0xFFFC0400u, log[1].usageFlags);
}

TEST_F(DeviceTest, TextureFailures) {
  PTexture2DArray array;
  array.m_format = 11;
  array.m_width = array.m_height = 2;
  const uint8_t data[16] = {};
  array.m_format = 9;  // no format in that slot
  EXPECT_EQ(kResultBadFormat, PTexture2DArray::createResources(array, data));
  array.m_format = 11;
  m_device.setFailure(ResourceKind::Texture2DArray, true);
  EXPECT_EQ(kResultFailed, PTexture2DArray::createResources(array, data));
  EXPECT_EQ(0u, array.m_resourcesMade);
  m_device.setFailure(ResourceKind::Texture2DArray, false);
  {
    ScopedDevice none(nullptr);
    EXPECT_EQ(kResultNotSupported, PTexture2DArray::createResources(array, data));
  }
  EXPECT_TRUE(m_device.log().empty());
  EXPECT_EQ(kResultOk, PTexture2DArray::createResources(array, data));
}

TEST_F(DeviceTest, DataBlocksCreateTheirRangeAndNothingForSizeZero) {
  const uint8_t section[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  PDataBlockD3D11 empty;
  EXPECT_EQ(kResultOk, empty.createBuffers(section));
  EXPECT_TRUE(m_device.log().empty());
  EXPECT_FALSE(empty.isBound());

  PDataBlockD3D11 vertices;
  vertices.m_byteOffset = 4;
  vertices.m_byteSize = 8;
  ASSERT_EQ(kResultOk, vertices.createBuffers(section));
  EXPECT_TRUE(vertices.isBound());
  PIndexDataBlockD3D11 indices;
  indices.m_byteOffset = 2;
  indices.m_byteSize = 4;
  ASSERT_EQ(kResultOk, indices.createBuffers(section));
  const auto log = m_device.log();
  ASSERT_EQ(2u, log.size());
  EXPECT_EQ(ResourceKind::VertexBuffer, log[0].kind);
  EXPECT_EQ(8u, log[0].byteCount);
  EXPECT_EQ(Platform::Gfx::dataHash(section + 4, 8), log[0].dataHash);
  EXPECT_EQ(ResourceKind::IndexBuffer, log[1].kind);
  EXPECT_EQ(Platform::Gfx::dataHash(section + 2, 4), log[1].dataHash);

  m_device.setFailure(ResourceKind::IndexBuffer, true);
  EXPECT_EQ(kResultFailed, indices.createBuffers(section));
  ScopedDevice none(nullptr);
  EXPECT_EQ(kResultNotSupported, vertices.createBuffers(section));
  EXPECT_EQ(kResultOk, empty.createBuffers(section));  // size 0 needs no device
}

TEST_F(DeviceTest, SamplersPassStatesAndShaders) {
  PSamplerState sampler;
  sampler.m_filter = 0x55;
  ASSERT_EQ(kResultOk, PSamplerStateD3D11::create(sampler));
  EXPECT_TRUE(sampler.m_resource.isSet());

  PShaderPassStateD3D11 pass;
  pass.m_blendDesc[0] = 1;
  ASSERT_EQ(kResultOk, PShaderPassStateD3D11::createStates(pass));
  const uint32_t blend = pass.m_blendState.id();
  ASSERT_EQ(kResultOk, PShaderPassStateD3D11::createStates(pass));  // made once: no second reference
  EXPECT_EQ(blend, pass.m_blendState.id());
  EXPECT_EQ(1u, m_device.referenceCount(blend));

  PShaderHullProgramD3D11 hull;
  ASSERT_EQ(kResultOk, PShaderHullProgramD3D11::createShader(hull));  // no bytecode: nothing to do
  uint8_t code[5] = {'D', 'X', 'B', 'C', 0};
  hull.m_bytecode.setExternalStorage(code, 5);
  ASSERT_EQ(kResultOk, PShaderHullProgramD3D11::createShader(hull));
  ASSERT_EQ(kResultOk, PShaderHullProgramD3D11::createShader(hull));  // made once

  const auto log = m_device.log();
  ASSERT_EQ(5u, log.size());
  EXPECT_EQ(ResourceKind::SamplerState, log[0].kind);
  EXPECT_EQ(0x55u, log[0].format);
  EXPECT_EQ(ResourceKind::RasterizerState, log[1].kind);
  EXPECT_EQ(40u, log[1].byteCount);
  EXPECT_EQ(ResourceKind::BlendState, log[2].kind);
  EXPECT_EQ(264u, log[2].byteCount);
  EXPECT_EQ(ResourceKind::DepthStencilState, log[3].kind);
  EXPECT_EQ(52u, log[3].byteCount);
  EXPECT_EQ(ResourceKind::HullShader, log[4].kind);
  EXPECT_EQ(5u, log[4].byteCount);

  m_device.setFailure(ResourceKind::PixelShader, true);
  PShaderFragmentProgramD3D11 fragment;
  fragment.m_bytecode.setExternalStorage(code, 5);
  EXPECT_EQ(kResultFailed, PShaderFragmentProgramD3D11::createShader(fragment));
  m_device.setFailure(ResourceKind::SamplerState, true);
  EXPECT_EQ(kResultFailed, PSamplerStateD3D11::create(sampler));
  ScopedDevice none(nullptr);
  EXPECT_EQ(kResultNotSupported, PShaderPassStateD3D11::createStates(pass));
}

TEST_F(DeviceTest, EqualDescriptionsShareOneDeviceObjectAcrossEngineObjects) {
  {
    PSamplerState first;
    PSamplerState second;
    PSamplerState differing;
    differing.m_maxAnisotropy = 8;
    ASSERT_EQ(kResultOk, PSamplerStateD3D11::create(first));
    ASSERT_EQ(kResultOk, PSamplerStateD3D11::create(second));
    ASSERT_EQ(kResultOk, PSamplerStateD3D11::create(differing));
    EXPECT_EQ(first.m_resource.id(), second.m_resource.id());
    EXPECT_NE(first.m_resource.id(), differing.m_resource.id());

    PShaderPassStateD3D11 passA;
    PShaderPassStateD3D11 passB;
    passB.m_depthStencilDesc[0] = 1;  // only the depth-stencil description differs
    ASSERT_EQ(kResultOk, PShaderPassStateD3D11::createStates(passA));
    ASSERT_EQ(kResultOk, PShaderPassStateD3D11::createStates(passB));
    EXPECT_EQ(passA.m_rasterizerState.id(), passB.m_rasterizerState.id());
    EXPECT_EQ(passA.m_blendState.id(), passB.m_blendState.id());
    EXPECT_NE(passA.m_depthStencilState.id(), passB.m_depthStencilState.id());
    EXPECT_EQ(6u, m_device.liveCount());
    {
      // A copy of an engine object holds no reference of its own.
      PSamplerState copy(first);
      EXPECT_FALSE(copy.m_resource.isSet());
    }
    EXPECT_EQ(2u, m_device.referenceCount(first.m_resource.id()));
  }
  EXPECT_EQ(0u, m_device.liveCount());
}

TEST_F(DeviceTest, EngineObjectsReleaseTheirDeviceObjects) {
  const uint8_t section[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  uint8_t code[4] = {'D', 'X', 'B', 'C'};
  {
    PDataBlockD3D11 vertices;
    vertices.m_byteSize = 8;
    PMeshSegmentD3D11 segment;
    segment.m_indexData.m_byteSize = 4;
    PTexture2D texture;
    texture.m_format = 11;
    texture.m_width = texture.m_height = 1;
    PShaderComputeProgramD3D11 program;
    program.m_bytecode.setExternalStorage(code, 4);
    ASSERT_EQ(kResultOk, vertices.createBuffers(section));
    ASSERT_EQ(kResultOk, segment.m_indexData.createBuffers(section));
    ASSERT_EQ(kResultOk, PTexture2D::createResources(texture, section, nullptr, 0));
    ASSERT_EQ(kResultOk, PShaderComputeProgramD3D11::createShader(program));
    EXPECT_EQ(4u, m_device.liveCount());

    // Making the texture again replaces its device object instead of leaking it.
    const uint32_t before = texture.m_resource.id();
    ASSERT_EQ(kResultOk, PTexture2D::createResources(texture, section, nullptr, 0));
    EXPECT_NE(before, texture.m_resource.id());
    EXPECT_EQ(0u, m_device.referenceCount(before));
    EXPECT_EQ(4u, m_device.liveCount());

    // Unbinding a block releases its buffer at once.
    vertices.unbind();
    EXPECT_FALSE(vertices.isBound());
    EXPECT_EQ(0u, vertices.bufferCount());
    EXPECT_EQ(3u, m_device.liveCount());

    // A failed re-creation leaves the block without a buffer, not with a stale count.
    ASSERT_EQ(kResultOk, vertices.createBuffers(section));
    m_device.setFailure(ResourceKind::VertexBuffer, true);
    EXPECT_EQ(kResultFailed, vertices.createBuffers(section));
    EXPECT_FALSE(vertices.isBound());
    EXPECT_EQ(0u, vertices.bufferCount());
    EXPECT_EQ(3u, m_device.liveCount());
  }
  EXPECT_EQ(0u, m_device.liveCount());
}

} // namespace
} // namespace Radad::PRendering
