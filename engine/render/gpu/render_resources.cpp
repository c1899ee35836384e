#include "engine/render/gpu/render_resources.h"

#include <atomic>
#include <cstddef>

#include "engine/core/tty.h"
#include "engine/reflection/builtin_types.h"
#include "engine/reflection/class_templates.h"
#include "engine/reflection/container_classes.h"
#include "engine/reflection/data_member.h"
#include "engine/render/gpu/effect.h"
#include "engine/render/gpu/shader_capture_layout.h"
#include "engine/render/mesh_instance.h"
#include "engine/render/scene/light.h"
#include "engine/render/scene/lod_group.h"
#include "engine/render/scene/occluder.h"
#include "engine/renderer/render_state.h"
#include "engine/renderer/render_thread.h"
#include "platform/os/os.h"
#include "platform/gfx/device.h"

namespace Radad::PGeometry {

uint32_t getDataTypeSize(uint32_t code) {
  // Twelve groups of four (1 to 4 components), then 48, 64 and a packed 11:11:10 word.
  static constexpr uint8_t kSizes[51] = {4, 8, 12, 16, 2, 4, 6, 8, 4, 8, 12, 16, 2, 4, 6, 8, 1,  2,  3,
                                         4, 2, 4, 6,  8,  1, 2, 3, 4, 4, 8, 12, 16, 2, 4, 6, 8, 1,  2,
                                         3, 4, 2, 4,  6,  8, 1, 2, 3, 4, 48, 64, 4};
  return code <= 50 ? kSizes[code] : 0;
}

namespace {

// Creates a buffer of the block's range under the device-context lock.
PResult createBlockBuffer(Platform::Gfx::ResourceKind kind, const uint8_t* sectionBase, uint32_t offset, uint32_t size,
                          Platform::Gfx::DeviceObject& buffer) {
  if (size == 0) {
    return kResultOk;
  }
  Platform::Gfx::Device* device = Platform::Gfx::currentDevice();
  if (device == nullptr) {
    return kResultNotSupported;
  }
  PRendering::lockDeviceContext();
  const int32_t made =
      device->createBuffer(kind, sectionBase != nullptr ? sectionBase + offset : nullptr, size, buffer.receive());
  PRendering::unlockDeviceContext();
  return made == Platform::Gfx::kDeviceOk ? kResultOk : kResultFailed;
}

} // namespace

PResult PDataBlock::createBuffers(const uint8_t* sectionBase) {
  PResult result =
      createBlockBuffer(Platform::Gfx::ResourceKind::VertexBuffer, sectionBase, m_byteOffset, m_byteSize, m_buffer);
  if (result == kResultOk && m_buffer.isSet() && m_ringSize > 0)
    result = m_ring.create(m_ringSize, m_byteSize);
  if (result != kResultOk)
    unbind();
  m_bufferCount = m_buffer.isSet() ? (m_ring.exists() ? m_ring.count() : 1) : 0;
  m_bound = m_buffer.isSet();
  return result;
}

PResult PIndexDataBlock::createBuffers(const uint8_t* sectionBase) {
  PResult result =
      createBlockBuffer(Platform::Gfx::ResourceKind::IndexBuffer, sectionBase, m_byteOffset, m_byteSize, m_buffer);
  if (result == kResultOk && m_buffer.isSet() && m_ringSize > 0)
    result = m_ring.create(m_ringSize, m_byteSize);
  if (result != kResultOk)
    unbind();
  return result;
}

namespace {

// Creates a dynamic block's buffers on first use, then maps the ring buffer
// after the current one once it is free.
template <class Block>
PResult mapNextBuffer(Block& block, bool created, uint8_t** out) {
  if (out == nullptr)
    return kResultNullArgument;
  *out = nullptr;
  if (!created) {
    if (block.m_byteSize == 0) {
      ttyPrintf(1, "Binding 0-sized data block has no effect. No D3D11 buffers were created.\n");
      return kResultFailed;
    }
    const PResult result = block.createBuffers(nullptr);
    if (result != kResultOk)
      return result;
  }
  if (!block.m_ring.exists())
    return kResultFailed;
  const uint32_t next = (block.m_ring.current() + 1) % block.m_ring.count();
  block.m_ring.waitUntilNotBusy(next);
  return block.m_ring.map(next, out);
}

} // namespace

void PBufferRing::waitUntilNotBusy(uint32_t index) {
  // Only the render thread lowers the counts: on it, waiting would never end.
  if (index >= m_count || PRendering::isRenderThread())
    return;
  while (std::atomic_ref<int32_t>(m_inFlight[index]).load(std::memory_order_acquire) > 0)
    Platform::Os::sleepMs(1);
}

PResult PDataBlock::mapNext(uint8_t** out) { return mapNextBuffer(*this, m_bound, out); }

PResult PIndexDataBlock::mapNext(uint8_t** out) { return mapNextBuffer(*this, isCreated(), out); }

} // namespace Radad::PGeometry

