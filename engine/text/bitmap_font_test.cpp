#include "engine/text/bitmap_font.h"

#include <gtest/gtest.h>

#include <new>
#include <string>

#include "engine/core/tty.h"
#include "engine/reflection/class_descriptor.h"
#include "engine/reflection/data_member.h"
#include "engine/render/gpu/render_resources.h"

namespace Radad::PText {
namespace {

struct TtySink : PTTYCallback {
  TtySink() { ttySetCallback(this); }
  ~TtySink() override { ttySetCallback(nullptr); }
  int32_t print(uint32_t level, const char* text) override {
    log += std::to_string(level) + ":" + text + "|";
    return 0;
  }
  std::string log;
};

PBitmapFontCharInfo glyph(int32_t code, float u, float v, float width, float height, float advance,
                          bool rotated = false, int32_t kernPairs = 0, int32_t kernOffset = 0) {
  PBitmapFontCharInfo record{};
  record.m_characterCode = code;
  record.m_kernPairs = kernPairs;
  record.m_kernOffset = kernOffset;
  record.m_uv[0] = u;
  record.m_uv[1] = v;
  record.m_width = width;
  record.m_height = height;
  record.m_offset[0] = 1.0f;
  record.m_offset[1] = -2.0f;
  record.m_advance[0] = advance;
  record.m_rotated = rotated;
  return record;
}

// A small font: A (kerning with z and V), B, a rotated V, e-acute; no newline
// glyph; a 256 x 128 atlas.
class BitmapFontTest : public ::testing::Test {
protected:
  BitmapFontTest() {
    texture.m_width = 256;
    texture.m_height = 128;
    font.m_lineSpacing = 20.0f;
    font.m_bitmapFontTexture = &texture;
    const PBitmapFontCharInfo records[] = {
        glyph('A', 0, 0, 10, 12, 11, false, 2, 0), glyph('B', 16, 0, 8, 14, 9),
        glyph('V', 32, 0, 6, 10, 7, true), glyph(0xE9, 48, 0, 5, 9, 6)};
    for (const PBitmapFontCharInfo& record : records) {
      font.m_characterInfo.append(record);
    }
    // A followed by z (not in the font) by 3, A followed by V by -2.
    const int32_t kerning[] = {'z', 192, 0, 'V', -128, 0};
    for (int32_t word : kerning) {
      font.m_kerningInfo.append(word);
    }
  }
  // The x of vertex 0 (left) and y of vertex 0 (top) of quad q.
  float left(const PBitmapFontText& text, uint32_t q) { return text.positions()[8 * q]; }
  float top(const PBitmapFontText& text, uint32_t q) { return text.positions()[8 * q + 1]; }

