#include "engine/text/bitmap_font.h"

#include <gtest/gtest.h>

#include <new>
#include <string>

#include "engine/core/tty.h"
#include "engine/reflection/class_descriptor.h"
#include "engine/reflection/data_member.h"
#include "engine/cluster/cluster.h"
#include "engine/render/gpu/effect.h"
#include "engine/render/gpu/gpu_test_fixtures.h"
#include "engine/render/gpu/render_resources.h"
#include "engine/renderer/renderer.h"
#include "engine/renderer/scene_render_pass_type.h"
#include "platform/gfx/device.h"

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

// A text material over the test text effect, with a headless device for its sampler.
class BitmapTextMaterialTest : public BitmapFontTest {
protected:
  BitmapTextMaterialTest() {
    EXPECT_EQ(PUtilityText().initialize(), 0u);  // the module registers the pass types
    material.m_font = &font;
  }
  const uint8_t* parameter(uint32_t offset) const { return material.m_material->m_parameterBuffer + offset; }

  Platform::Gfx::HeadlessDevice device;
  Platform::Gfx::ScopedDevice deviceGuard{&device};
  PCluster cluster;
  Fixtures::TestTextEffect textEffect{cluster};
  PBitmapTextMaterial material;
};

TEST_F(BitmapTextMaterialTest, InitializeMakesAWhiteMaterialWithTheAtlasAndSamplerBound) {
  ASSERT_NE(textEffect.material, nullptr);
  // A value of the cluster's material that the effect does not overwrite is carried over.
  textEffect.material->m_parameterBuffer[47] = 0x7F;
  ASSERT_EQ(material.initialize(&cluster, 3), 0u);
  ASSERT_NE(material.m_material, nullptr);
  EXPECT_NE(material.m_material, textEffect.material);
  EXPECT_EQ(material.m_material->m_effect, textEffect.effect);
  EXPECT_EQ(material.m_materialCount, 1u);
  EXPECT_EQ(material.m_materials[0], material.m_material);
  EXPECT_EQ(material.m_cluster, &cluster);
  EXPECT_EQ(material.m_sceneRenderPassType, PRendering::PSceneRenderPassType::findType("RenderText_SoftEdges"));
  EXPECT_TRUE(material.m_sampler.m_resource.isSet());
  EXPECT_EQ(material.m_sampler.m_addressU, 3u);

  PRendering::PTextureParameterValue bound{};
  std::memcpy(&bound, parameter(0), sizeof bound);
  EXPECT_EQ(bound.m_texture, &texture);
  EXPECT_EQ(bound.m_sampler, &material.m_sampler);
  std::memcpy(&bound, parameter(16), sizeof bound);
  EXPECT_EQ(bound.m_texture, nullptr);
  EXPECT_EQ(bound.m_sampler, &material.m_sampler);
  float color[4];
  std::memcpy(color, parameter(32), sizeof color);
  EXPECT_EQ(color[0], 1.0f);
  EXPECT_EQ(color[3], 1.0f);

  // Each mode takes its own pass type; the sampler is created once.
  PBitmapTextMaterial alphaTest;
  alphaTest.m_font = &font;
  ASSERT_EQ(alphaTest.initialize(&cluster, 1), 0u);
  EXPECT_EQ(alphaTest.m_sceneRenderPassType, PRendering::PSceneRenderPassType::findType("RenderText_AlphaTest"));
}

TEST_F(BitmapTextMaterialTest, InitializeFailures) {
  struct Case {
    const char* what;
    int32_t mode;
    uint32_t textureType;
    const char* colorName;
    uint32_t colorOffset;
    bool device;
    PResult expected;
  };
  const Case cases[] = {
      {"mode past the table", 7, 18, "textColor", 32, true, kResultOutOfRange},
      {"texture parameter of a non-texture type", 0, 3, "textColor", 32, true, kResultOutOfRange},
      {"each texture type is accepted", 0, 221, "textColor", 32, true, kResultOk},
      {"no textColor", 0, 18, "textColour", 32, true, kResultFailed},
      {"textColor outside the buffer", 0, 18, "textColor", 40, true, 3},
      {"no device for the sampler", 0, 18, "textColor", 32, false, kResultNotSupported},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    textEffect.parameters[0].m_type = c.textureType;
    textEffect.parameters[2].m_name = c.colorName;
    textEffect.parameters[2].m_offset = c.colorOffset;
    Platform::Gfx::ScopedDevice none(c.device ? &device : nullptr);
    PBitmapTextMaterial fresh;
    fresh.m_font = &font;
    EXPECT_EQ(fresh.initialize(&cluster, c.mode), c.expected);
    EXPECT_EQ(fresh.m_materialCount, c.expected == kResultOk ? 1u : 0u);
  }

  PCluster empty;
  PBitmapTextMaterial noMaterial;
  EXPECT_EQ(noMaterial.initialize(&empty, 0), kResultBadFormat);

  PCluster effectless;
  PRendering::PEffect loose;
  PRendering::PMaterial* orphan = PRendering::PEffect::createMaterial(loose, effectless);
  ASSERT_NE(orphan, nullptr);
  orphan->m_effect = nullptr;
  PBitmapTextMaterial noEffect;
  EXPECT_EQ(noEffect.initialize(&effectless, 0), kResultBatchFull);
}