namespace Radad {

namespace {

PType& u32() { return PTypeDefault<PUInt32>::getType(); }

void registerDataBlock(PClassDescriptor& d) {
  static PClassDataMember offset(d, u32(), "m_byteOffset",
                                 compiledMemberOffset<PDataBlockD3D11, uint32_t>(&PGeometry::PDataBlock::m_byteOffset), 0);
  static PClassDataMember size(d, u32(), "m_byteSize",
                               compiledMemberOffset<PDataBlockD3D11, uint32_t>(&PGeometry::PDataBlock::m_byteSize), 0);
}

void registerIndexDataBlock(PClassDescriptor& d) {
  static PClassDataMember offset(
      d, u32(), "m_byteOffset", compiledMemberOffset<PIndexDataBlockD3D11, uint32_t>(&PGeometry::PIndexDataBlock::m_byteOffset), 0);
  static PClassDataMember size(
      d, u32(), "m_byteSize", compiledMemberOffset<PIndexDataBlockD3D11, uint32_t>(&PGeometry::PIndexDataBlock::m_byteSize), 0);
}

void registerMeshSegment(PClassDescriptor& d) {
  static PClassDataMember primitive(d, u32(), "m_primitiveType", compiledMemberOffset(&PMeshSegmentD3D11::m_primitiveType), 0);
  static PClassDataMember count(d, u32(), "m_indexCount", compiledMemberOffset(&PMeshSegmentD3D11::m_indexCount), 0);
  static PClassDataMember block(d, PIndexDataBlockD3D11::staticClassDescriptor(), "m_indexData",
                                compiledMemberOffset(&PMeshSegmentD3D11::m_indexData), 0);
}

} // namespace

PClassDescriptor& PDataBlockD3D11::staticClassDescriptor() {
  static PClassDescriptorConcrete<PDataBlockD3D11> d("PDataBlockD3D11", registerDataBlock);
  return d;
}

PClassDescriptor& PIndexDataBlockD3D11::staticClassDescriptor() {
  static PClassDescriptorConcrete<PIndexDataBlockD3D11> d("PIndexDataBlockD3D11", registerIndexDataBlock);
  return d;
}

PClassDescriptor& PMeshSegmentD3D11::staticClassDescriptor() {
  static PClassDescriptorConcrete<PMeshSegmentD3D11> d("PMeshSegmentD3D11", registerMeshSegment);
  return d;
}

} // namespace Radad

