#include "engine/framework/imgui_dynamic_mesh.h"

#include <imgui.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "engine/core/tty.h"

namespace Radad::PFramework::PImGuiInternal {

using Radad::PGeometry::PDynamicIndices;
using Radad::PGeometry::PDynamicStream;
using Radad::PRendering::PScissorRect;

// Dear ImGui's vertex is position, texture coordinate, then the colour word
// with R in its lowest byte: the packed vertex has the same bytes.
static_assert(sizeof(ImDrawVert) == sizeof(PImGuiVertex));
static_assert(offsetof(ImDrawVert, pos) == offsetof(PImGuiVertex, m_x));
static_assert(offsetof(ImDrawVert, uv) == offsetof(PImGuiVertex, m_u));
static_assert(offsetof(ImDrawVert, col) == offsetof(PImGuiVertex, m_rgba));
static_assert(sizeof(ImDrawIdx) == 2);

namespace {

std::atomic<const uint8_t*> g_currentDrawData{nullptr};
std::atomic<bool> g_tooManyVerticesSaid{false};

struct Totals {
  uint32_t vertices;
  uint32_t indices;
  uint32_t commands;
};

Totals totalsOf(const ImDrawData* drawData) {
  Totals totals{0, 0, 0};
  for (int32_t i = 0; i < drawData->CmdListsCount; ++i) {
    const ImDrawList* list = drawData->CmdLists[i];
    totals.vertices += static_cast<uint32_t>(list->VtxBuffer.Size);
    totals.indices += static_cast<uint32_t>(list->IdxBuffer.Size);
    totals.commands += static_cast<uint32_t>(list->CmdBuffer.Size);
  }
  return totals;
}

void sayTooManyVertices(uint32_t vertices) {
  if (!g_tooManyVerticesSaid.exchange(true))
    ttyPrintf(1, "ImGui frame of %u vertices exceeds the 65535 that 16-bit indices address; it is not drawn\n",
              vertices);
}

uint32_t readU32(const uint8_t* data, uint32_t offset) {
  uint32_t value;
  std::memcpy(&value, data + offset, sizeof(value));
  return value;
}

void writeU32(uint8_t* data, uint32_t offset, uint32_t value) { std::memcpy(data + offset, &value, sizeof(value)); }

} // namespace

const ImDrawData* PImGuiDynamicMeshInstance::drawData() const {
  return m_drawData != nullptr ? m_drawData : (ImGui::GetCurrentContext() != nullptr ? ImGui::GetDrawData() : nullptr);
}

uint32_t PImGuiDynamicMeshInstance::getDataSize() {
  const ImDrawData* data = drawData();
  if (data == nullptr)
    return 0;
  const Totals totals = totalsOf(data);
  if (totals.vertices == 0 || totals.indices == 0)
    return 0;
  if (totals.vertices > kMaxVertices) {
    sayTooManyVertices(totals.vertices);
    return 0;
  }
  return kHeaderSize + totals.commands * uint32_t{sizeof(PImGuiCommand)} +
         totals.vertices * uint32_t{sizeof(PImGuiVertex)} + totals.indices * 2;
}

Radad::PResult PImGuiDynamicMeshInstance::writeData(uint8_t* block) {
  if (block == nullptr)
    return 1;
  const ImDrawData* data = drawData();
  if (data == nullptr)
    return 21;
  const Totals totals = totalsOf(data);
  if (totals.vertices > kMaxVertices) {
    sayTooManyVertices(totals.vertices);
    return 5;
  }
  std::memset(block, 0, kHeaderSize);
  writeU32(block, kVertexTotalOffset, totals.vertices);
  writeU32(block, kIndexTotalOffset, totals.indices);
  writeU32(block, kCommandTotalOffset, totals.commands);

  uint8_t* commandOut = block + kHeaderSize;
  uint8_t* vertexOut = commandOut + size_t{totals.commands} * sizeof(PImGuiCommand);
  uint16_t* indexOut = reinterpret_cast<uint16_t*>(vertexOut + size_t{totals.vertices} * sizeof(PImGuiVertex));
  uint32_t base = 0;
  for (int32_t i = 0; i < data->CmdListsCount; ++i) {
    const ImDrawList* list = data->CmdLists[i];
    const uint32_t vertexCount = static_cast<uint32_t>(list->VtxBuffer.Size);
    if (vertexCount != 0)
      std::memcpy(vertexOut, list->VtxBuffer.Data, size_t{vertexCount} * sizeof(PImGuiVertex));
    vertexOut += size_t{vertexCount} * sizeof(PImGuiVertex);
    // Every list's indices are offset by the vertices of the lists before it,
    // so the whole frame shares one vertex range (it fits 16 bits: checked above).
    const ImDrawIdx* indices = list->IdxBuffer.Data;
    const uint32_t indexCount = static_cast<uint32_t>(list->IdxBuffer.Size);
    const uint16_t offset = static_cast<uint16_t>(base);
    for (uint32_t k = 0; k < indexCount; ++k)
      indexOut[k] = static_cast<uint16_t>(indices[k] + offset);
    indexOut += indexCount;
    base += vertexCount;
    for (const ImDrawCmd& command : list->CmdBuffer) {
      PImGuiCommand packed{};
      packed.m_elementCount = command.ElemCount;
      packed.m_clip[0] = command.ClipRect.x;
      packed.m_clip[1] = command.ClipRect.y;
      packed.m_clip[2] = command.ClipRect.z;
      packed.m_clip[3] = command.ClipRect.w;
      packed.m_texture = reinterpret_cast<uint64_t>(command.TextureId);
      packed.m_callback = reinterpret_cast<uint64_t>(command.UserCallback);
      packed.m_callbackData = reinterpret_cast<uint64_t>(command.UserCallbackData);
      std::memcpy(commandOut, &packed, sizeof(packed));
      commandOut += sizeof(packed);
    }
  }
  return 0;
}

PImGuiDynamicMesh::~PImGuiDynamicMesh() = default;

Radad::PResult PImGuiDynamicMesh::prepareStreams(const uint8_t* data, PDynamicStream* streams, uint32_t streamCount,
                                                 uint32_t* indexCount) {
  if (data != nullptr) {
    const uint32_t vertices = readU32(data, kVertexTotalOffset);
    for (uint32_t i = 0; streams != nullptr && i < streamCount; ++i) {
      streams[i].m_count = vertices;
      streams[i].m_byteSize = (vertices * streams[i].m_stride + 15u) & ~15u;
      streams[i].m_mark = 4;
    }
    if (indexCount != nullptr)
      *indexCount = readU32(data, kIndexTotalOffset);
  }
  return PDynamicMesh::prepareStreams(data, streams, streamCount, indexCount);
}

Radad::PResult PImGuiDynamicMesh::fillStreams(const uint8_t* data, PDynamicStream* streams, uint32_t streamCount,
                                              PDynamicIndices* indices) {
  if (data == nullptr || streams == nullptr || streamCount < 3 || streams[0].m_data == nullptr ||
      streams[1].m_data == nullptr || streams[2].m_data == nullptr)
    return 1;
  const uint32_t vertexCount = readU32(data, kVertexTotalOffset);
  const uint32_t indexCount = readU32(data, kIndexTotalOffset);
  const uint32_t commandCount = readU32(data, kCommandTotalOffset);
  const uint8_t* vertices = data + kHeaderSize + size_t{commandCount} * sizeof(PImGuiCommand);
  float* positions = reinterpret_cast<float*>(streams[0].m_data);
  float* colours = reinterpret_cast<float*>(streams[1].m_data);
  float* texCoords = reinterpret_cast<float*>(streams[2].m_data);
  constexpr float kByteScale = 1.0f / 255.0f;
  for (uint32_t v = 0; v < vertexCount; ++v) {
    PImGuiVertex vertex;
    std::memcpy(&vertex, vertices + size_t{v} * sizeof(PImGuiVertex), sizeof(vertex));
    positions[2 * v] = vertex.m_x;
    positions[2 * v + 1] = vertex.m_y;
    for (uint32_t c = 0; c < 4; ++c)
      colours[4 * v + c] = static_cast<float>(vertex.m_rgba[c]) * kByteScale;
    texCoords[2 * v] = vertex.m_u;
    texCoords[2 * v + 1] = vertex.m_v;
  }
  for (uint32_t i = 0; i < 3; ++i)
    streams[i].m_count = vertexCount;
  if (indices != nullptr && indices->m_data != nullptr) {
    std::memcpy(indices->m_data, vertices + size_t{vertexCount} * sizeof(PImGuiVertex), size_t{indexCount} * 2);
    indices->m_count = indexCount;
  }
  g_currentDrawData.store(data);
  return 0;
}

Radad::PResult PImGuiDynamicMesh::fillStreamsAndCount(const uint8_t* data, PDynamicStream* streams,
                                                      uint32_t streamCount, PDynamicIndices* indices,
                                                      uint32_t* indexCount) {
  return PDynamicMesh::fillStreamsAndCount(data, streams, streamCount, indices, indexCount);
}

int32_t truncateClip(float value) {
  // Outside the 32-bit range (and NaN) the result is the smallest integer,
  // as a truncating hardware conversion gives.
  if (!(value > -2147483904.0f && value < 2147483648.0f))
    return INT32_MIN;
  return static_cast<int32_t>(value);
}

PScissorRect scissorFor(const float clip[4], uint32_t targetWidth, uint32_t targetHeight, int32_t verticalReference) {
  const int32_t maxX = targetWidth > 0 ? static_cast<int32_t>(targetWidth - 1) : 0;
  const int32_t maxY = targetHeight > 0 ? static_cast<int32_t>(targetHeight - 1) : 0;
  const int32_t x0 = std::clamp(truncateClip(clip[0]), 0, maxX);
  const int32_t y0 = std::clamp(truncateClip(clip[1]), 0, maxY);
  const int32_t x1 = std::clamp(truncateClip(clip[2]), 0, maxX);
  const int32_t y1 = std::clamp(truncateClip(clip[3]), 0, maxY);
  PScissorRect rect;
  rect.left = x0;
  rect.right = x1;
  rect.top = y0 + verticalReference - static_cast<int32_t>(targetHeight);
  rect.bottom = rect.top + (y1 - y0);
  return rect;
}

bool PImGuiDynamicMesh::draw(const Radad::PRendering::PRenderTargetInfo& target,
                             const Radad::PRendering::PMaterialState* material) {
  const uint8_t* data = g_currentDrawData.load();
  if (data == nullptr || target.m_renderer == nullptr)
    return false;
  Radad::PRendering::PRendererBase& renderer = *target.m_renderer;
  const uint32_t commandCount = readU32(data, kCommandTotalOffset);
  const int32_t reference = Radad::PRendering::PDynamicMeshInstance::verticalReference(renderer);
  uint32_t indexOffset = 0;
  for (uint32_t i = 0; i < commandCount; ++i) {
    PImGuiCommand command;
    std::memcpy(&command, data + kHeaderSize + size_t{i} * sizeof(PImGuiCommand), sizeof(command));
    Radad::PRendering::PDynamicMeshInstance::setScissor(
        renderer, scissorFor(command.m_clip, target.m_width, target.m_height, reference));
    Radad::PRendering::PDynamicMeshInstance::selectBlendState(renderer);
    Radad::PRendering::PDynamicMeshInstance::bindTexture(renderer, material,
                                                         reinterpret_cast<const void*>(command.m_texture));
    Radad::PRendering::PDynamicMeshInstance::drawIndexed(renderer, command.m_elementCount, indexOffset);
    indexOffset += command.m_elementCount;
  }
  g_currentDrawData.store(nullptr);
  return true;
}

const uint8_t* currentDrawData() { return g_currentDrawData.load(); }

} // namespace Radad::PFramework::PImGuiInternal
