// Bitmap font text: a font asset (an atlas texture, one record per character
// and a kerning table), the text material (the text effect with the atlas
// bound) and a text object that turns a UTF-8 string into one quad per glyph
// in a mesh of rotating GPU buffers and records its draw. Main thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/container/array.h"
#include "engine/core/result.h"
#include "engine/framework/utility.h"
#include "engine/memory/allocation.h"
#include "engine/reflection/type.h"
#include "engine/render/data_block.h"
#include "engine/render/gpu/render_resources.h"
#include "engine/render/mesh_instance.h"

namespace Radad {
class PCluster;
}

namespace Radad::PRendering {
class PMaterial;
class PRendererBase;
class PTexture2D;
}

namespace Radad::PText {

// One character of a font (cluster data: 48 bytes, fields at fixed offsets).
struct PBitmapFontCharInfo : PBase {
  int32_t m_characterCode;  // records are sorted by it, ascending
  int32_t m_kernPairs;      // kerning entries with this character on the left
  int32_t m_kernOffset;     // first entry's index in the kerning array, in words
  float m_uv[2];            // top-left corner in the atlas, texels
  float m_width;
  float m_height;
  float m_offset[2];   // left edge from the pen; top edge from the pen line
  float m_advance[2];  // pen movement after the glyph
  bool m_rotated;      // stored in the atlas turned by a quarter turn
  uint8_t m_padding[3];

  static PClassDescriptor& staticClassDescriptor();
};
static_assert(sizeof(PBitmapFontCharInfo) == 48);
static_assert(alignof(PBitmapFontCharInfo) == 4);

class PBitmapFont : public PBase {
public:
  bool m_isSDF = false;
  uint32_t m_fontSize = 0;
  float m_lineSpacing = 0.0f;
  float m_baselineOffset = 0.0f;
  PArray<PBitmapFontCharInfo> m_characterInfo;
  // Entries of three words: following character, kerning in 1/64 units, unused.
  PArray<int32_t> m_kerningInfo;
  PRendering::PTexture2D* m_bitmapFontTexture = nullptr;

  static PClassDescriptor& staticClassDescriptor();
};
static_assert(sizeof(PBitmapFont) == 56);

// The index of the record whose m_characterCode is key's, by binary search;
// -1 for no records, a count of 0 or less, or a code outside the records' range.
int32_t findCharacterIndex(const PBitmapFontCharInfo* records, const PBitmapFontCharInfo* key, int32_t count);

// The material a text draws with: a material of the text effect made from the
// first material of the effect's cluster, with the font's atlas bound, white
// text colour and the pass type of one text render mode. Its creator sets
// m_font (and may set up m_sampler) before initialize. Main thread only.
class PBitmapTextMaterial : public PMemoryBase {
public:
  PBitmapTextMaterial() = default;
  virtual ~PBitmapTextMaterial() = default;
  PBitmapTextMaterial(const PBitmapTextMaterial&) = delete;
  PBitmapTextMaterial& operator=(const PBitmapTextMaterial&) = delete;

  // Prepares the material for render mode 0 to 6 from the first PMaterial of
  // the cluster: 0; 7 without a material in the cluster or a registered pass
  // type for the mode (5 for a mode outside 0 to 6); a sampler creation
  // failure; 14 when the new material cannot be made; 5 for a
  // "BitmapFontTexture" that is not a texture; 9 without "textColor"; 3 when
  // "textColor" lies outside the parameter buffer. On failure the material is
  // unusable and its creator destroys it.
  virtual PResult initialize(PCluster* cluster, int32_t mode);

  PRendering::PMaterial* m_material = nullptr;      // the material made for the text
  PRendering::PMaterial* m_materials[1] = {};       // the material list (one entry once initialised)
  uint32_t m_materialCount = 0;
  PRendering::PSamplerState m_sampler;              // created on the first initialize
  const PBitmapFont* m_font = nullptr;
  int32_t m_sceneRenderPassType = -1;
  PCluster* m_cluster = nullptr;
};

// The text's mesh: one segment of two dynamic vertex blocks of 8-byte
// elements (stream "Vertex": x, y; stream "ST": u, v) and a dynamic block of
// 16-bit indices, each a ring of buffers so a rebuild never writes a buffer
// the GPU still reads.
struct PBitmapTextMesh {
  static constexpr uint32_t kRingSize = 3;
  static constexpr uint32_t kElementSize = 8;
  PBitmapTextMesh();
  PGeometry::PDataBlock m_positions;
  PGeometry::PDataBlock m_textureCoordinates;
  PGeometry::PIndexDataBlock m_indices;
  const char* m_streams[2] = {"Vertex", "ST"};
};

// One text: its string and the quads of its glyphs. A text with a material
// lays its quads out in its mesh's mapped buffers (4 vertices and 6 indices
// per text byte); a text with a font alone keeps them in plain arrays.
class PBitmapFontText {
public:
  // Texts longer than this (in bytes) cannot be indexed with 16 bits.
  static constexpr uint32_t kMaxTextBytes = 16384;

