// Bitmap font text: a font asset (an atlas texture, one record per character
// and a kerning table) and a text object that turns a UTF-8 string into one
// quad per glyph. The quads are kept as position, texture-coordinate and
// 16-bit index arrays ready for the text's mesh. Main thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/container/array.h"
#include "engine/core/result.h"
#include "engine/framework/utility.h"
#include "engine/reflection/type.h"

namespace Radad::PRendering {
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

// One text: its string and the quads of its glyphs.
class PBitmapFontText {
public:
  // Texts longer than this (in bytes) cannot be indexed with 16 bits.
  static constexpr uint32_t kMaxTextBytes = 16384;

  explicit PBitmapFontText(const PBitmapFont* font) : m_font(font) {}

  // Sets the string and rebuilds the quads: 0; the same string again changes
  // nothing; 13 out of memory or 20 for a text of more than 16,384 bytes,
  // both keeping the old text and quads.
  PResult setText(const char* text);
  // Builds the quads of the first byteCount bytes of the text (nothing for 0).
  PResult createMeshGeometry(uint32_t byteCount);

  const char* text() const { return m_text.get(); }
  uint32_t glyphCount() const { return m_glyphCount; }
  // How often the quads were built (a repeated string does not build them).
  uint32_t buildCount() const { return m_buildCount; }
  // Vertex data: room for 4 per text byte (x, y pairs and u, v pairs); the
  // first 4 x glyphCount are written. Indices: 6 per byte, 6 x glyphCount drawn.
  const float* positions() const { return m_positions.get(); }
  const float* textureCoordinates() const { return m_textureCoordinates.get(); }
  const uint16_t* indices() const { return m_indices.get(); }
  // Bytes the text storage holds (the longest text so far and its zero).
  uint32_t textCapacity() const { return m_textCapacity; }

  float m_textWidth = 0.0f;
  float m_textHeight = 0.0f;
  float m_lineSpacingScale = 0.65f;
  float m_maxGlyphTop = 0.0f;
  float m_minGlyphBottom = 0.0f;

private:
  PResult resizeTextBuffers(uint32_t length);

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
  // Registers PBitmapFont, then PBitmapFontCharInfo; 0.
  PResult initialize() override;
  PResult terminate() override { return kResultOk; }
};

} // namespace Radad::PText
