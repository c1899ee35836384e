// Meshes whose data is produced each frame. A dynamic mesh instance packs the
// frame's data into one block (getDataSize, then writeData); its dynamic mesh
// turns the block into vertex streams and 16-bit indices and draws it. The
// instance base supplies the renderer state the draw uses: the vertical
// reference, the scissor, blend states, samplers, texture binding and indexed
// drawing.
#pragma once

#include <cstdint>

#include "engine/core/result.h"
#include "engine/renderer/renderer.h"

namespace Radad::PRendering {

// Blend states and samplers as the renderer numbers them.
constexpr uint32_t kBlendStateOpaque = 4;
constexpr uint32_t kBlendStateAlpha = 35;
constexpr uint32_t kSamplerFormat8 = 42;  // textures of format 8
constexpr uint32_t kSamplerDefault = 57;  // every other format

// The engine's alpha blending switch (on by default).
void setAlphaBlendingEnabled(bool enabled);
bool alphaBlendingEnabled();

// Looks up the format of a texture a draw command names.
class PMaterialState {
public:
  virtual ~PMaterialState() = default;
  // The texture's format code; 0 when unknown.
  virtual uint32_t textureFormat(const void* texture) const = 0;
};

// The target a dynamic mesh draws to, and the renderer it records on.
struct PRenderTargetInfo {
  uint32_t m_width;
  uint32_t m_height;
  PRendererBase* m_renderer;
};

class PDynamicMeshInstance {
public:
  virtual ~PDynamicMeshInstance() = default;
  // Slot 1: bytes the instance's data needs this frame (0: nothing to draw).
  virtual uint32_t getDataSize() = 0;
  // Slot 2: writes the data into block (at least getDataSize bytes): 0 or a failure.
  virtual PResult writeData(uint8_t* block) = 0;

  // Renderer state for the mesh's draw.
  static int32_t verticalReference(const PRendererBase& renderer) { return renderer.verticalReference(); }
  static void setScissor(PRendererBase& renderer, const PScissorRect& rect) { renderer.setScissor(rect); }
  // Selects blend state 35 when alpha blending is on, else 4; the renderer
  // records it only when it changes.
  static void selectBlendState(PRendererBase& renderer);
  // Binds the texture with sampler 42 for format 8 and 57 otherwise.
  static void bindTexture(PRendererBase& renderer, const PMaterialState* material, const void* texture);
  static void drawIndexed(PRendererBase& renderer, uint32_t indexCount, uint32_t firstIndex) {
    renderer.drawIndexed(indexCount, firstIndex);
  }
};

} // namespace Radad::PRendering

namespace Radad::PGeometry {

// One vertex stream as a dynamic mesh fills it.
struct PDynamicStream {
  uint8_t* m_data;      // where the vertices go (null: not given)
  uint32_t m_count;     // vertices
  uint32_t m_stride;    // bytes per vertex
  uint32_t m_byteSize;  // count x stride rounded up to 16
  uint32_t m_mark;      // 4 once prepared for the frame
};

// The index buffer a dynamic mesh fills.
struct PDynamicIndices {
  uint16_t* m_data;
  uint32_t m_count;
};

class PDynamicMesh {
public:
  // Slot 0.
  virtual ~PDynamicMesh() = default;
  // Slot 1: answers the vertex count the mesh accepts for a request.
  virtual uint32_t acceptVertexCount(uint32_t count) { return count; }
  // Slot 2: sizes the streams and the index count for the packed data; the base does nothing more.
  virtual PResult prepareStreams(const uint8_t* data, PDynamicStream* streams, uint32_t streamCount,
                                 uint32_t* indexCount);
  // Slot 3: draws the data filled last: false when there is none.
  virtual bool draw(const Radad::PRendering::PRenderTargetInfo& target,
                    const Radad::PRendering::PMaterialState* material) = 0;
  // Slot 4: releases per-frame state; the base has none.
  virtual void reset() {}
  // Slot 5: writes the vertices and indices of the packed data.
  virtual PResult fillStreams(const uint8_t* data, PDynamicStream* streams, uint32_t streamCount,
                              PDynamicIndices* indices) = 0;
  // Slot 6: fillStreams, then stores the index count in *indexCount.
  virtual PResult fillStreamsAndCount(const uint8_t* data, PDynamicStream* streams, uint32_t streamCount,
                                      PDynamicIndices* indices, uint32_t* indexCount);
  // Slot 7: end of the frame; the base does nothing.
  virtual void endFrame() {}
};

} // namespace Radad::PGeometry