  PRendering::PTexture2D texture;
  PBitmapFont font;
};

TEST_F(BitmapFontTest, NewlineMovesTheNextLineDownByTheScaledSpacing) {
  PBitmapFontText text(&font);
  ASSERT_EQ(text.setText("A\nB"), 0u);
  ASSERT_EQ(text.glyphCount(), 2u);
  EXPECT_FLOAT_EQ(left(text, 0), 1.0f);
  EXPECT_FLOAT_EQ(top(text, 0), -2.0f);
  EXPECT_FLOAT_EQ(left(text, 1), 1.0f);
  EXPECT_FLOAT_EQ(top(text, 1), -2.0f - 13.0f);
  // The line advance plus both glyph heights.
  EXPECT_FLOAT_EQ(text.m_textHeight, 13.0f + 12.0f + 14.0f);
  EXPECT_FLOAT_EQ(text.m_textWidth, 11.0f);
  EXPECT_FLOAT_EQ(text.m_maxGlyphTop, 0.0f);
  EXPECT_FLOAT_EQ(text.m_minGlyphBottom, -15.0f - 14.0f);
  const uint16_t expected[12] = {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7};
  for (int i = 0; i < 12; ++i) {
    EXPECT_EQ(text.indices()[i], expected[i]) << i;
  }
}

TEST_F(BitmapFontTest, MissingGlyphWarnsAndLeavesHalfASpacing) {
  TtySink sink;
  PBitmapFontText text(&font);
  ASSERT_EQ(text.setText("BzB"), 0u);
  ASSERT_EQ(text.glyphCount(), 2u);
  EXPECT_FLOAT_EQ(left(text, 1), 9.0f + 6.5f + 1.0f);
  EXPECT_NE(sink.log.find("1:PBitmapFontText::createMeshGeometry: Warning - skipping unrenderable character with "
                          "code '122'. Check if this character is included in the bitmap font data\n"),
            std::string::npos);
}

TEST_F(BitmapFontTest, RotatedGlyphSamplesTheTurnedRectangle) {
  PBitmapFontText text(&font);
  ASSERT_EQ(text.setText("BV"), 0u);
  const float* uv = text.textureCoordinates() + 8;
  const float expected[8] = {32 / 256.0f, 0, 32 / 256.0f, 6 / 128.0f, 42 / 256.0f, 6 / 128.0f, 42 / 256.0f, 0};
  for (int i = 0; i < 8; ++i) {
    EXPECT_FLOAT_EQ(uv[i], expected[i]) << i;
  }
  const float* upright = text.textureCoordinates();
  const float uprightExpected[8] = {16 / 256.0f, 0, 24 / 256.0f, 0, 24 / 256.0f, 14 / 128.0f, 16 / 256.0f, 14 / 128.0f};
  for (int i = 0; i < 8; ++i) {
    EXPECT_FLOAT_EQ(upright[i], uprightExpected[i]) << i;
  }
}

TEST_F(BitmapFontTest, KerningOnlyBeforeAFollowingGlyphOfTheFont) {
  TtySink sink;
  const struct {
    const char* text;
    float secondLeft;
  } cases[] = {
      {"AV", 11.0f - 2.0f + 1.0f},         // kerned
      {"AB", 11.0f + 1.0f},                // no entry for B
      {"AzB", 11.0f + 6.5f + 1.0f},        // z is not in the font: no kerning
      {"BA", 9.0f + 1.0f},
  };
  for (const auto& c : cases) {
    PBitmapFontText text(&font);
    ASSERT_EQ(text.setText(c.text), 0u);
    ASSERT_EQ(text.glyphCount(), 2u) << c.text;
    EXPECT_FLOAT_EQ(left(text, 1), c.secondLeft) << c.text;
  }
}

TEST_F(BitmapFontTest, KerningEntriesOutsideTheTableAreSkipped) {
  PBitmapFontCharInfo* records = font.m_characterInfo.data();
  const struct {
    int32_t pairs;
    int32_t offset;
  } cases[] = {{2, 4}, {1000, 0}, {1, -3}, {1, 6}, {3, 0}};
  for (const auto& c : cases) {
    records[0].m_kernPairs = c.pairs;
    records[0].m_kernOffset = c.offset;
    PBitmapFontText text(&font);
    ASSERT_EQ(text.setText("AB"), 0u);
    EXPECT_EQ(text.glyphCount(), 2u);
  }
  // Within the table entries still apply.
  records[0].m_kernPairs = 1;
  records[0].m_kernOffset = 3;
  PBitmapFontText text(&font);
  ASSERT_EQ(text.setText("AV"), 0u);
  EXPECT_FLOAT_EQ(left(text, 1), 10.0f);
}

TEST_F(BitmapFontTest, SameTextBuildsOnceAndLongTextsAreRefused) {
  PBitmapFontText text(&font);
  ASSERT_EQ(text.setText("AB"), 0u);
  ASSERT_EQ(text.setText("AB"), 0u);
  EXPECT_EQ(text.buildCount(), 1u);
  ASSERT_EQ(text.setText("A"), 0u);  // fits the storage: rebuilt, not regrown
  EXPECT_EQ(text.buildCount(), 2u);
  EXPECT_EQ(text.textCapacity(), 3u);
  EXPECT_EQ(text.glyphCount(), 1u);
  const std::string longest(PBitmapFontText::kMaxTextBytes, 'B');
  ASSERT_EQ(text.setText(longest.c_str()), 0u);
  EXPECT_EQ(text.glyphCount(), PBitmapFontText::kMaxTextBytes);
  EXPECT_EQ(text.indices()[6 * (PBitmapFontText::kMaxTextBytes - 1) + 5], 4 * (PBitmapFontText::kMaxTextBytes - 1) + 3);
  const std::string tooLong(PBitmapFontText::kMaxTextBytes + 1, 'A');
  EXPECT_EQ(text.setText(tooLong.c_str()), kResultRefused);
  EXPECT_EQ(std::string(text.text()), longest);
  EXPECT_EQ(text.glyphCount(), PBitmapFontText::kMaxTextBytes);
}

TEST_F(BitmapFontTest, Utf8SequencesAndTruncatedOnes) {
  const struct {
    const char* text;
    uint32_t glyphs;
    uint32_t capacity;
  } cases[] = {
      {"\xC3\xA9", 1, 3},    // one character, sized by bytes
      {"A\xC3\xA9" "B", 3, 5},
      {"\xC3", 0, 2},        // truncated at the end: stops at the zero
      {"A\xE2\x82", 1, 4},
      {"\xF0\x9F", 0, 3},
  };
  for (const auto& c : cases) {
    TtySink sink;  // characters outside the font warn
    PBitmapFontText text(&font);
    ASSERT_EQ(text.setText(c.text), 0u);
    EXPECT_EQ(text.glyphCount(), c.glyphs) << c.text;
    EXPECT_EQ(text.textCapacity(), c.capacity) << c.text;
  }
}

TEST_F(BitmapFontTest, FindCharacterIndexByBinarySearch) {
  const PBitmapFontCharInfo* records = font.m_characterInfo.data();
  const struct {
    int32_t code;
    int32_t count;
    int32_t index;
  } cases[] = {{'A', 4, 0}, {'B', 4, 1}, {'V', 4, 2}, {0xE9, 4, 3}, {'C', 4, -1},
               {'@', 4, -1}, {0xEA, 4, -1}, {'A', 0, -1}, {'A', -1, -1}, {'V', 3, 2}};
  for (const auto& c : cases) {
    PBitmapFontCharInfo key{};
    key.m_characterCode = c.code;
    EXPECT_EQ(findCharacterIndex(records, &key, c.count), c.index) << c.code << " " << c.count;
  }
  PBitmapFontCharInfo key{};
  key.m_characterCode = 'A';
  EXPECT_EQ(findCharacterIndex(nullptr, &key, 4), -1);
}

} // namespace
} // namespace Radad::PText