namespace Radad::PRendering {

namespace {

using Platform::Gfx::ResourceKind;

// DXGI format codes the table uses.
enum : uint32_t {
  kR32G32B32A32Float = 2,
  kR32G32B32A32Uint = 3,
  kR16G16B16A16Float = 10,
  kR16G16B16A16Unorm = 11,
  kR32G32Float = 16,
  kR10G10B10A2Unorm = 24,
  kR8G8B8A8Unorm = 28,
  kR8G8B8A8UnormSrgb = 29,
  kR16G16Float = 34,
  kR16G16Unorm = 35,
  kR32Typeless = 39,
  kD32Float = 40,
  kR32Float = 41,
  kR32Uint = 42,
  kR24G8Typeless = 44,
  kD24UnormS8Uint = 45,
  kR24UnormX8Typeless = 46,
  kR8G8Unorm = 49,
  kR16Typeless = 53,
  kR16Float = 54,
  kD16Unorm = 55,
  kR16Unorm = 56,
  kR8Unorm = 61,
  kBC1Unorm = 71,
  kBC1UnormSrgb = 72,
  kBC2Unorm = 74,
  kBC2UnormSrgb = 75,
  kBC3Unorm = 77,
  kBC3UnormSrgb = 78,
  kBC4Unorm = 80,
  kBC5Unorm = 83,
  kB8G8R8A8Unorm = 87,
  kB8G8R8A8UnormSrgb = 91,
  kBC6HUf16 = 95,
  kBC7Unorm = 98,
  kBC7UnormSrgb = 99,
};

constexpr PTextureFormatBase same(const char* name, uint32_t index, uint32_t bits, uint32_t caps, uint32_t dxgi) {
  return {name, nullptr, index, bits, caps, 0, dxgi, dxgi, dxgi, dxgi, 0};
}
constexpr PTextureFormatBase compressed(const char* name, uint32_t index, uint32_t bits, uint32_t caps, uint32_t dxgi) {
  return {name, nullptr, index, bits, caps, 0, dxgi, 0, dxgi, 0, 0};
}
constexpr PTextureFormatBase depth(const char* name, uint32_t index, uint32_t caps, uint32_t resource, uint32_t target,
                                   uint32_t view, uint32_t bits) {
  return {name, nullptr, index, bits, caps, 0, resource, target, view, view, 0};
}

constexpr PTextureFormatBase kFormats[] = {
    same("L8", 0, 8, 0x0FF8, kR8Unorm),
    same("A8", 1, 8, 0x11F8, kR8Unorm),
    same("LA8", 2, 16, 0x1FF8, kR8G8Unorm),
    same("RG8", 3, 16, 0x07F8, kR8G8Unorm),
    same("L16", 4, 16, 0x0FF8, kR16Unorm),
    same("A16", 5, 16, 0x11F8, kR16Unorm),
    same("LA16", 6, 32, 0x1FF8, kR16G16Unorm),
    same("RG16", 7, 32, 0x07F8, kR16G16Unorm),
    same("RGBA8", 11, 32, 0x1FF8, kR8G8B8A8Unorm),
    same("RGBA8_SRGB", 12, 32, 0x1FF8, kR8G8B8A8UnormSrgb),
    same("ARGB8", 13, 32, 0x1FF8, kB8G8R8A8Unorm),
    same("ARGB8_SRGB", 14, 32, 0x1FF8, kB8G8R8A8UnormSrgb),
    same("A2RGB10", 15, 32, 0x1FF8, kR10G10B10A2Unorm),
    same("RGBA16", 16, 64, 0x1FF8, kR16G16B16A16Unorm),
    same("RGBA32", 17, 128, 0x1FF8, kR32G32B32A32Uint),
    compressed("DXT1", 18, 4, 0x1E39, kBC1Unorm),
    compressed("DXT1_SRGB", 19, 4, 0x1E39, kBC1UnormSrgb),
    compressed("DXT3", 20, 8, 0x1E39, kBC2Unorm),
    compressed("DXT3_SRGB", 21, 8, 0x1E39, kBC2UnormSrgb),
    compressed("DXT5", 22, 8, 0x1E39, kBC3Unorm),
    compressed("DXT5_SRGB", 23, 8, 0x1E39, kBC3UnormSrgb),
    compressed("BC4", 24, 4, 0x0239, kBC4Unorm),
    compressed("BC5", 25, 8, 0x1E39, kBC5Unorm),
    compressed("BC6", 26, 8, 0x1E39, kBC6HUf16),
    compressed("BC7", 27, 8, 0x1E39, kBC7Unorm),
    compressed("BC7_SRGB", 28, 8, 0x1E39, kBC7UnormSrgb),
    same("RGBA16F", 37, 64, 0x1FFC, kR16G16B16A16Float),
    same("RGBA32F", 38, 128, 0x1FFC, kR32G32B32A32Float),
    same("R16F", 39, 16, 0x03FC, kR16Float),
    same("L16F", 40, 16, 0x0FFC, kR16Float),
    same("R32F", 41, 32, 0x03FC, kR32Float),
    same("L32F", 42, 32, 0x0FFC, kR32Float),
    same("RG16F", 43, 32, 0x07FC, kR16G16Float),
    same("LA16F", 44, 32, 0x1FFC, kR16G16Float),
    same("RG32F", 45, 64, 0x07FC, kR32G32Float),
    same("LA32F", 46, 64, 0x1FFC, kR32G32Float),
    depth("DEPTH16", 47, 0x207A, kR16Typeless, kD16Unorm, kR16Unorm, 16),
    depth("DEPTH24", 48, 0x207A, kR24G8Typeless, kD24UnormS8Uint, kR24UnormX8Typeless, 32),
    depth("DEPTH24S8", 49, 0x607A, kR24G8Typeless, kD24UnormS8Uint, kR24UnormX8Typeless, 32),
    depth("DEPTH32", 50, 0x207A, kR32Typeless, kD32Float, kR32Float, 32),
    same("R32", 51, 32, 0x03F8, kR32Uint),
};

constexpr PTextureFormatBase kUnknownFormat = {"UNKNOWN", nullptr, kTextureFormatUnknown, 0, 0, 0, 0, 0, 0, 0, 0};

// Levels beyond this are all 1 x 1; more than this many is not a texture.
constexpr uint32_t kMaxMipLevels = 64;

// Sum over levels of the level size times perLevelDepth (halving when asked), saturated.
uint64_t levelsBytes(const PTextureFormatBase& format, uint32_t width, uint32_t height, uint32_t depth, bool depthHalves,
                     uint32_t levels) {
  if (levels > kMaxMipLevels) {
    return UINT64_MAX;
  }
  unsigned __int128 total = 0;
  for (uint32_t level = 0; level < levels; ++level) {
    total += static_cast<unsigned __int128>(textureLevelBytes(format, width, height)) * depth;
    if (total > UINT64_MAX) {
      return UINT64_MAX;
    }
    width = width > 1 ? width / 2 : 1;
    height = height > 1 ? height / 2 : 1;
    if (depthHalves) {
      depth = depth > 1 ? depth / 2 : 1;
    }
  }
  return static_cast<uint64_t>(total);
}

uint64_t times(uint64_t bytes, uint64_t factor) {
  const unsigned __int128 product = static_cast<unsigned __int128>(bytes) * factor;
  return product > UINT64_MAX ? UINT64_MAX : static_cast<uint64_t>(product);
}

// Usage bits passed when a texture is made without initial data.
constexpr uint32_t kUsageWithoutData = (1u << 10) | ~((1u << 18) - 1u);

PResult createTexture(PTexture& texture, ResourceKind kind, uint32_t height, uint32_t depth, uint32_t arraySize,
                      uint64_t dataSize, const void* data, uint32_t usageFlags) {
  Platform::Gfx::Device* device = Platform::Gfx::currentDevice();
  if (device == nullptr) {
    return kResultNotSupported;
  }
  const PTextureFormatBase& format = texture.format();
  if (format.m_index == kTextureFormatUnknown) {
    return kResultBadFormat;
  }
  const Platform::Gfx::TextureDesc desc{format.m_resourceFormat,
                                        texture.m_width,
                                        height,
                                        depth,
                                        arraySize,
                                        texture.mipLevelCount(),
                                        data != nullptr ? 0u : (usageFlags & kUsageWithoutData)};
  texture.m_resourcesMade = 0;
  if (device->createTexture(kind, desc, data, data != nullptr ? dataSize : 0, texture.m_resource.receive()) !=
      Platform::Gfx::kDeviceOk) {
    return kResultFailed;
  }
  texture.m_resourcesMade = 1;
  return kResultOk;
}

} // namespace

const PTextureFormatBase& invalidTextureFormat() { return kUnknownFormat; }

const PTextureFormatBase& textureFormat(uint32_t index) {
  for (const PTextureFormatBase& f : kFormats) {
    if (f.m_index == index) {
      return f;
    }
  }
  return kUnknownFormat;
}

uint64_t textureLevelBytes(const PTextureFormatBase& format, uint32_t width, uint32_t height) {
  uint64_t w = width;
  uint64_t h = height;
  if (format.isBlockCompressed()) {
    w = (w + 3) & ~uint64_t{3};
    h = (h + 3) & ~uint64_t{3};
  }
  // The division by 8 follows the multiplication, so 4-bit formats round down per level.
  // Block rounding can take a side to 2^32: the product is formed in 128 bits and saturated.
  const unsigned __int128 bytes = static_cast<unsigned __int128>(w) * h * format.m_bitsPerPixel / 8;
  return bytes > UINT64_MAX ? UINT64_MAX : static_cast<uint64_t>(bytes);
}

uint64_t PTexture2D::dataSize() const {
  return levelsBytes(format(), m_width, m_height, 1, false, mipLevelCount());
}
uint64_t PTexture3D::dataSize() const {
  return levelsBytes(format(), m_width, m_height, m_depth, true, mipLevelCount());
}
uint64_t PTextureCubeMap::dataSize() const {
  return times(levelsBytes(format(), m_width, m_width, 1, false, mipLevelCount()), 6);
}
uint64_t PTexture2DArray::dataSize() const {
  return times(levelsBytes(format(), m_width, m_height, 1, false, mipLevelCount()), m_arraySize);
}
uint64_t PTextureCubeMapArray::dataSize() const {
  return times(times(levelsBytes(format(), m_width, m_width, 1, false, mipLevelCount()), 6), m_arraySize);
}

PResult PTexture2D::createResources(PTexture2D& texture, const void* data, void*, uint32_t usageFlags) {
  return createTexture(texture, ResourceKind::Texture2D, texture.m_height, 1, 1, texture.dataSize(), data, usageFlags);
}
PResult PTexture3D::createResources(PTexture3D& texture, const void* data, void*, uint32_t usageFlags) {
  return createTexture(texture, ResourceKind::Texture3D, texture.m_height, texture.m_depth, 1, texture.dataSize(), data,
                       usageFlags);
}
PResult PTextureCubeMap::createResources(PTextureCubeMap& texture, const void* data) {
  return createTexture(texture, ResourceKind::TextureCube, texture.m_width, 1, 6, texture.dataSize(), data,
                       texture.m_usageFlags);
}
PResult PTexture2DArray::createResources(PTexture2DArray& texture, const void* data) {
  return createTexture(texture, ResourceKind::Texture2DArray, texture.m_height, 1, texture.m_arraySize,
                       texture.dataSize(), data, texture.m_usageFlags);
}
PResult PTextureCubeMapArray::createResources(PTextureCubeMapArray& texture, const void* data) {
  const uint64_t slices = 6ull * texture.m_arraySize;
  if (slices > UINT32_MAX) {
    return kResultFailed;
  }
  return createTexture(texture, ResourceKind::TextureCubeArray, texture.m_width, 1, static_cast<uint32_t>(slices),
                       texture.dataSize(), data, texture.m_usageFlags);
}

PResult PSamplerStateD3D11::create(PSamplerState& state) {
  Platform::Gfx::Device* device = Platform::Gfx::currentDevice();
  if (device == nullptr) {
    return kResultNotSupported;
  }
  const Platform::Gfx::SamplerDesc desc{state.m_filter,
                                        state.m_addressU,
                                        state.m_addressV,
                                        state.m_addressW,
                                        state.m_mipLodBias,
                                        state.m_maxAnisotropy,
                                        state.m_comparisonFunc,
                                        {state.m_borderColor[0], state.m_borderColor[1], state.m_borderColor[2],
                                         state.m_borderColor[3]},
                                        state.m_minLod,
                                        state.m_maxLod};
  return device->createSamplerState(desc, state.m_resource.receive()) == Platform::Gfx::kDeviceOk ? kResultOk
                                                                                                   : kResultFailed;
}

PResult PShaderPassStateD3D11::createStates(PShaderPassStateD3D11& state) {
  Platform::Gfx::Device* device = Platform::Gfx::currentDevice();
  if (device == nullptr) {
    return kResultNotSupported;
  }
  struct Stored {
    ResourceKind kind;
    const uint8_t* desc;
    uint32_t bytes;
    Platform::Gfx::DeviceObject* object;
  };
  const Stored states[] = {
      {ResourceKind::RasterizerState, state.m_rasterizerDesc, kRasterizerBytes, &state.m_rasterizerState},
      {ResourceKind::BlendState, state.m_blendDesc, kBlendBytes, &state.m_blendState},
      {ResourceKind::DepthStencilState, state.m_depthStencilDesc, kDepthStencilBytes, &state.m_depthStencilState},
  };
  for (const Stored& s : states) {
    if (!s.object->isSet() &&
        device->createState(s.kind, s.desc, s.bytes, s.object->receive()) != Platform::Gfx::kDeviceOk) {
      return kResultFailed;
    }
  }
  return kResultOk;
}

namespace {

PResult createProgram(PShaderProgramD3D11& program, ResourceKind kind) {
  Platform::Gfx::Device* device = Platform::Gfx::currentDevice();
  if (device == nullptr) {
    return kResultNotSupported;
  }
  if (program.m_shader.isSet() || program.m_bytecode.count() == 0) {
    return kResultOk;
  }
  return device->createShader(kind, program.m_bytecode.data(), program.m_bytecode.count(), program.m_shader.receive()) ==
                 Platform::Gfx::kDeviceOk
             ? kResultOk
             : kResultFailed;
}

} // namespace

PResult PShaderVertexProgramD3D11::createShader(PShaderVertexProgramD3D11& program) {
  return createProgram(program, ResourceKind::VertexShader);
}
PResult PShaderFragmentProgramD3D11::createShader(PShaderFragmentProgramD3D11& program) {
  return createProgram(program, ResourceKind::PixelShader);
}
PResult PShaderGeometryProgramD3D11::createShader(PShaderGeometryProgramD3D11& program) {
  return createProgram(program, ResourceKind::GeometryShader);
}
PResult PShaderComputeProgramD3D11::createShader(PShaderComputeProgramD3D11& program) {
  return createProgram(program, ResourceKind::ComputeShader);
}
PResult PShaderHullProgramD3D11::createShader(PShaderHullProgramD3D11& program) {
  return createProgram(program, ResourceKind::HullShader);
}
PResult PShaderDomainProgramD3D11::createShader(PShaderDomainProgramD3D11& program) {
  return createProgram(program, ResourceKind::DomainShader);
}

// ---- Reflection

namespace {

void registerTexture(PClassDescriptor& d) {
  static PClassDataMember format(d, u32(), "m_format", compiledMemberOffset(&PTexture::m_format), 0);
  static PClassDataMember width(d, u32(), "m_width", compiledMemberOffset(&PTexture::m_width), 0);
  static PClassDataMember height(d, u32(), "m_height", compiledMemberOffset(&PTexture::m_height), 0);
  static PClassDataMember mips(d, u32(), "m_mipLevelsMinusOne", compiledMemberOffset(&PTexture::m_mipLevelsMinusOne), 0);
  static PClassDataMember usage(d, u32(), "m_usageFlags", compiledMemberOffset(&PTexture::m_usageFlags), 0);
  static PClassDataMember made(d, u32(), "m_resourcesMade", compiledMemberOffset(&PTexture::m_resourcesMade), 0);
}
void registerNothing(PClassDescriptor&) {}
void registerTexture3D(PClassDescriptor& d) {
  static PClassDataMember depthMember(d, u32(), "m_depth", compiledMemberOffset<PTexture3D, uint32_t>(&PTexture3D::m_depth), 0);
}
void registerTexture2DArray(PClassDescriptor& d) {
  static PClassDataMember size(d, u32(), "m_arraySize",
                               compiledMemberOffset<PTexture2DArray, uint32_t>(&PTexture2DArray::m_arraySize), 0);
}
void registerTextureCubeMapArray(PClassDescriptor& d) {
  static PClassDataMember size(d, u32(), "m_arraySize",
                               compiledMemberOffset<PTextureCubeMapArray, uint32_t>(&PTextureCubeMapArray::m_arraySize), 0);
}

void registerSamplerState(PClassDescriptor& d) {
  PType& f32 = PTypeDefault<float>::getType();
  static PClassDataMember flags(d, u32(), "m_flags", compiledMemberOffset(&PSamplerState::m_flags), 0);
  static PClassDataMember filter(d, u32(), "m_filter", compiledMemberOffset(&PSamplerState::m_filter), 0);
  static PClassDataMember u(d, u32(), "m_addressU", compiledMemberOffset(&PSamplerState::m_addressU), 0);
  static PClassDataMember v(d, u32(), "m_addressV", compiledMemberOffset(&PSamplerState::m_addressV), 0);
  static PClassDataMember w(d, u32(), "m_addressW", compiledMemberOffset(&PSamplerState::m_addressW), 0);
  static PClassDataMember bias(d, f32, "m_mipLodBias", compiledMemberOffset(&PSamplerState::m_mipLodBias), 0);
  static PClassDataMember aniso(d, u32(), "m_maxAnisotropy", compiledMemberOffset(&PSamplerState::m_maxAnisotropy), 0);
  static PClassDataMember compare(d, u32(), "m_comparisonFunc", compiledMemberOffset(&PSamplerState::m_comparisonFunc), 0);
  static PClassDataMemberArrayFixedSize border(d, f32, "m_borderColor", compiledMemberOffset(&PSamplerState::m_borderColor), 0,
                                               4, 4);
  static PClassDataMember minLod(d, f32, "m_minLod", compiledMemberOffset(&PSamplerState::m_minLod), 0);
  static PClassDataMember maxLod(d, f32, "m_maxLod", compiledMemberOffset(&PSamplerState::m_maxLod), 0);
}

void registerPassState(PClassDescriptor& d) {
  PType& byte = PTypeDefault<PUInt8>::getType();
  using S = PShaderPassStateD3D11;
  static PClassDataMemberArrayFixedSize rasterizer(d, byte, "m_rasterizerDesc", compiledMemberOffset(&S::m_rasterizerDesc), 0, 1,
                                                   S::kRasterizerBytes);
  static PClassDataMemberArrayFixedSize blend(d, byte, "m_blendDesc", compiledMemberOffset(&S::m_blendDesc), 0, 1,
                                              S::kBlendBytes);
  static PClassDataMemberArrayFixedSize depthStencil(d, byte, "m_depthStencilDesc", compiledMemberOffset(&S::m_depthStencilDesc),
                                                     0, 1, S::kDepthStencilBytes);
}

void registerShaderProgram(PClassDescriptor& d) {
  static PClassDataMember bytecode(d, byteArrayDescriptor(), "m_bytecode",
                                   compiledMemberOffset(&PShaderProgramD3D11::m_bytecode), 0);
}

} // namespace

PClassDescriptor& PTexture::staticClassDescriptor() {
  static PClassDescriptorAbstract<PTexture> d("PTexture", registerTexture);
  return d;
}
PClassDescriptor& PTexture2D::staticClassDescriptor() {
  static PClassDescriptorConcrete<PTexture2D, PTexture2DD3D11> d("PTexture2D", registerNothing);
  return d;
}
PClassDescriptor& PTexture3D::staticClassDescriptor() {
  static PClassDescriptorConcrete<PTexture3D, PTexture3DD3D11> d("PTexture3D", registerTexture3D);
  return d;
}
PClassDescriptor& PTextureCubeMap::staticClassDescriptor() {
  static PClassDescriptorConcrete<PTextureCubeMap, PTextureCubeMapD3D11> d("PTextureCubeMap", registerNothing);
  return d;
}
PClassDescriptor& PTexture2DArray::staticClassDescriptor() {
  static PClassDescriptorConcrete<PTexture2DArray, PTexture2DArrayD3D11> d("PTexture2DArray", registerTexture2DArray);
  return d;
}
PClassDescriptor& PTextureCubeMapArray::staticClassDescriptor() {
  static PClassDescriptorConcrete<PTextureCubeMapArray, PTextureCubeMapArrayD3D11> d("PTextureCubeMapArray",
                                                                     registerTextureCubeMapArray);
  return d;
}
PClassDescriptor& PSamplerState::staticClassDescriptor() {
  static PClassDescriptorConcrete<PSamplerState, PSamplerStateD3D11> d("PSamplerState", registerSamplerState);
  return d;
}
PClassDescriptor& PShaderPassStateD3D11::staticClassDescriptor() {
  static PClassDescriptorConcrete<PShaderPassStateD3D11> d("PShaderPassStateD3D11", registerPassState);
  return d;
}
PClassDescriptor& PShaderProgramD3D11::staticClassDescriptor() {
  static PClassDescriptorAbstract<PShaderProgramD3D11> d("PShaderProgramD3D11", registerShaderProgram);
  return d;
}
#define RADAD_SHADER_CLASS(Class)                                                                  \
  PClassDescriptor& Class::staticClassDescriptor() {                                               \
    static PClassDescriptorConcrete<Class, PShaderProgramD3D11> d(#Class, registerNothing);       \
    return d;                                                                                      \
  }
RADAD_SHADER_CLASS(PShaderVertexProgramD3D11)
RADAD_SHADER_CLASS(PShaderFragmentProgramD3D11)
RADAD_SHADER_CLASS(PShaderGeometryProgramD3D11)
RADAD_SHADER_CLASS(PShaderComputeProgramD3D11)
RADAD_SHADER_CLASS(PShaderHullProgramD3D11)
RADAD_SHADER_CLASS(PShaderDomainProgramD3D11)
#undef RADAD_SHADER_CLASS

void registerGpuResourceClasses() {
  PClassDescriptor* classes[] = {&PDataBlockD3D11::staticClassDescriptor(),
                                 &PIndexDataBlockD3D11::staticClassDescriptor(),
                                 &PMeshSegmentD3D11::staticClassDescriptor(),
                                 &PTexture::staticClassDescriptor(),
                                 &PTexture2DD3D11::staticClassDescriptor(),
                                 &PTexture2DArrayD3D11::staticClassDescriptor(),
                                 &PTexture3DD3D11::staticClassDescriptor(),
                                 &PTextureCubeMapD3D11::staticClassDescriptor(),
                                 &PTextureCubeMapArrayD3D11::staticClassDescriptor(),
                                 &PTexture2D::staticClassDescriptor(),
                                 &PTexture3D::staticClassDescriptor(),
                                 &PTextureCubeMap::staticClassDescriptor(),
                                 &PTexture2DArray::staticClassDescriptor(),
                                 &PTextureCubeMapArray::staticClassDescriptor(),
                                 &PSamplerStateD3D11::staticClassDescriptor(),
                                 &PSamplerState::staticClassDescriptor(),
                                 &PShaderPassStateD3D11::staticClassDescriptor(),
                                 &PShaderProgramD3D11::staticClassDescriptor(),
                                 &PShaderVertexProgramD3D11::staticClassDescriptor(),
                                 &PShaderFragmentProgramD3D11::staticClassDescriptor(),
                                 &PShaderGeometryProgramD3D11::staticClassDescriptor(),
                                 &PShaderComputeProgramD3D11::staticClassDescriptor(),
                                 &PShaderHullProgramD3D11::staticClassDescriptor(),
                                 &PShaderDomainProgramD3D11::staticClassDescriptor(),
                                 &PEffect::staticClassDescriptor(),
                                 &PMaterial::staticClassDescriptor(),
                                 &PConstantBufferBase::staticClassDescriptor(),
                                 &PDynamicMeshInstance::staticClassDescriptor()};
  for (PClassDescriptor* cls : classes) {
    cls->registerClass();
  }
  // The render-scene classes clusters hold: meshes and their instances,
  // levels of detail, lights and occluders.
  registerMeshInstanceClasses();
  PLOD::registerLODClasses();
  registerLightClasses();
  POccluderGeometry::registerOccluderClasses();
}

} // namespace Radad::PRendering
