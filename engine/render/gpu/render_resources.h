// The GPU-backed classes that clusters hold: data blocks and mesh segments,
// the five texture kinds, sampler states, shader pass states and the six
// shader programs, each creating its device objects on the current graphics
// device, and releasing them when destroyed; the texture format table and the
// element data type sizes.
#pragma once

#include <cstdint>

#include "engine/container/array.h"
#include "engine/core/result.h"
#include "engine/reflection/type.h"
#include "engine/render/data_block.h"

namespace Radad {
class PClassDescriptor;
class PCluster;
}

namespace Radad::PGeometry {

// Bytes of one element of a data type code (0 to 50); 0 for codes above 50.
uint32_t getDataTypeSize(uint32_t code);

} // namespace Radad::PGeometry

namespace Radad {

// A vertex data block as clusters store it.
class PDataBlockD3D11 : public PBase, public PGeometry::PDataBlock {
public:
  static PClassDescriptor& staticClassDescriptor();
};

// An index data block as clusters store it.
class PIndexDataBlockD3D11 : public PBase, public PGeometry::PIndexDataBlock {
public:
  static PClassDescriptor& staticClassDescriptor();
};

// A mesh segment; its embedded index data block gets buffers like a free-standing one.
class PMeshSegmentD3D11 : public PBase {
public:
  uint32_t m_primitiveType = 0;
  uint32_t m_indexCount = 0;
  PIndexDataBlockD3D11 m_indexData;
  static PClassDescriptor& staticClassDescriptor();
};

} // namespace Radad

namespace Radad::PRendering {

// A texture format record. index is the engine's format code (the slot in the
// format table); the four DXGI codes are the device's.
struct PTextureFormatBase {
  const char* m_name;
  const PTextureFormatBase* m_next;
  uint32_t m_index;
  uint32_t m_bitsPerPixel;
  uint32_t m_capabilities;  // bit 0: block-compressed
  uint32_t m_reserved;
  uint32_t m_resourceFormat;
  uint32_t m_targetViewFormat;
  uint32_t m_shaderViewFormat;
  uint32_t m_unorderedViewFormat;
  uint32_t m_tail;

  bool isBlockCompressed() const { return (m_capabilities & 1u) != 0; }
};

constexpr uint32_t kTextureFormatUnknown = 52;

// The record standing for an unknown format ("UNKNOWN", 52).
const PTextureFormatBase& invalidTextureFormat();
// The record of an engine format code; invalidTextureFormat for codes without one.
const PTextureFormatBase& textureFormat(uint32_t index);

// What every texture kind stores. Cube faces are m_width square.
class PTexture : public PBase {
public:
  const PTextureFormatBase& format() const { return textureFormat(m_format); }
  uint32_t mipLevelCount() const { return m_mipLevelsMinusOne + 1; }
  bool hasResources() const { return m_resource.isSet(); }

  uint32_t m_format = kTextureFormatUnknown;
  uint32_t m_width = 0;
  uint32_t m_height = 0;
  uint32_t m_mipLevelsMinusOne = 0;
  uint32_t m_usageFlags = 0;  // bit 10 and bits 18 and up are passed when creating without data
  uint32_t m_resourcesMade = 0;
  Platform::Gfx::DeviceObject m_resource;  // none yet when empty; released with the texture