namespace Radad::PText {
namespace {

TEST(BitmapFontReflectionTest, ModuleRegistersTheFontClassesWithTheirLayout) {
  PUtilityText utility;
  ASSERT_EQ(utility.initialize(), 0u);
  PClassDescriptor& font = PBitmapFont::staticClassDescriptor();
  PClassDescriptor& info = PBitmapFontCharInfo::staticClassDescriptor();
  EXPECT_EQ(font.m_size, 56u);
  EXPECT_EQ(info.m_size, 48u);
  const struct {
    PClassDescriptor* owner;
    const char* name;
    int32_t offset;
    uint32_t flags;
  } members[] = {
      {&info, "m_characterCode", 0, 0x10}, {&info, "m_kernPairs", 4, 0x10}, {&info, "m_kernOffset", 8, 0x10},
      {&info, "m_uv", 12, 0x10},           {&info, "m_width", 20, 0x10},    {&info, "m_height", 24, 0x10},
      {&info, "m_offset", 28, 0x10},       {&info, "m_advance", 36, 0x10},  {&info, "m_rotated", 44, 0x10},
      {&font, "m_isSDF", 0, 0x10},         {&font, "m_fontSize", 4, 0x10},  {&font, "m_lineSpacing", 8, 0x10},
      {&font, "m_baselineOffset", 12, 0x10}, {&font, "m_characterInfo", 16, 0x10},
      {&font, "m_kerningInfo", 32, 0x10},  {&font, "m_bitmapFontTexture", 48, 0x12},
  };
  for (const auto& m : members) {
    const PClassDataMember* member = m.owner->findDataMember(m.name);
    ASSERT_NE(member, nullptr) << m.name;
    EXPECT_EQ(member->m_offset, m.offset) << m.name;
    EXPECT_EQ(member->m_flags & 0xFFu, m.flags) << m.name;
  }
  EXPECT_EQ(font.findDataMember("m_characterInfo")->arrayKind(), 3u);
  EXPECT_EQ(font.findDataMember("m_kerningInfo")->arrayKind(), 3u);
}

TEST(BitmapFontReflectionTest, DestructionInPlaceFreesBothArrays) {
  alignas(PBitmapFont) unsigned char raw[sizeof(PBitmapFont)];
  auto* font = ::new (raw) PBitmapFont();
  font->m_characterInfo.append(PBitmapFontCharInfo{});
  font->m_kerningInfo.append(7);
  PBitmapFont::staticClassDescriptor().destructInPlace(font);
  EXPECT_EQ(font->m_characterInfo.count(), 0u);
  EXPECT_EQ(font->m_kerningInfo.count(), 0u);
}

} // namespace
} // namespace Radad::PText
