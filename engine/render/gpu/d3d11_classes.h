// The device-layer resource classes of the renderer that clusters and the
// class registry name besides the ones in render_resources.h: shader passes,
// vertex input descriptions and layouts, data block buffer slots, structured,
// indirect-argument and constant buffers, render targets, and the value
// classes of the device's state descriptions. Each is reflected with the
// fields it stores; constructors only set defaults.
#pragma once

#include <cstdint>

#include "engine/container/array.h"
#include "engine/container/tagged_pointer.h"
#include "engine/reflection/type.h"
#include "engine/render/gpu/render_resources.h"
#include "engine/render/gpu/shader_capture_layout.h"

namespace Radad {
class PClassDescriptor;
}

namespace Radad::PGeometry {

// One buffer slot of a vertex data block: its device buffer.
class PDataBlockBufferD3D11 : public PBase {
public:
  static PClassDescriptor& staticClassDescriptor();
  void* m_buffer = nullptr;
};

// One buffer slot of an index data block: its device buffer.
class PIndexDataBlockBufferD3D11 : public PBase {
public:
  static PClassDescriptor& staticClassDescriptor();
  void* m_buffer = nullptr;
};

static_assert(sizeof(PDataBlockBufferD3D11) == 8 && sizeof(PIndexDataBlockBufferD3D11) == 8);

} // namespace Radad::PGeometry

namespace Radad::PRendering {

// A shader pass over its pipeline state; never made alone.
class PShaderPassD3D11 : public PBase {
public:
  static PClassDescriptor& staticClassDescriptor();
  PShaderPassStateD3D11 m_state;
};

// One vertex input element.
class PStreamInputDescD3D11 : public PBase {
public:
  static PClassDescriptor& staticClassDescriptor();
  PString m_semantic;
  uint32_t m_renderType = 0;
  uint32_t m_semanticIndex = 0;
  uint32_t m_d3dFormat = 0;
  uint32_t m_inputSlot = 0;
};

// The vertex input elements of a vertex program and its device input layout
// (owned by the program). Built from parts: its descriptor makes an empty one.
class PStreamInputLayoutD3D11 : public PBase {
public:
  static PClassDescriptor& staticClassDescriptor();
  PArray<PStreamInputDescD3D11> m_streams;
  void* m_inputLayout = nullptr;
};

static_assert(sizeof(PStreamInputLayoutD3D11) == 24);

// The device layers of the buffer kinds and of render targets: they hold
// device objects only, and are never made alone.
class PStructuredBufferD3D11 : public PBase {
public:
  static PClassDescriptor& staticClassDescriptor();
};
class PIndirectArgsBufferD3D11 : public PBase {
public:
  static PClassDescriptor& staticClassDescriptor();
};
class PConstantBufferD3D11 : public PConstantBufferBase {
public:
  static PClassDescriptor& staticClassDescriptor();
};
class PRenderTargetD3D11 : public PBase {
public:
  static PClassDescriptor& staticClassDescriptor();
};

// The value classes of the device's state descriptions, entered into the class
// lookup only (by name: "CD3D11_RASTERIZER_DESC", "D3D11_DEPTH_STENCILOP_DESC",
// "CD3D11_DEPTH_STENCIL_DESC", "D3D11_RENDER_TARGET_BLEND_DESC", "CD3D11_BLEND_DESC").
PClassDescriptor& rasterizerDescDescriptor();
PClassDescriptor& depthStencilOpDescDescriptor();
PClassDescriptor& depthStencilDescDescriptor();
PClassDescriptor& renderTargetBlendDescDescriptor();
PClassDescriptor& blendDescDescriptor();

} // namespace Radad::PRendering
