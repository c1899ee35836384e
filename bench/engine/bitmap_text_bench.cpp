// setText of a new text each iteration against a plain loop that decodes
// UTF-8, finds each glyph by binary search and writes the same quads.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/render/gpu/render_resources.h"
#include "engine/text/bitmap_font.h"

namespace {

using Radad::PText::PBitmapFont;
using Radad::PText::PBitmapFontCharInfo;
using Radad::PText::PBitmapFontText;

struct Fixture {
  Fixture() {
    texture.m_width = 512;
    texture.m_height = 512;
    font.m_lineSpacing = 20.0f;
    font.m_bitmapFontTexture = &texture;
    for (int32_t code = 32; code < 127; ++code) {
      PBitmapFontCharInfo record{};
      record.m_characterCode = code;
      record.m_uv[0] = static_cast<float>((code % 16) * 16);
      record.m_uv[1] = static_cast<float>((code / 16) * 16);
      record.m_width = 10.0f;
      record.m_height = 14.0f;
      record.m_offset[1] = -2.0f;
      record.m_advance[0] = 11.0f;
      font.m_characterInfo.append(record);
    }
    // Two different texts of the same length, each line 64 characters.
    for (int t = 0; t < 2; ++t) {
      std::string text;
      uint32_t seed = 12345u + static_cast<uint32_t>(t);
      for (int i = 0; i < 1024; ++i) {
        seed = seed * 1103515245u + 12345u;
        text.push_back(i % 64 == 63 ? '\n' : static_cast<char>(33 + (seed >> 16) % 94));
      }
      texts[t] = text;
    }
  }
  Radad::PRendering::PTexture2D texture;
  PBitmapFont font;
  std::string texts[2];
};

void BM_BitmapTextBuild(benchmark::State& state) {
  Fixture fixture;
  PBitmapFontText text(&fixture.font);
  size_t which = 0;
  for (auto _ : state) {
    text.setText(fixture.texts[which].c_str());
    which ^= 1;
    benchmark::DoNotOptimize(text.positions());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 1024);
}
BENCHMARK(BM_BitmapTextBuild)->Arg(1024);

void BM_BitmapTextBuildReference(benchmark::State& state) {
  Fixture fixture;
  const PBitmapFontCharInfo* records = fixture.font.m_characterInfo.data();
  const PBitmapFontCharInfo* end = records + fixture.font.m_characterInfo.count();
  std::vector<float> positions(8 * 1024);
  std::vector<float> coordinates(8 * 1024);
  std::string stored;
  size_t which = 0;
  const float w = 512.0f;
  const float h = 512.0f;
  for (auto _ : state) {
    const std::string& source = fixture.texts[which];
    which ^= 1;
    stored = source;
    float penX = 0.0f;
    float penY = 0.0f;
    size_t glyphs = 0;
    for (size_t i = 0; i < stored.size();) {
      const uint8_t lead = static_cast<uint8_t>(stored[i]);
      int32_t code = lead;
      size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
      if (length > 1) {
        code = lead & (0x7F >> length);
        for (size_t k = 1; k < length; ++k) {
          code = (code << 6) | (static_cast<uint8_t>(stored[i + k]) & 0x3F);
        }
      }
      i += length;
      if (code == '\n') {
        penX = 0.0f;
        penY -= 13.0f;
        continue;
      }
      const PBitmapFontCharInfo* r = std::lower_bound(
          records, end, code, [](const PBitmapFontCharInfo& a, int32_t c) { return a.m_characterCode < c; });
      if (r == end || r->m_characterCode != code) {
        continue;
      }
      const float left = penX + r->m_offset[0];
      const float right = left + r->m_width;
      const float top = penY + r->m_offset[1];
      const float bottom = top - r->m_height;
      float* p = &positions[8 * glyphs];
      p[0] = left, p[1] = top, p[2] = right, p[3] = top, p[4] = right, p[5] = bottom, p[6] = left, p[7] = bottom;
      const float uL = r->m_uv[0] / w, vT = r->m_uv[1] / h;
      const float uR = (r->m_uv[0] + r->m_width) / w, vB = (r->m_uv[1] + r->m_height) / h;
      float* t = &coordinates[8 * glyphs];
      t[0] = uL, t[1] = vT, t[2] = uR, t[3] = vT, t[4] = uR, t[5] = vB, t[6] = uL, t[7] = vB;
      penX += r->m_advance[0];
      penY += r->m_advance[1];
      ++glyphs;
    }
    benchmark::DoNotOptimize(positions.data());
    benchmark::DoNotOptimize(coordinates.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 1024);
}
BENCHMARK(BM_BitmapTextBuildReference)->Arg(1024);

} // namespace
