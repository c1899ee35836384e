#include "engine/render/gpu/d3d11_classes.h"

#include <new>

#include "engine/reflection/builtin_types.h"
#include "engine/reflection/class_templates.h"
#include "engine/reflection/container_classes.h"
#include "engine/reflection/data_member.h"
#include "engine/reflection/namespace.h"

namespace Radad {

PClassDescriptor& PGeometry::PDataBlockBufferD3D11::staticClassDescriptor() {
  static PClassDescriptorConcrete<PDataBlockBufferD3D11> d("PDataBlockBufferD3D11", nullptr);
  return d;
}

PClassDescriptor& PGeometry::PIndexDataBlockBufferD3D11::staticClassDescriptor() {
  static PClassDescriptorConcrete<PIndexDataBlockBufferD3D11> d("PIndexDataBlockBufferD3D11", nullptr);
  return d;
}

} // namespace Radad

namespace Radad::PRendering {

namespace {

void registerShaderPass(PClassDescriptor& d) {
  static PClassDataMember state(d, PShaderPassStateD3D11::staticClassDescriptor(), "m_state",
                                compiledMemberOffset(&PShaderPassD3D11::m_state), 0);
}

void registerStreamInputDesc(PClassDescriptor& d) {
  PType& u32 = PTypeDefault<PUInt32>::getType();
  using S = PStreamInputDescD3D11;
  static PClassDataMember semantic(d, stringClassDescriptor(), "m_semantic", compiledMemberOffset(&S::m_semantic), 0);
  static PClassDataMember renderType(d, u32, "m_renderType", compiledMemberOffset(&S::m_renderType), 0);
  static PClassDataMember semanticIndex(d, u32, "m_semanticIndex", compiledMemberOffset(&S::m_semanticIndex), 0);
  static PClassDataMember format(d, u32, "m_d3dFormat", compiledMemberOffset(&S::m_d3dFormat), 0);
  static PClassDataMember slot(d, u32, "m_inputSlot", compiledMemberOffset(&S::m_inputSlot), 0);
}

bool constructStreamInputLayout(void* blockStart) {
  ::new (blockStart) PStreamInputLayoutD3D11();
  return true;
}

// The state description records, as the bytes the device reads.
struct RasterizerDesc {
  uint8_t m_bytes[40] = {};
};
struct DepthStencilOpDesc {
  uint8_t m_bytes[16] = {};
};
struct DepthStencilDesc {
  uint8_t m_bytes[52] = {};
};
struct RenderTargetBlendDesc {
  uint8_t m_bytes[32] = {};
};
struct BlendDesc {
  uint8_t m_bytes[264] = {};
};

// A value class known to the class lookup only: it stands in no namespace, so
// start-up never builds images for it.
template <class T>
class PLookupOnlyDescriptor final : public PClassDescriptorConcrete<T> {
public:
  explicit PLookupOnlyDescriptor(const char* name) : PClassDescriptorConcrete<T>(name, nullptr) {}
  void registerClass() override { addToClassLookup(this); }
};

} // namespace

PClassDescriptor& PTexture2DD3D11::staticClassDescriptor() {
  static PClassDescriptorAbstract<PTexture2DD3D11, PTexture> d("PTexture2DD3D11", nullptr);
  return d;
}

PClassDescriptor& PTexture2DArrayD3D11::staticClassDescriptor() {
  static PClassDescriptorAbstract<PTexture2DArrayD3D11, PTexture> d("PTexture2DArrayD3D11", nullptr);
  return d;
}

PClassDescriptor& PTexture3DD3D11::staticClassDescriptor() {
  static PClassDescriptorAbstract<PTexture3DD3D11, PTexture> d("PTexture3DD3D11", nullptr);
  return d;
}

PClassDescriptor& PTextureCubeMapD3D11::staticClassDescriptor() {
  static PClassDescriptorAbstract<PTextureCubeMapD3D11, PTexture> d("PTextureCubeMapD3D11", nullptr);
  return d;
}

PClassDescriptor& PTextureCubeMapArrayD3D11::staticClassDescriptor() {
  static PClassDescriptorAbstract<PTextureCubeMapArrayD3D11, PTexture> d("PTextureCubeMapArrayD3D11", nullptr);
  return d;
}

PClassDescriptor& PSamplerStateD3D11::staticClassDescriptor() {
  static PClassDescriptorAbstract<PSamplerStateD3D11> d("PSamplerStateD3D11", nullptr);
  return d;
}

PClassDescriptor& PShaderPassD3D11::staticClassDescriptor() {
  static PClassDescriptorAbstract<PShaderPassD3D11> d("PShaderPassD3D11", registerShaderPass);
  return d;
}

PClassDescriptor& PStreamInputDescD3D11::staticClassDescriptor() {
  static PClassDescriptorConcrete<PStreamInputDescD3D11> d("PStreamInputDescD3D11", registerStreamInputDesc);
  return d;
}

PClassDescriptor& PStreamInputLayoutD3D11::staticClassDescriptor() {
  static PClassDescriptorWithoutDefaultConstructor<PStreamInputLayoutD3D11> d("PStreamInputLayoutD3D11", nullptr,
                                                                               constructStreamInputLayout);
  return d;
}

PClassDescriptor& PStructuredBufferD3D11::staticClassDescriptor() {
  static PClassDescriptorAbstract<PStructuredBufferD3D11> d("PStructuredBufferD3D11", nullptr);
  return d;
}

PClassDescriptor& PIndirectArgsBufferD3D11::staticClassDescriptor() {
  static PClassDescriptorAbstract<PIndirectArgsBufferD3D11> d("PIndirectArgsBufferD3D11", nullptr);
  return d;
}

PClassDescriptor& PConstantBufferD3D11::staticClassDescriptor() {
  static PClassDescriptorAbstract<PConstantBufferD3D11, PConstantBufferBase> d("PConstantBufferD3D11", nullptr);
  return d;
}

PClassDescriptor& PRenderTargetD3D11::staticClassDescriptor() {
  static PClassDescriptorAbstract<PRenderTargetD3D11> d("PRenderTargetD3D11", nullptr);
  return d;
}

PClassDescriptor& rasterizerDescDescriptor() {
  static PLookupOnlyDescriptor<RasterizerDesc> d("CD3D11_RASTERIZER_DESC");
  return d;
}

PClassDescriptor& depthStencilOpDescDescriptor() {
  static PLookupOnlyDescriptor<DepthStencilOpDesc> d("D3D11_DEPTH_STENCILOP_DESC");
  return d;
}

PClassDescriptor& depthStencilDescDescriptor() {
  static PLookupOnlyDescriptor<DepthStencilDesc> d("CD3D11_DEPTH_STENCIL_DESC");
  return d;
}

PClassDescriptor& renderTargetBlendDescDescriptor() {
  static PLookupOnlyDescriptor<RenderTargetBlendDesc> d("D3D11_RENDER_TARGET_BLEND_DESC");
  return d;
}

PClassDescriptor& blendDescDescriptor() {
  static PLookupOnlyDescriptor<BlendDesc> d("CD3D11_BLEND_DESC");
  return d;
}

} // namespace Radad::PRendering