  // A text drawn with the material's font and material list.
  explicit PBitmapFontText(PBitmapTextMaterial* material)
      : m_meshInstance(nullptr), m_material(material), m_font(nullptr) {
    m_meshInstance.setWorldMatrix(&m_worldMatrix[0][0]);
  }
  // A text laid out with a font alone (it cannot be rendered).
  explicit PBitmapFontText(const PBitmapFont* font) : m_meshInstance(nullptr), m_font(font) {
    m_meshInstance.setWorldMatrix(&m_worldMatrix[0][0]);
  }
  // The mesh instance points at the text's own world matrix.
  PBitmapFontText(const PBitmapFontText&) = delete;
  PBitmapFontText& operator=(const PBitmapFontText&) = delete;

  // Sets the string and rebuilds the quads: 0; the same string again changes
  // nothing; 13 out of memory or 20 for a text of more than 16,384 bytes,
  // both keeping the old text and quads.
  PResult setText(const char* text);
  // Builds the quads of the first byteCount bytes of the text (nothing for 0).
  PResult createMeshGeometry(uint32_t byteCount);
  // Records the draw of the text's mesh instance under the material's pass
  // type with its material list. A text set to "" warns once per process and
  // draws nothing; a text never set draws its empty mesh. 0, 1 for a null
  // renderer or a text without material, or the renderer's failure.
  PResult render(PRendering::PRendererBase* renderer);

  const PRendering::PMeshInstance& meshInstance() const { return m_meshInstance; }
  const PBitmapTextMesh& mesh() const { return m_mesh; }
  // The 4x3 world matrix, identity at construction (rows of x, y, z, translation).
  float m_worldMatrix[4][3] = {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 0.0f}};
  PRendering::PRendererBase* m_renderer = nullptr;  // of the last render call

  const char* text() const { return m_text.get(); }
  uint32_t glyphCount() const { return m_glyphCount; }
  // How often the quads were built (a repeated string does not build them).
  uint32_t buildCount() const { return m_buildCount; }
  // Vertex data: room for 4 per text byte (x, y pairs and u, v pairs); the
  // first 4 x glyphCount are written. Indices: 6 per byte, 6 x glyphCount
  // drawn. A text with a material answers its mesh's current ring buffers.
  const float* positions() const;
  const float* textureCoordinates() const;
  const uint16_t* indices() const;
  // Bytes the text storage holds (the longest text so far and its zero).
  uint32_t textCapacity() const { return m_textCapacity; }

  float m_textWidth = 0.0f;
  float m_textHeight = 0.0f;
  float m_lineSpacingScale = 0.65f;
  float m_maxGlyphTop = 0.0f;
  float m_minGlyphBottom = 0.0f;

private:
  PResult resizeTextBuffers(uint32_t length);
  const PBitmapFont* font() const { return m_material != nullptr ? m_material->m_font : m_font; }

  // The mesh blocks sized for length bytes, their buffers released when the
  // size changes, and the index ring filled: 0 or the first failure.
  PResult resizeMeshBuffers(uint32_t length);

  PBitmapTextMesh m_mesh;
  PRendering::PMeshInstance m_meshInstance;
  PBitmapTextMaterial* m_material = nullptr;
  const PBitmapFont* m_font;
  std::unique_ptr<char[]> m_text;  // the string and its terminating zero
  uint32_t m_textCapacity = 0;
  std::unique_ptr<float[]> m_positions;
  std::unique_ptr<float[]> m_textureCoordinates;
  std::unique_ptr<uint16_t[]> m_indices;
  uint32_t m_glyphCount = 0;
  uint32_t m_buildCount = 0;
};

// The "Text" module: registers the font classes.
class PUtilityText final : public PUtility {
public:
  PUtilityText() : PUtility("Text") {}
  // Registers PBitmapFont, then PBitmapFontCharInfo, then the seven text
  // render pass types; 0.
  PResult initialize() override;
  PResult terminate() override { return kResultOk; }
};

} // namespace Radad::PText