TEST_F(BitmapTextMaterialTest, RenderRecordsTheMeshInstanceAndWarnsOnceForAnEmptyText) {
  ASSERT_EQ(material.initialize(&cluster, 0), 0u);
  PRendering::PRenderer renderer;
  TtySink sink;

  // Never set: the empty mesh is drawn without a warning.
  PBitmapFontText text(&material);
  ASSERT_EQ(text.render(&renderer), 0u);
  EXPECT_EQ(renderer.meshInstancesRecorded(), 1u);
  EXPECT_EQ(renderer.lastMeshInstance(), &text.meshInstance());
  EXPECT_EQ(renderer.lastMaterials(), material.m_materials);
  EXPECT_EQ(renderer.sceneRenderPassType(), PRendering::PSceneRenderPassType::findType("RenderText_AlphaBlend"));
  EXPECT_EQ(text.m_renderer, &renderer);
  EXPECT_EQ(sink.log, "");
  EXPECT_EQ(text.meshInstance().worldMatrix(), &text.m_worldMatrix[0][0]);
  EXPECT_EQ(text.m_worldMatrix[0][0], 1.0f);
  EXPECT_EQ(text.m_worldMatrix[3][0], 0.0f);

  // Set to "": no index buffers for an empty text; at render a warning once
  // per process, nothing drawn.
  ASSERT_EQ(text.setText(""), 0u);
  EXPECT_EQ(sink.log, "1:Binding 0-sized index data block has no effect. No D3D11 buffers were created. \n|");
  EXPECT_FALSE(text.mesh().m_indices.isCreated());
  sink.log.clear();
  ASSERT_EQ(text.render(&renderer), 0u);
  ASSERT_EQ(text.render(&renderer), 0u);
  EXPECT_EQ(renderer.meshInstancesRecorded(), 1u);
  EXPECT_EQ(sink.log,
            "1:Attempting to render text but no text string has not been set. Did you forget to call "
            "PBitmapFontText::setText()?\n|");
  PBitmapFontText other(&material);
  ASSERT_EQ(other.setText(""), 0u);
  sink.log.clear();
  ASSERT_EQ(other.render(&renderer), 0u);
  EXPECT_EQ(sink.log, "");

  ASSERT_EQ(text.setText("AB"), 0u);
  EXPECT_EQ(text.glyphCount(), 2u);
  ASSERT_EQ(text.render(&renderer), 0u);
  EXPECT_EQ(renderer.meshInstancesRecorded(), 2u);

  PBitmapFontText fontOnly(&font);
  EXPECT_EQ(fontOnly.render(&renderer), kResultNullArgument);
  EXPECT_EQ(text.render(nullptr), kResultNullArgument);
}

