#include "engine/text/bitmap_font.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "engine/cluster/cluster.h"
#include "engine/core/tty.h"
#include "engine/render/gpu/effect.h"
#include "engine/render/gpu/render_resources.h"
#include "engine/renderer/render_state.h"
#include "engine/renderer/renderer.h"
#include "engine/renderer/scene_render_pass_type.h"

namespace Radad::PText {

namespace {

// Decodes the code point at text[*at] and moves *at past it. The sequence
// length comes from the lead byte and continuation bytes are taken as they
// are; a zero byte inside a sequence ends the text there (the result is 0).
uint32_t decodeUtf8(const char* text, uint32_t* at) {
  const uint8_t lead = static_cast<uint8_t>(text[*at]);
  uint32_t length = 1;
  uint32_t value = lead;
  if (lead >= 0xF0) {
    length = 4;
    value = lead & 0x07u;
  } else if (lead >= 0xE0) {
    length = 3;
    value = lead & 0x0Fu;
  } else if (lead >= 0xC0) {
    length = 2;
    value = lead & 0x1Fu;
  }
  if (lead == 0) {
    return 0;
  }
  ++*at;
  for (uint32_t i = 1; i < length; ++i) {
    const uint8_t next = static_cast<uint8_t>(text[*at]);
    if (next == 0) {
      return 0;  // truncated sequence: the terminating zero is not skipped
    }
    value = (value << 6) | (next & 0x3Fu);
    ++*at;
  }
  return value;
}

// The ring buffer the next mapNext maps (0 before the ring exists).
uint32_t nextRingIndex(const PGeometry::PBufferRing& ring) {
  return ring.exists() ? (ring.current() + 1) % ring.count() : 0;
}

} // namespace

int32_t findCharacterIndex(const PBitmapFontCharInfo* records, const PBitmapFontCharInfo* key, int32_t count) {
  if (records == nullptr || key == nullptr || count <= 0) {
    return -1;
  }
  const int32_t code = key->m_characterCode;
  if (code < records[0].m_characterCode || code > records[count - 1].m_characterCode) {
    return -1;
  }
  int32_t low = 0;
  int32_t high = count - 1;
  while (low <= high) {
    const int32_t middle = (low + high) / 2;
    const int32_t at = records[middle].m_characterCode;
    if (code > at) {
      low = middle + 1;
    } else if (code < at) {
      high = middle - 1;
    } else {
      return middle;
    }
  }
  return -1;
}

PBitmapTextMesh::PBitmapTextMesh() {
  for (PGeometry::PDataBlock* block : {&m_positions, &m_textureCoordinates}) {
    block->m_elementSize = kElementSize;
    block->m_ringSize = kRingSize;
  }
  m_indices.m_ringSize = kRingSize;
  m_indices.m_indexType = PGeometry::PIndexDataBlock::kIndexType16;
}

PResult PBitmapFontText::resizeMeshBuffers(uint32_t length) {
  const uint32_t vertexBytes = 4 * length * PBitmapTextMesh::kElementSize;
  for (PGeometry::PDataBlock* block : {&m_mesh.m_positions, &m_mesh.m_textureCoordinates}) {
    if (block->m_byteSize != vertexBytes) {
      block->unbind();  // made again at the next map
    }
    block->m_byteSize = vertexBytes;
    block->m_elementCount = 4 * length;
  }
  PGeometry::PIndexDataBlock& indexBlock = m_mesh.m_indices;
  const uint32_t indexBytes = 6 * length * static_cast<uint32_t>(sizeof(uint16_t));
  if (indexBlock.m_byteSize != indexBytes) {
    indexBlock.unbind();
  }
  indexBlock.m_byteSize = indexBytes;
  indexBlock.m_indexCount = 6 * length;
  indexBlock.m_firstVertex = 0;
  indexBlock.m_lastVertex = length != 0 ? 4 * length - 1 : 0;
  if (length == 0) {
    ttyPrintf(1, "Binding 0-sized index data block has no effect. No D3D11 buffers were created. \n");
    return kResultOk;
  }
  const uint32_t ringIndex = nextRingIndex(indexBlock.m_ring);
  uint8_t* mapped = nullptr;
  const PResult result = indexBlock.mapNext(&mapped);
  if (result != kResultOk) {
    return result;
  }
  auto* indices = reinterpret_cast<uint16_t*>(mapped);
  for (uint32_t k = 0; k < length; ++k) {
    const uint16_t base = static_cast<uint16_t>(4 * k);
    uint16_t* quad = &indices[size_t{6} * k];
    quad[0] = base;
    quad[1] = static_cast<uint16_t>(base + 1);
    quad[2] = static_cast<uint16_t>(base + 2);
    quad[3] = base;
    quad[4] = static_cast<uint16_t>(base + 2);
    quad[5] = static_cast<uint16_t>(base + 3);
  }
  PRendering::lockDeviceContext();
  const PResult unmapped = indexBlock.unmap(ringIndex);
  PRendering::unlockDeviceContext();
  return unmapped;
}

PResult PBitmapFontText::resizeTextBuffers(uint32_t length) {
  std::unique_ptr<char[]> text(new (std::nothrow) char[size_t{length} + 1]);
  if (!text) {
    return kResultOutOfMemory;
  }
  if (m_material != nullptr) {
    const PResult result = resizeMeshBuffers(length);
    if (result != kResultOk) {
      return result;
    }
    std::memset(text.get(), 0, size_t{length} + 1);
    if (m_text) {
      std::memcpy(text.get(), m_text.get(), std::min<size_t>(m_textCapacity, size_t{length} + 1));
    }
    m_text = std::move(text);
    m_textCapacity = length + 1;
    return kResultOk;
  }
  std::unique_ptr<float[]> positions(new (std::nothrow) float[size_t{8} * length + 1]);
  std::unique_ptr<float[]> coordinates(new (std::nothrow) float[size_t{8} * length + 1]);
  std::unique_ptr<uint16_t[]> indices(new (std::nothrow) uint16_t[size_t{6} * length + 1]);
  if (!positions || !coordinates || !indices) {
    return kResultOutOfMemory;
  }
  std::memset(text.get(), 0, size_t{length} + 1);
  if (m_text) {
    std::memcpy(text.get(), m_text.get(), std::min<size_t>(m_textCapacity, size_t{length} + 1));
  }
  for (uint32_t k = 0; k < length; ++k) {
    const uint16_t base = static_cast<uint16_t>(4 * k);
    uint16_t* quad = &indices[size_t{6} * k];
    quad[0] = base;
    quad[1] = static_cast<uint16_t>(base + 1);
    quad[2] = static_cast<uint16_t>(base + 2);
    quad[3] = base;
    quad[4] = static_cast<uint16_t>(base + 2);
    quad[5] = static_cast<uint16_t>(base + 3);
  }
  m_text = std::move(text);
  m_textCapacity = length + 1;
  m_positions = std::move(positions);
  m_textureCoordinates = std::move(coordinates);
  m_indices = std::move(indices);
  return kResultOk;
}

PResult PBitmapFontText::setText(const char* text) {
  if (text == nullptr) {
    return kResultNullArgument;
  }
  const size_t length = std::strlen(text);
  if (length > kMaxTextBytes) {
    // Quad k's vertices start at 4k: beyond this the 16-bit indices would wrap.
    return kResultRefused;
  }
  const uint32_t n = static_cast<uint32_t>(length);
  if (m_text && n + 1 <= m_textCapacity && std::strcmp(m_text.get(), text) == 0) {
    return kResultOk;
  }
  // A text whose index buffers could not be made (a failed grow) sizes them again.
  const bool indicesMissing = m_material != nullptr && n != 0 && !m_mesh.m_indices.isCreated();
  if (!m_text || n + 1 > m_textCapacity || indicesMissing) {
    const PResult result = resizeTextBuffers(n);
    if (result != kResultOk) {
      return result;
    }
  }
  std::memcpy(m_text.get(), text, size_t{n} + 1);
  return createMeshGeometry(n);
}

PResult PBitmapFontText::createMeshGeometry(uint32_t byteCount) {
  if (byteCount == 0 || font() == nullptr || !m_text || byteCount >= m_textCapacity) {
    m_glyphCount = 0;
    return kResultOk;
  }
  ++m_buildCount;
  m_textWidth = 0.0f;
  m_textHeight = 0.0f;
  m_maxGlyphTop = 0.0f;
  m_minGlyphBottom = 0.0f;

  float* positionsOut = m_positions.get();
  float* coordinatesOut = m_textureCoordinates.get();
  uint32_t positionRing = 0;
  uint32_t coordinateRing = 0;
  if (m_material != nullptr) {
    uint32_t newlines = 0;
    for (uint32_t i = 0; i < byteCount; ++i) {
      newlines += m_text[i] == '\n' ? 1u : 0u;
    }
    positionRing = nextRingIndex(m_mesh.m_positions.m_ring);
    uint8_t* mapped = nullptr;
    PResult result = m_mesh.m_positions.mapNext(&mapped);
    if (result != kResultOk) {
      return result;
    }
    positionsOut = reinterpret_cast<float*>(mapped);
    coordinateRing = nextRingIndex(m_mesh.m_textureCoordinates.m_ring);
    result = m_mesh.m_textureCoordinates.mapNext(&mapped);
    if (result != kResultOk) {
      m_mesh.m_positions.unmap(positionRing);
      return result;
    }
    coordinatesOut = reinterpret_cast<float*>(mapped);
    m_mesh.m_positions.m_elementCount = 4 * (byteCount - newlines);
    m_mesh.m_textureCoordinates.m_elementCount = 4 * (byteCount - newlines);
  }

  const PBitmapFont& font = *this->font();
  const float atlasWidth =
      font.m_bitmapFontTexture != nullptr ? static_cast<float>(font.m_bitmapFontTexture->m_width) : 1.0f;
  const float atlasHeight =
      font.m_bitmapFontTexture != nullptr ? static_cast<float>(font.m_bitmapFontTexture->m_height) : 1.0f;
  const PBitmapFontCharInfo* records = font.m_characterInfo.data();
  const int32_t recordCount = static_cast<int32_t>(font.m_characterInfo.count());
  const int32_t* kerning = font.m_kerningInfo.data();
  const int64_t kerningWords = font.m_kerningInfo.count();
  const float lineAdvance = m_lineSpacingScale * font.m_lineSpacing;

  float penX = 0.0f;
  float penY = 0.0f;
  float lineTallest = 0.0f;
  float lineAdvances = 0.0f;
  uint32_t glyphs = 0;
  const char* text = m_text.get();
  uint32_t at = 0;
  PBitmapFontCharInfo key{};
  key.m_characterCode = static_cast<int32_t>(decodeUtf8(text, &at));
  // The record of the next code point when the kerning step already found it.
  int32_t knownIndex = -2;
  for (uint32_t decoded = 0; decoded < byteCount && key.m_characterCode != 0; ++decoded) {
    const int32_t code = key.m_characterCode;
    const int32_t index = knownIndex != -2 ? knownIndex : findCharacterIndex(records, &key, recordCount);
    knownIndex = -2;
    if (code == '\n') {
      m_textHeight += lineTallest;
      lineTallest = 0.0f;
      penX = 0.0f;
      penY -= lineAdvance;
      lineAdvances += lineAdvance;
      key.m_characterCode = static_cast<int32_t>(decodeUtf8(text, &at));
      continue;
    }
    if (index < 0) {
      ttyPrintf(1,
                "PBitmapFontText::createMeshGeometry: Warning - skipping unrenderable character with code '%d'. Check "
                "if this character is included in the bitmap font data\n",
                code);
      penX += 0.5f * lineAdvance;
      if (penX > m_textWidth) {
        m_textWidth = penX;
      }
      key.m_characterCode = static_cast<int32_t>(decodeUtf8(text, &at));
      continue;
    }
    const PBitmapFontCharInfo& glyph = records[index];
    const float left = penX + glyph.m_offset[0];
    const float right = left + glyph.m_width;
    const float top = penY + glyph.m_offset[1];
    const float bottom = top - glyph.m_height;
    float* position = &positionsOut[size_t{8} * glyphs];
    const float quad[8] = {left, top, right, top, right, bottom, left, bottom};
    std::memcpy(position, quad, sizeof quad);
    const float uLeft = glyph.m_uv[0] / atlasWidth;
    const float vTop = glyph.m_uv[1] / atlasHeight;
    float* uv = &coordinatesOut[size_t{8} * glyphs];
    if (glyph.m_rotated) {
      const float uRight = (glyph.m_uv[0] + glyph.m_height) / atlasWidth;
      const float vBottom = (glyph.m_uv[1] + glyph.m_width) / atlasHeight;
      const float coordinates[8] = {uLeft, vTop, uLeft, vBottom, uRight, vBottom, uRight, vTop};
      std::memcpy(uv, coordinates, sizeof coordinates);
    } else {
      const float uRight = (glyph.m_uv[0] + glyph.m_width) / atlasWidth;
      const float vBottom = (glyph.m_uv[1] + glyph.m_height) / atlasHeight;
      const float coordinates[8] = {uLeft, vTop, uRight, vTop, uRight, vBottom, uLeft, vBottom};
      std::memcpy(uv, coordinates, sizeof coordinates);
    }
    penX += glyph.m_advance[0];
    penY += glyph.m_advance[1];
    key.m_characterCode = static_cast<int32_t>(decodeUtf8(text, &at));
    if (key.m_characterCode != 0) {
      knownIndex = findCharacterIndex(records, &key, recordCount);
    }
    if (key.m_characterCode != 0 && knownIndex >= 0) {
      // Entries outside the kerning array are skipped.
      for (int32_t k = 0; k < glyph.m_kernPairs; ++k) {
        const int64_t word = int64_t{glyph.m_kernOffset} + int64_t{3} * k;
        if (glyph.m_kernOffset < 0 || word + 1 >= kerningWords) {
          break;
        }
        if (kerning[word] == key.m_characterCode) {
          penX += static_cast<float>(kerning[word + 1]) / 64.0f;
          break;
        }
      }
    }
    if (top > m_maxGlyphTop) {
      m_maxGlyphTop = top;
    }
    if (bottom < m_minGlyphBottom) {
      m_minGlyphBottom = bottom;
    }
    if (glyph.m_height > lineTallest) {
      lineTallest = glyph.m_height;
    }
    if (penX > m_textWidth) {
      m_textWidth = penX;
    }
    ++glyphs;
  }
  m_glyphCount = glyphs;
  m_textHeight += lineAdvances + lineTallest;
  if (m_material == nullptr) {
    return kResultOk;
  }
  m_mesh.m_indices.m_indexCount = 6 * glyphs;
  m_mesh.m_indices.m_lastVertex = glyphs != 0 ? 4 * glyphs - 1 : 0;
  const PResult positionsDone = m_mesh.m_positions.unmap(positionRing);
  const PResult coordinatesDone = m_mesh.m_textureCoordinates.unmap(coordinateRing);
  return positionsDone != kResultOk ? positionsDone : coordinatesDone;
}

const float* PBitmapFontText::positions() const {
  if (m_material == nullptr) {
    return m_positions.get();
  }
  const PGeometry::PBufferRing& ring = m_mesh.m_positions.m_ring;
  return reinterpret_cast<const float*>(ring.buffer(ring.current()));
}

const float* PBitmapFontText::textureCoordinates() const {
  if (m_material == nullptr) {
    return m_textureCoordinates.get();
  }
  const PGeometry::PBufferRing& ring = m_mesh.m_textureCoordinates.m_ring;
  return reinterpret_cast<const float*>(ring.buffer(ring.current()));
}

const uint16_t* PBitmapFontText::indices() const {
  if (m_material == nullptr) {
    return m_indices.get();
  }
  const PGeometry::PBufferRing& ring = m_mesh.m_indices.m_ring;
  return reinterpret_cast<const uint16_t*>(ring.buffer(ring.current()));
}

namespace {

// Pass types found per text render mode, for the whole process (-1: not yet).
int32_t g_textPassTypes[PRendering::kTextRenderModeCount] = {-1, -1, -1, -1, -1, -1, -1};
bool g_warnedEmptyText = false;

constexpr PResult kResultOutsideBuffer = 3;

} // namespace

PResult PBitmapTextMaterial::initialize(PCluster* cluster, int32_t mode) {
  if (cluster == nullptr) {
    return kResultNullArgument;
  }
  if (mode < 0 || mode >= PRendering::kTextRenderModeCount) {
    return kResultOutOfRange;
  }
  PClusterObjectIterator it(*cluster, PRendering::PMaterial::staticClassDescriptor());
  if (!it.valid()) {
    return kResultBadFormat;
  }
  auto* found = static_cast<PRendering::PMaterial*>(static_cast<PBase*>(it.object()));
  if (g_textPassTypes[mode] < 0) {
    g_textPassTypes[mode] = PRendering::PSceneRenderPassType::findType(PRendering::kTextRenderPassTypeNames[mode]);
  }
  m_sceneRenderPassType = g_textPassTypes[mode];
  if (m_sceneRenderPassType < 0) {
    return kResultBadFormat;
  }
  if (!m_sampler.m_resource.isSet()) {
    // Linear filtering, clamped in all three directions.
    m_sampler.m_filter = 0x15;
    m_sampler.m_addressU = 3;
    m_sampler.m_addressV = 3;
    m_sampler.m_addressW = 3;
    const PResult created = PRendering::PSamplerStateD3D11::create(m_sampler);
    if (created != kResultOk) {
      return created;
    }
  }
  m_cluster = cluster;
  if (found->m_effect == nullptr) {
    return kResultBatchFull;
  }
  PRendering::PEffect& effect = *found->m_effect;
  PRendering::PMaterial* material = PRendering::PEffect::createMaterial(effect, *cluster);
  if (material == nullptr) {
    return kResultBatchFull;
  }
  m_material = material;
  if (material->m_parameterBuffer != found->m_parameterBuffer && found->m_parameterBuffer != nullptr &&
      material->m_parameterBuffer != nullptr) {
    std::memcpy(material->m_parameterBuffer, found->m_parameterBuffer,
                std::min(material->m_parameterBufferSize, found->m_parameterBufferSize));
  }
  if (const PRendering::PShaderParameterDefinition* texture = effect.findShaderParameterDefinition("BitmapFontTexture")) {
    if (!PRendering::isTextureParameterType(texture->m_type)) {
      return kResultOutOfRange;
    }
    const PResult bound = material->writeParameterTexture(
        texture, m_font != nullptr ? m_font->m_bitmapFontTexture : nullptr, &m_sampler);
    if (bound != kResultOk) {
      return bound;
    }
  }
  if (const PRendering::PShaderParameterDefinition* sampler = effect.findShaderParameterDefinition("LinearClampSampler")) {
    const PResult bound = material->writeParameterTexture(sampler, nullptr, &m_sampler);
    if (bound != kResultOk) {
      return bound;
    }
  }
  const PRendering::PShaderParameterDefinition* color = effect.findShaderParameterDefinition("textColor");
  if (color == nullptr) {
    return kResultFailed;
  }
  const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  if (material->writeParameterData(color, white, sizeof white) != kResultOk) {
    return kResultOutsideBuffer;
  }
  m_materials[0] = material;
  m_materialCount = 1;
  return kResultOk;
}

PResult PBitmapFontText::render(PRendering::PRendererBase* renderer) {
  if (renderer == nullptr || m_material == nullptr) {
    return kResultNullArgument;
  }
  if (m_text && m_text[0] == '\0') {
    if (!g_warnedEmptyText) {
      g_warnedEmptyText = true;
      ttyPrintf(1, "Attempting to render text but no text string has not been set. Did you forget to call "
                   "PBitmapFontText::setText()?\n");
    }
    return kResultOk;
  }
  m_renderer = renderer;
  renderer->setSceneRenderPassType(m_material->m_sceneRenderPassType);
  return renderer->renderMeshInstance(&m_meshInstance, m_material->m_materials, m_material->m_materialCount);
}

} // namespace Radad::PText