  static PClassDescriptor& staticClassDescriptor();
};

// The device layer of each texture kind, between the common fields and the
// class clusters name: it holds the device objects, and is never made alone.
class PTexture2DD3D11 : public PTexture {
public:
  static PClassDescriptor& staticClassDescriptor();
};
class PTexture2DArrayD3D11 : public PTexture {
public:
  static PClassDescriptor& staticClassDescriptor();
};
class PTexture3DD3D11 : public PTexture {
public:
  static PClassDescriptor& staticClassDescriptor();
};
class PTextureCubeMapD3D11 : public PTexture {
public:
  static PClassDescriptor& staticClassDescriptor();
};
class PTextureCubeMapArrayD3D11 : public PTexture {
public:
  static PClassDescriptor& staticClassDescriptor();
};

// Texture data sizes of the cluster texture section; UINT64_MAX when the
// size cannot be represented (absurd dimensions or level counts).
uint64_t textureLevelBytes(const PTextureFormatBase& format, uint32_t width, uint32_t height);

class PTexture2D : public PTexture2DD3D11 {
public:
  // Creates the texture from data (null: no initial contents, created with the
  // usage flags' bit 10 and bits 18 and up) and marks it made, releasing a
  // texture made before. 0, 7 for an unknown format, 9 when the device
  // refuses, 23 without a device.
  static PResult createResources(PTexture2D& texture, const void* data, void* unused, uint32_t usageFlags);
  uint64_t dataSize() const;
  static PClassDescriptor& staticClassDescriptor();
};

class PTexture3D : public PTexture3DD3D11 {
public:
  static PResult createResources(PTexture3D& texture, const void* data, void* unused, uint32_t usageFlags);
  uint64_t dataSize() const;
  uint32_t m_depth = 1;
  static PClassDescriptor& staticClassDescriptor();
};

class PTextureCubeMap : public PTextureCubeMapD3D11 {
public:
  static PResult createResources(PTextureCubeMap& texture, const void* data);
  uint64_t dataSize() const;
  static PClassDescriptor& staticClassDescriptor();
};

class PTexture2DArray : public PTexture2DArrayD3D11 {
public:
  static PResult createResources(PTexture2DArray& texture, const void* data);
  uint64_t dataSize() const;
  uint32_t m_arraySize = 1;
  static PClassDescriptor& staticClassDescriptor();
};

class PTextureCubeMapArray : public PTextureCubeMapArrayD3D11 {
public:
  static PResult createResources(PTextureCubeMapArray& texture, const void* data);
  uint64_t dataSize() const;
  uint32_t m_arraySize = 1;  // cubes
  static PClassDescriptor& staticClassDescriptor();
};

class PSamplerState;

// The device layer of a sampler state, below the class clusters name.
class PSamplerStateD3D11 : public PBase {
public:
  // Creates the device sampler from the stored description (the device shares
  // one object among equal descriptions): 0, 9, 23 without a device.
  static PResult create(PSamplerState& state);
  static PClassDescriptor& staticClassDescriptor();
};

// A sampler description with the device's numeric values.
class PSamplerState : public PSamplerStateD3D11 {
public:
  static constexpr uint32_t kNotCreatedAtLoad = 0x80;
  uint32_t m_flags = 0;
  uint32_t m_filter = 0x15;  // min/mag/mip linear
  uint32_t m_addressU = 1;   // wrap
  uint32_t m_addressV = 1;
  uint32_t m_addressW = 1;
  float m_mipLodBias = 0.0f;
  uint32_t m_maxAnisotropy = 1;
  uint32_t m_comparisonFunc = 1;  // never
  float m_borderColor[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float m_minLod = 0.0f;
  float m_maxLod = 3.402823466e+38f;
  Platform::Gfx::DeviceObject m_resource;  // released with the state
  static PClassDescriptor& staticClassDescriptor();
};

// The rasterizer, blend and depth-stencil descriptions of a pass, kept as the
// bytes the device reads.
class PShaderPassStateD3D11 : public PBase {
public:
  static constexpr uint32_t kRasterizerBytes = 40;
  static constexpr uint32_t kBlendBytes = 264;
  static constexpr uint32_t kDepthStencilBytes = 52;
  // Creates the state objects that do not exist yet (the device shares one
  // object among equal descriptions): 0, 9, 23 without a device.
  static PResult createStates(PShaderPassStateD3D11& state);

  uint8_t m_rasterizerDesc[kRasterizerBytes] = {};
  uint8_t m_blendDesc[kBlendBytes] = {};
  uint8_t m_depthStencilDesc[kDepthStencilBytes] = {};
  // Device objects, released with the pass state.
  Platform::Gfx::DeviceObject m_rasterizerState;
  Platform::Gfx::DeviceObject m_blendState;
  Platform::Gfx::DeviceObject m_depthStencilState;
  static PClassDescriptor& staticClassDescriptor();
};

// What every shader program stores: its bytecode and the device object,
// released with the program.
class PShaderProgramD3D11 : public PBase {
public:
  PArray<uint8_t> m_bytecode;
  Platform::Gfx::DeviceObject m_shader;  // none when empty
  static PClassDescriptor& staticClassDescriptor();
};

// createShader of each kind: 0 when created or when there is nothing to do
// (already made, or no bytecode), 9 when the device refuses, 23 without a device.
class PShaderVertexProgramD3D11 : public PShaderProgramD3D11 {
public:
  static PResult createShader(PShaderVertexProgramD3D11& program);
  static PClassDescriptor& staticClassDescriptor();
};
class PShaderFragmentProgramD3D11 : public PShaderProgramD3D11 {
public:
  static PResult createShader(PShaderFragmentProgramD3D11& program);
  static PClassDescriptor& staticClassDescriptor();
};
class PShaderGeometryProgramD3D11 : public PShaderProgramD3D11 {
public:
  static PResult createShader(PShaderGeometryProgramD3D11& program);
  static PClassDescriptor& staticClassDescriptor();
};
class PShaderComputeProgramD3D11 : public PShaderProgramD3D11 {
public:
  static PResult createShader(PShaderComputeProgramD3D11& program);
  static PClassDescriptor& staticClassDescriptor();
};
class PShaderHullProgramD3D11 : public PShaderProgramD3D11 {
public:
  static PResult createShader(PShaderHullProgramD3D11& program);
  static PClassDescriptor& staticClassDescriptor();
};
class PShaderDomainProgramD3D11 : public PShaderProgramD3D11 {
public:
  static PResult createShader(PShaderDomainProgramD3D11& program);
  static PClassDescriptor& staticClassDescriptor();
};

// Registers the classes of this file, the effect and material classes and the
// two reflected classes of the capture layout (descriptors are built on first use).
void registerGpuResourceClasses();

} // namespace Radad::PRendering