TEST_F(BitmapTextMaterialTest, MeshBuffersRotateAndAreRemadeOnlyForOtherSizes) {
  ASSERT_EQ(material.initialize(&cluster, 0), 0u);
  PBitmapFontText text(&material);
  PBitmapFontText plain(&font);
  const PBitmapTextMesh& mesh = text.mesh();
  EXPECT_STREQ(mesh.m_streams[0], "Vertex");
  EXPECT_STREQ(mesh.m_streams[1], "ST");

  // "A\nB": sized by bytes, two quads written and drawn.
  ASSERT_EQ(text.setText("A\nB"), 0u);
  ASSERT_EQ(plain.setText("A\nB"), 0u);
  EXPECT_TRUE(mesh.m_positions.isBound());
  EXPECT_EQ(mesh.m_positions.bufferCount(), PBitmapTextMesh::kRingSize);
  EXPECT_EQ(mesh.m_positions.m_byteSize, 3u * 4 * 8);
  EXPECT_EQ(mesh.m_positions.m_elementCount, 2u * 4);
  EXPECT_EQ(mesh.m_textureCoordinates.m_elementSize, 8u);
  EXPECT_EQ(mesh.m_indices.m_byteSize, 3u * 6 * 2);
  EXPECT_EQ(mesh.m_indices.m_indexCount, 2u * 6);
  EXPECT_EQ(mesh.m_indices.m_lastVertex, 7u);
  EXPECT_EQ(mesh.m_indices.m_indexType, 12u);
  ASSERT_NE(text.positions(), nullptr);
  // The mapped buffers hold what the plain layout computes.
  for (uint32_t i = 0; i < 16; ++i) {
    EXPECT_EQ(text.positions()[i], plain.positions()[i]) << i;
    EXPECT_EQ(text.textureCoordinates()[i], plain.textureCoordinates()[i]) << i;
  }
  for (uint32_t i = 0; i < 12; ++i) {
    EXPECT_EQ(text.indices()[i], plain.indices()[i]) << i;
  }
  EXPECT_EQ(text.m_textHeight, plain.m_textHeight);

  // A new text of the same storage maps the next buffer of each ring.
  const float* first = text.positions();
  const uint32_t firstRing = mesh.m_positions.m_ring.current();
  ASSERT_EQ(text.setText("BA"), 0u);
  EXPECT_EQ(mesh.m_positions.m_ring.current(), (firstRing + 1) % PBitmapTextMesh::kRingSize);
  EXPECT_NE(text.positions(), first);
  EXPECT_EQ(mesh.m_indices.m_indexCount, 12u);
  ASSERT_EQ(text.setText("BA"), 0u);  // the same text: no map
  EXPECT_EQ(mesh.m_positions.m_ring.current(), (firstRing + 1) % PBitmapTextMesh::kRingSize);

  // A longer text remakes the buffers at the new size.
  ASSERT_EQ(text.setText("ABAB"), 0u);
  EXPECT_EQ(mesh.m_positions.m_byteSize, 4u * 4 * 8);
  EXPECT_EQ(mesh.m_positions.m_ring.byteSize(), 4u * 4 * 8);
  EXPECT_EQ(mesh.m_indices.m_ring.byteSize(), 4u * 6 * 2);
  EXPECT_EQ(text.indices()[23], 15u);
  EXPECT_FALSE(mesh.m_positions.m_ring.isMapped());
  EXPECT_FALSE(mesh.m_indices.m_ring.isMapped());

  // Without a device the buffers cannot be made: the failure is returned and
  // the old text kept; a later text that fits makes the buffers after all.
  PBitmapFontText deviceless(&material);
  ASSERT_EQ(deviceless.setText("BBB"), 0u);
  {
    Platform::Gfx::ScopedDevice none(nullptr);
    EXPECT_EQ(deviceless.setText("ABABAB"), kResultNotSupported);
  }
  EXPECT_STREQ(deviceless.text(), "BBB");
  EXPECT_FALSE(deviceless.mesh().m_indices.isCreated());
  ASSERT_EQ(deviceless.setText("AB"), 0u);
  EXPECT_TRUE(deviceless.mesh().m_indices.isCreated());
  EXPECT_EQ(deviceless.indices()[5], 3u);
  EXPECT_EQ(deviceless.glyphCount(), 2u);
}

TEST(BitmapFontReflectionTest, ModuleRegistersTheTextPassTypesInModeOrderOnce) {
  PUtilityText utility;
  ASSERT_EQ(utility.initialize(), 0u);
  const int32_t count = PRendering::PSceneRenderPassType::typeCount();
  const int32_t first = PRendering::PSceneRenderPassType::findType(PRendering::kTextRenderPassTypeNames[0]);
  ASSERT_GE(first, 0);
  for (int32_t mode = 0; mode < PRendering::kTextRenderModeCount; ++mode) {
    EXPECT_EQ(first + mode, PRendering::PSceneRenderPassType::findType(PRendering::kTextRenderPassTypeNames[mode]))
        << mode;
  }
  ASSERT_EQ(utility.initialize(), 0u);
  EXPECT_EQ(count, PRendering::PSceneRenderPassType::typeCount());
}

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
