// The developer overlay's Dear ImGui draw data through the engine's dynamic
// mesh path. The instance packs the frame's draw data into one block:
//
//   bytes 0..15   unused
//   16, 20, 24    total vertices, indices, commands (u32)
//   28..31        unused
//   32            commands, 48 bytes each (PImGuiCommand)
//   then          vertices, 20 bytes each (PImGuiVertex)
//   then          indices, 16-bit, each list's offset by the vertices before it
//
// A frame of more than 65,535 vertices cannot be addressed by 16-bit indices:
// it packs nothing and draws nothing (said once at level 1).
#pragma once

#include <cstdint>

#include "engine/renderer/dynamic_mesh.h"

struct ImDrawData;

namespace Radad::PFramework::PImGuiInternal {

constexpr uint32_t kHeaderSize = 32;
constexpr uint32_t kVertexTotalOffset = 16;
constexpr uint32_t kIndexTotalOffset = 20;
constexpr uint32_t kCommandTotalOffset = 24;
constexpr uint32_t kMaxVertices = 65535;

// One draw command as packed.
struct PImGuiCommand {
  uint32_t m_elementCount;
  float m_clip[4];        // x0, y0, x1, y1
  uint32_t m_pad;
  uint64_t m_texture;     // the ImGui texture id
  uint64_t m_callback;
  uint64_t m_callbackData;
};
static_assert(sizeof(PImGuiCommand) == 48);

// One vertex as packed.
struct PImGuiVertex {
  float m_x;
  float m_y;
  float m_u;
  float m_v;
  uint8_t m_rgba[4];
};
static_assert(sizeof(PImGuiVertex) == 20);

// Per-vertex stream strides of the mesh: position (x, y), colour (4 floats),
// texture coordinate (u, v).
constexpr uint32_t kPositionStride = 8;
constexpr uint32_t kColourStride = 16;
constexpr uint32_t kTexCoordStride = 8;

class PImGuiDynamicMeshInstance final : public Radad::PRendering::PDynamicMeshInstance {
public:
  // Reads the given draw data (Dear ImGui's current one when null).
  explicit PImGuiDynamicMeshInstance(const ImDrawData* drawData = nullptr) : m_drawData(drawData) {}

  // The bytes writeData writes: 32 + commands x 48 + vertices x 20 +
  // indices x 2; 0 for a frame with no vertices or no indices, or with more
  // than 65,535 vertices.
  uint32_t getDataSize() override;
  // Packs the frame into block: 0, 1 without a block, 21 without draw data,
  // 5 for more than 65,535 vertices (nothing written).
  Radad::PResult writeData(uint8_t* block) override;

private:
  const ImDrawData* drawData() const;
  const ImDrawData* m_drawData;
};

class PImGuiDynamicMesh final : public Radad::PGeometry::PDynamicMesh {
public:
  ~PImGuiDynamicMesh() override;
  // Every stream: count = the data's vertices, size = count x stride rounded
  // up to 16, mark 4; the index count; then the base.
  Radad::PResult prepareStreams(const uint8_t* data, Radad::PGeometry::PDynamicStream* streams,
                                uint32_t streamCount, uint32_t* indexCount) override;
  // Writes positions, colours (bytes / 255) and texture coordinates into the
  // three streams and copies the indices; the data becomes the current draw
  // data. 0, or 1 when data or a stream is missing.
  Radad::PResult fillStreams(const uint8_t* data, Radad::PGeometry::PDynamicStream* streams, uint32_t streamCount,
                             Radad::PGeometry::PDynamicIndices* indices) override;
  Radad::PResult fillStreamsAndCount(const uint8_t* data, Radad::PGeometry::PDynamicStream* streams,
                                     uint32_t streamCount, Radad::PGeometry::PDynamicIndices* indices,
                                     uint32_t* indexCount) override;
  // Draws each command with its clamped scissor, the blend state and its
  // texture; clears the current draw data. False when there is none.
  bool draw(const Radad::PRendering::PRenderTargetInfo& target,
            const Radad::PRendering::PMaterialState* material) override;
  void endFrame() override {}
};

// The block filled last (cleared by draw).
const uint8_t* currentDrawData();

// Converts a clip coordinate to an integer by truncation; NaN and values
// outside the 32-bit range give the smallest integer.
int32_t truncateClip(float value);

// The scissor of a packed command for a target: truncated, clamped to the
// target, top/bottom placed by the vertical reference.
Radad::PRendering::PScissorRect scissorFor(const float clip[4], uint32_t targetWidth, uint32_t targetHeight,
                                           int32_t verticalReference);

} // namespace Radad::PFramework::PImGuiInternal
